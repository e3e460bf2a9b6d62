/*
 * Drives the categories window through its table, its name field and its four buttons over a fresh
 * test database, and checks both what the window shows and what cplb holds after each press. Each
 * test builds a Categories fixture, which inserts rows straight into cplb, loads the window over
 * the environment's database and shows it. The scripted prompter records every message, so a test
 * compares message texts instead of answering dialogs. A click on a row sets the remembered
 * category, and the change and delete buttons act on that remembered name rather than on whatever
 * is typed afterwards. The last test holds the database's write lock from outside and checks that
 * each action fails with one warning and changes nothing.
 */
#include "ui/catalogue/CategoriesWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Expected when an added or renamed name already exists in cplb, including a rename back to the
// unchanged name.
const QString Taken = QStringLiteral("产品类别重复，请从新添加");
// Expected for names with a path character, a double dot, or a trailing dot or space; the tests
// also expect it for a name made only of spaces.
const QString Unsafe =
    QStringLiteral("类别名称不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！");
// Expected when deleting a category that still has cpmc rows pointing at its lbID.
const QString HasProducts = QStringLiteral("有对应的产品，不能直接删除类别，会造成数据丢失，请先删除产品");

// Inserts a category without going through the window and returns its new lbID; the tests pass
// lbID 1 to mean the first category they inserted.
int addCategory(DbOP& db, const QString& name) {
    // Compares against 1 affected row; EXPECT is used because gtest's ASSERT macros only work in
    // functions returning void.
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {name}), 1);
    return static_cast<int>(db.lastInsertId());
}

// A product row under lbID is what makes the window refuse to delete that category.
void addProduct(DbOP& db, int lbID, const QString& name) {
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (?, ?)"), {lbID, name}), 1);
}

// Reads names in lbID order, which the tests compare against lists written in the order the names
// were inserted.
QStringList categories(DbOP& db) {
    QStringList names;
    DbRows rows = db.query(QStringLiteral("select lbname from cplb order by lbID"));
    for (; !rows.atEnd(); rows.next())
        names << rows.field(QStringLiteral("lbname"));
    return names;
}

// Dereferences every item, so each cell of the column must hold an item or this crashes.
QStringList column(const QTableWidget* list, int col) {
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row)
        texts << list->item(row, col)->text();
    return texts;
}

// The window as its opener leaves it, over the categories given.
struct Categories {
    // Declared first, so the database is built before the window and destroyed after it; members
    // are constructed in declaration order.
    TestEnv env;
    // Lives as long as the fixture; tests read shown and texts() from it after each press.
    ScriptedPrompter prompter;
    CategoriesWindow w;

    // Names are inserted before loadCategories so the table starts with them; rows inserted later
    // stay out of the table until the window reads the database again.
    explicit Categories(const QStringList& names = {}) {
        for (const QString& n : names)
            addCategory(env.db(), n);
        w.loadCategories(&env.db());
        w.show();
    }
    // Selects the row and calls the click handler directly, without a mouse event; the first test
    // checks that a real mouse click gives the same result.
    void click(int row) {
        w.lvstaff->selectRow(row);
        w.showClickedCategory();
    }
    // Column 1 holds the names; column 0 holds the row numbers.
    QStringList listed() const { return column(w.lvstaff, 1); }
};

} // namespace

// Checks fixed captions, sizes and object names, that the window keeps the database pointer it was
// loaded with, and that nothing is remembered before a click.
TEST(Categories, ListsEveryCategoryAndAClickPicksOne) {
    Categories c({QStringLiteral("婚纱"), QStringLiteral("写真"), QStringLiteral("O'Neil 相册")});
    CategoriesWindow& w = c.w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("放大设置"));
    EXPECT_EQ(w.groupBox->title(), QStringLiteral("放大项目"));
    EXPECT_EQ(w.lvstaff->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
    EXPECT_EQ(w.lvstaff->horizontalHeaderItem(1)->text(), QStringLiteral("放大项目"));
    EXPECT_EQ(w.lvstaff->columnWidth(1), 300);
    EXPECT_EQ(w.edt_leibie->maxLength(), 100);
    EXPECT_EQ(w.btn1->text(), QStringLiteral("添  加"));
    EXPECT_EQ(w.btn_OK->text(), QStringLiteral("修  改"));
    EXPECT_EQ(w.btn2->text(), QStringLiteral("删  除"));
    EXPECT_EQ(w.btn_ext->text(), QStringLiteral("退  出"));
    // Looked up by objectName, so changing a widget's objectName fails here even if the member
    // keeps its name.
    for (const char* name : {"lvstaff", "edt_leibie", "btn1", "btn_OK", "btn2", "btn_ext"})
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(w.categoryDb, &c.env.db());
    EXPECT_EQ(w.lastCategory, QString());

    // Row numbers start at 1.
    EXPECT_EQ(column(w.lvstaff, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(c.listed(), (QStringList{"婚纱", "写真", "O'Neil 相册"}));

    // A real click on a row, then on the blank part under the rows.
    QTest::mouseClick(w.lvstaff->viewport(), Qt::LeftButton, {},
                      w.lvstaff->visualItemRect(w.lvstaff->item(2, 1)).center());
    // A click on the name cell fills the field and remembers the name.
    EXPECT_EQ(w.edt_leibie->text(), QStringLiteral("O'Neil 相册"));
    EXPECT_EQ(w.lastCategory, QStringLiteral("O'Neil 相册"));
    const QRect last = w.lvstaff->visualItemRect(w.lvstaff->item(2, 1));
    // Three row heights below the last row's centre is empty viewport; a click there clears both
    // the field and the remembered name.
    QTest::mouseClick(w.lvstaff->viewport(), Qt::LeftButton, {}, last.center() + QPoint(0, 3 * last.height()));
    EXPECT_EQ(w.edt_leibie->text(), QString());
    EXPECT_EQ(w.lastCategory, QString());

    // The list's click signal does the same.
    w.lvstaff->selectRow(1);
    // Emitting clicked directly checks that the table's signal reaches the same handler that fills
    // the form.
    emit w.lvstaff->clicked(w.lvstaff->model()->index(1, 0));
    EXPECT_EQ(w.lastCategory, QStringLiteral("写真"));
    // None of the steps so far may show any message.
    EXPECT_TRUE(c.prompter.shown.empty());

    // The exit button hides the window.
    w.btn_ext->click();
    EXPECT_FALSE(w.isVisible());
}

TEST(Categories, AddRefusesEmptyRepeatedAndUnsafeNames) {
    Categories c({QStringLiteral("婚纱")});
    c.click(0);
    // The all-space name gets the unsafe-name message, not the empty-name one, so the empty check
    // sees the text untrimmed.
    const struct {
        QString name;
        QString message;
    } refused[] = {
        {QString(), QStringLiteral("请输入要添加的产品类别")},
        {QStringLiteral("婚纱"), Taken},
        {QStringLiteral("a/b"), Unsafe},
        {QStringLiteral("a\\b"), Unsafe},
        {QStringLiteral(".."), Unsafe},
        {QStringLiteral("照片:大"), Unsafe},
        {QStringLiteral("相册?"), Unsafe},
        {QStringLiteral("相册."), Unsafe},
        {QStringLiteral("相册 "), Unsafe},
        {QStringLiteral("   "), Unsafe},
    };
    for (const auto& r : refused) {
        // Cleared on each pass so texts() holds only this press's messages.
        c.prompter.clear();
        c.w.edt_leibie->setText(r.name);
        c.w.btn1->click();
        EXPECT_EQ(c.prompter.texts(), QStringList{r.message}) << r.name;
        EXPECT_EQ(categories(c.env.db()), QStringList{"婚纱"}) << r.name;
    }

    // A name with an apostrophe and one that starts with an existing name are both accepted; each
    // success empties the field.
    for (const QString& name : {QStringLiteral("O'Neil 相册"), QStringLiteral("婚纱照")}) {
        c.prompter.clear();
        c.w.edt_leibie->setText(name);
        c.w.btn1->click();
        EXPECT_EQ(c.prompter.texts(), QStringList{"添加成功！"}) << name;
        EXPECT_EQ(c.w.edt_leibie->text(), QString());
    }
    EXPECT_EQ(categories(c.env.db()), (QStringList{"婚纱", "O'Neil 相册", "婚纱照"}));
    EXPECT_EQ(c.listed(), categories(c.env.db()));
    // A successful add leaves the category remembered from click(0) untouched.
    EXPECT_EQ(c.w.lastCategory, QStringLiteral("婚纱"));
}

TEST(Categories, ChangeRenamesTheClickedCategoryAndItsProductsFollow) {
    Categories c({QStringLiteral("婚纱"), QStringLiteral("写真")});
    // The product goes under lbID 1, the first category, so the join below can show whether it
    // follows the rename.
    addProduct(c.env.db(), 1, QStringLiteral("相册"));
    c.click(0);

    // An unchanged name counts as taken, an empty name gets the select message, and names with
    // path characters are refused before any update.
    const struct {
        QString name;
        QString message;
    } refused[] = {
        {QStringLiteral("婚纱"), Taken}, // pressed with the name unchanged
        {QStringLiteral("写真"), Taken},
        {QString(), QStringLiteral("请选择需要修改的产品")},
        {QStringLiteral("婚纱*"), Unsafe},
        {QStringLiteral("../婚纱"), Unsafe},
    };
    for (const auto& r : refused) {
        c.prompter.clear();
        c.w.edt_leibie->setText(r.name);
        c.w.btn_OK->click();
        EXPECT_EQ(c.prompter.texts(), QStringList{r.message}) << r.name;
        EXPECT_EQ(categories(c.env.db()), (QStringList{"婚纱", "写真"})) << r.name;
    }

    c.prompter.clear();
    c.w.edt_leibie->setText(QStringLiteral("O'Neil 相册"));
    c.w.btn_OK->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{"修改成功！"});
    // The renamed row keeps its place in lbID order, so the rename updates in place rather than
    // adding a row.
    EXPECT_EQ(categories(c.env.db()), (QStringList{"O'Neil 相册", "写真"}));
    EXPECT_EQ(c.listed(), (QStringList{"O'Neil 相册", "写真"}));
    // A successful rename makes the new name the remembered one.
    EXPECT_EQ(c.w.lastCategory, QStringLiteral("O'Neil 相册"));
    DbOP& db = c.env.db();
    // The product still refers to lbID 1 and the join yields the new name, so products follow a
    // rename through the id, not the name.
    const DbRows rows =
        db.query(QStringLiteral("select cplb.lbID, lbname from cpmc left join cplb on cpmc.lbID = cplb.lbID "
                                "where cpname = ?"),
                 {QStringLiteral("相册")});
    EXPECT_EQ(rows.intField(QStringLiteral("lbID")), 1);
    EXPECT_EQ(rows.field(QStringLiteral("lbname")), QStringLiteral("O'Neil 相册"));

    // The new name is the remembered one: renaming it again goes on from there.
    c.prompter.clear();
    // The field still holds the new name, so this press is refused as taken, showing the
    // remembered name moved to it.
    c.w.btn_OK->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{Taken});
    c.w.edt_leibie->setText(QStringLiteral("婚纱摄影"));
    c.w.btn_OK->click();
    EXPECT_EQ(categories(c.env.db()), (QStringList{"婚纱摄影", "写真"}));
}

TEST(Categories, ChangeNeedsACategoryThatWasClickedAndStillExists) {
    Categories c({QStringLiteral("婚纱"), QStringLiteral("写真")});
    c.w.edt_leibie->setText(QStringLiteral("新类别"));
    // With no click the remembered name is empty, which gets its own message before any lookup.
    c.w.btn_OK->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{"请先在列表中选择要修改的类别"});

    c.click(1);
    // The row is removed outside the window after the click, so the remembered name no longer
    // matches any row.
    c.env.db().ExecSql(QStringLiteral("delete from cplb where lbname = ?"), {QStringLiteral("写真")});
    c.prompter.clear();
    c.w.edt_leibie->setText(QStringLiteral("新类别"));
    c.w.btn_OK->click();
    // The failed lookup reloads the table from the database but keeps the remembered name.
    EXPECT_EQ(c.prompter.texts(), QStringList{"没有找到要修改的类别"});
    EXPECT_EQ(categories(c.env.db()), QStringList{"婚纱"});
    EXPECT_EQ(c.listed(), QStringList{"婚纱"});
    EXPECT_EQ(c.w.lastCategory, QStringLiteral("写真"));
}

TEST(Categories, DeleteIsRefusedWhileTheCategoryHasProducts) {
    Categories c({QStringLiteral("婚纱"), QStringLiteral("写真")});
    addProduct(c.env.db(), 1, QStringLiteral("相册"));
    c.click(0);
    // Added after loading, so it is in cplb but not yet in the table.
    addCategory(c.env.db(), QStringLiteral("后加"));
    c.w.btn2->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{HasProducts});
    EXPECT_EQ(categories(c.env.db()), (QStringList{"婚纱", "写真", "后加"}));
    // The list is left as it was: same rows, same selection.
    EXPECT_EQ(c.listed(), (QStringList{"婚纱", "写真"}));
    EXPECT_TRUE(c.w.lvstaff->item(0, 1)->isSelected());
}

TEST(Categories, DeleteActsOnTheClickedCategoryOnly) {
    Categories c({QStringLiteral("婚纱"), QStringLiteral("O'Neil 相册")});
    addProduct(c.env.db(), 1, QStringLiteral("相册"));
    // Row 1 has no products (the product is under lbID 1, row 0), so its delete passes the product
    // check.
    c.click(1);
    // What is typed after the click does not choose the category.
    c.w.edt_leibie->setText(QStringLiteral("婚纱"));
    // The typed name belongs to a category with products, yet the delete removes the clicked row
    // and succeeds.
    c.w.btn2->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{"删除成功！"});
    EXPECT_EQ(categories(c.env.db()), QStringList{"婚纱"});
    EXPECT_EQ(c.listed(), QStringList{"婚纱"});

    // Pressed again, the clicked category is gone.
    c.prompter.clear();
    // The remembered name survives the delete, so the second press looks it up and finds nothing.
    c.w.btn2->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{"没有找到要删除的类别"});
    EXPECT_EQ(categories(c.env.db()), QStringList{"婚纱"});
}

TEST(Categories, DeleteWithoutAClickDeletesNothing) {
    Categories c({QStringLiteral("婚纱"), QStringLiteral("写真")});
    addCategory(c.env.db(), QStringLiteral("后加"));
    // With no click and an empty field this message comes, and the table is reloaded, so the later
    // category appears.
    c.w.btn2->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{"请选择需要删除的产品"});
    EXPECT_EQ(c.listed(), (QStringList{"婚纱", "写真", "后加"}));

    c.prompter.clear();
    // A typed name without a click gets a different message, and nothing is deleted.
    c.w.edt_leibie->setText(QStringLiteral("写真"));
    c.w.btn2->click();
    EXPECT_EQ(c.prompter.texts(), QStringList{"请先在列表中选择要删除的类别"});
    EXPECT_EQ(categories(c.env.db()), (QStringList{"婚纱", "写真", "后加"}));
}

// Another program holds the database's write lock while a category is added, renamed or deleted:
// one message within seconds, no success, nothing changed.
TEST(Categories, ALockedDatabaseFailsEachActionOnceAndChangesNothing) {
    // Each case gets its own fixture and lock below, so one action cannot leave state for the
    // next.
    struct Case {
        const char* what;
        std::function<void(Categories&)> act;
    };
    const std::vector<Case> cases = {
        {"add",
         [](Categories& c) {
             c.w.edt_leibie->setText(QStringLiteral("相册"));
             c.w.btn1->click();
         }},
        {"rename",
         [](Categories& c) {
             c.click(0);
             c.w.edt_leibie->setText(QStringLiteral("相册"));
             c.w.btn_OK->click();
         }},
        {"delete",
         [](Categories& c) {
             c.click(0);
             c.w.btn2->click();
         }},
    };
    for (const Case& k : cases) {
        Categories c({QStringLiteral("放大")});
        // Taken after the fixture has loaded its list, so only the action's write meets the lock.
        WriteLock lock;
        ASSERT_TRUE(lock.held());
        // Timed so an action that waits 15 seconds or more on the lock fails the test.
        const qint64 ms = millisecondsOf([&] { k.act(c); });
        EXPECT_LT(ms, 15000) << k.what;
        // Exactly one message is expected for the whole action.
        EXPECT_EQ(c.prompter.texts(), QStringList{QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。")}) << k.what;
        // ASSERT so shown[0] below is never read from an empty list.
        ASSERT_FALSE(c.prompter.shown.empty());
        EXPECT_EQ(c.prompter.shown[0].caption, QStringLiteral("警告!"));
        // Released before the read-back so the checking query does not run against the held lock.
        lock.release();
        EXPECT_EQ(categories(c.env.db()), QStringList{QStringLiteral("放大")}) << k.what;
        EXPECT_EQ(c.listed(), QStringList{QStringLiteral("放大")}) << k.what;
    }
}
