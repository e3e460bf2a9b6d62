/*
 * Exercises the products page of the catalogue window over a database seeded with three
 * categories: listing, clicking, adding, changing, deleting, searching, the keystroke filter and
 * the button that opens the categories window. The Catalogue fixture inserts the categories, then
 * the products, loads the window and shows it. stored() reads products joined to their category
 * names, so tests compare database state as name/category pairs. A change acts on the product
 * remembered by the last click, as name and category, and one test uses a second connection to
 * move that product and checks that the window refuses the stale change.
 */
#include "ui/catalogue/ItemCatalogueWindow.h"
#include "ui/catalogue/CategoriesWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Expected when an add or change would repeat an existing product name.
const QString Taken = QStringLiteral("产品名称重复请重新输入");
// Shown by the name field's own filter the moment a forbidden character appears, before any button
// is pressed.
const QString Forbidden = QStringLiteral(" * ? / |< : >是特殊字符，不合法请重新输入！");

// lbID 1, 2, 3.
const QStringList Categories = {QStringLiteral("婚纱"), QStringLiteral("写真"), QStringLiteral("儿童")};

// Defaulted equality lets EXPECT_EQ compare vectors of these directly.
struct Product {
    QString name;
    QString category;
    bool operator==(const Product&) const = default;
};

// Lets gtest print a Product as name/category in failure output.
std::ostream& operator<<(std::ostream& os, const Product& p) {
    return os << p.name << '/' << p.category;
}

QStringList column(const QTableWidget* list, int col) {
    QStringList texts;
    for (int row = 0; row < list->rowCount(); ++row)
        texts << list->item(row, col)->text();
    return texts;
}

QStringList entries(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The products page as its opener leaves it, over the three categories and the products given.
struct Catalogue {
    TestEnv env;
    ScriptedPrompter prompter;
    ItemCatalogueWindow w;

    // Products are given as lbID and name; an lbID with no cplb row, like 99, makes a product with
    // a blank category cell.
    explicit Catalogue(const std::vector<std::pair<int, QString>>& products = {}) {
        DbOP& db = env.db();
        for (const QString& c : Categories)
            db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {c});
        for (const auto& [lbID, name] : products)
            db.ExecSql(QStringLiteral("insert into cpmc (lbID, cpname) values (?, ?)"), {lbID, name});
        w.loadCatalogue(&db);
        w.show();
    }
    std::vector<Product> stored() {
        DbOP& db = env.db();
        std::vector<Product> all;
        // The left join keeps products whose lbID matches no category.
        DbRows rows =
            db.query(QStringLiteral("select cpname, lbname from cpmc left join cplb on cpmc.lbID = cplb.lbID "
                                    "order by chanpinID"));
        for (; !rows.atEnd(); rows.next())
            all.push_back({rows.field(QStringLiteral("cpname")), rows.field(QStringLiteral("lbname"))});
        return all;
    }
    QStringList listed() const { return column(w.lv_xuanpian, 1); }
    void click(int row) {
        w.lv_xuanpian->selectRow(row);
        w.showClickedProduct();
    }
    // An ASSERT failure here returns from this helper only; the calling test carries on with the
    // box as it was.
    void type(const QString& name, const QString& category) {
        w.edt_cpname->setText(name);
        w.cbb_leibie->setCurrentText(category);
        ASSERT_EQ(w.cbb_leibie->currentText(), category);
    }
    // Clears recorded messages first so the result holds only this press's messages.
    QStringList press(QPushButton* b) {
        prompter.clear();
        b->click();
        return prompter.texts();
    }
};

} // namespace

TEST(Products, ListsEveryProductAndFillsTheDropDowns) {
    // lbID 99 has no category row, so its category cell is blank.
    Catalogue c({{1, QStringLiteral("相册")}, {99, QStringLiteral("无类别")}, {2, QStringLiteral("O'Neil 相框")}});
    ItemCatalogueWindow& w = c.w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("选片修片设置"));
    ASSERT_EQ(w.pageControl->count(), 2);
    EXPECT_EQ(w.pageControl->tabText(0), QStringLiteral("选片项目设置"));
    EXPECT_EQ(w.pageControl->widget(0), w.selectPic);
    EXPECT_FALSE(w.fromViewer);
    EXPECT_EQ(w.lv_xuanpian->horizontalHeaderItem(1)->text(), QStringLiteral("产品名称"));
    EXPECT_EQ(w.lv_xuanpian->horizontalHeaderItem(2)->text(), QStringLiteral("产品类别"));
    EXPECT_EQ(w.lv_xuanpian->columnWidth(1), 390);
    EXPECT_EQ(w.lv_xuanpian->columnWidth(2), 390);
    EXPECT_EQ(w.btn4->text(), QStringLiteral("添加类别"));
    EXPECT_EQ(w.btn3->text(), QStringLiteral("添加产品"));
    EXPECT_EQ(w.btn_delete->text(), QStringLiteral("删除产品"));
    EXPECT_EQ(w.btn_change->text(), QStringLiteral("修改产品"));
    // Line edits belonging to the two combo boxes are skipped; every other line edit in the window
    // must cap input at 60 characters.
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
        if (e->parent() != w.cbb_leibie && e->parent() != w.cbb_search) {
            EXPECT_EQ(e->maxLength(), 60) << e->objectName();
        }
    }
    EXPECT_EQ(w.lastGoodProductText, QString());

    EXPECT_EQ(column(w.lv_xuanpian, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(c.listed(), (QStringList{"相册", "无类别", "O'Neil 相框"}));
    EXPECT_EQ(column(w.lv_xuanpian, 2), (QStringList{"婚纱", "", "写真"}));
    // Both boxes start with a blank entry, and the search box starts on it so the list is
    // unfiltered.
    const QStringList expected = QStringList{QString()} + Categories;
    EXPECT_EQ(entries(w.cbb_leibie), expected);
    EXPECT_EQ(entries(w.cbb_search), expected);
    EXPECT_EQ(w.cbb_search->currentIndex(), 0);
    EXPECT_TRUE(c.prompter.shown.empty());
}

TEST(Products, AClickFillsTheFormAndABlankClickEmptiesIt) {
    Catalogue c({{1, QStringLiteral("相册")}, {99, QStringLiteral("无类别")}, {2, QStringLiteral("O'Neil 相框")}});
    ItemCatalogueWindow& w = c.w;
    QTest::mouseClick(w.lv_xuanpian->viewport(), Qt::LeftButton, {},
                      w.lv_xuanpian->visualItemRect(w.lv_xuanpian->item(2, 1)).center());
    // A real click fills name and category and remembers both for a later change.
    EXPECT_EQ(w.edt_cpname->text(), QStringLiteral("O'Neil 相框"));
    EXPECT_EQ(w.cbb_leibie->currentText(), QStringLiteral("写真"));
    EXPECT_EQ(w.lastProductName, QStringLiteral("O'Neil 相框"));
    EXPECT_EQ(w.lastProductCategory, QStringLiteral("写真"));

    c.click(1);
    EXPECT_EQ(w.edt_cpname->text(), QStringLiteral("无类别"));
    // The product without a category selects the blank entry and remembers an empty category.
    EXPECT_EQ(w.cbb_leibie->currentIndex(), 0);
    EXPECT_EQ(w.lastProductCategory, QString());

    const QRect last = w.lv_xuanpian->visualItemRect(w.lv_xuanpian->item(2, 1));
    // A click below the rows clears the form and both remembered values.
    QTest::mouseClick(w.lv_xuanpian->viewport(), Qt::LeftButton, {}, last.center() + QPoint(0, 3 * last.height()));
    EXPECT_EQ(w.edt_cpname->text(), QString());
    EXPECT_EQ(w.cbb_leibie->currentIndex(), 0);
    EXPECT_EQ(w.lastProductName, QString());
    EXPECT_EQ(w.lastProductCategory, QString());
    EXPECT_TRUE(c.prompter.shown.empty());
}

TEST(Products, AddRefusesARepeatedNameUnderTheSameCategoryOnly) {
    Catalogue c({{1, QStringLiteral("相框")}});
    const struct {
        QString name;
        QString category;
        QString message;
    } steps[] = {
        {QString(), QStringLiteral("婚纱"), QStringLiteral("请输入要添加的产品名称")},
        {QStringLiteral("相册"), QString(), QStringLiteral("请选择要添加的类别")},
        {QStringLiteral("O'Neil 相册"), QStringLiteral("婚纱"), QStringLiteral("添加成功！")},
        {QStringLiteral("O'Neil 相册"), QStringLiteral("婚纱"), Taken}, // pressed twice
        {QStringLiteral("O'Neil 相册"), QStringLiteral("写真"), QStringLiteral("添加成功！")},
        {QStringLiteral("相框"), QStringLiteral("写真"), Taken}, // a name used elsewhere
        {QStringLiteral("相框"), QStringLiteral("儿童"), QStringLiteral("添加成功！")},
    };
    // After every add press, refused or not, the window remembers the typed name and category.
    for (const auto& s : steps) {
        c.type(s.name, s.category);
        EXPECT_EQ(c.press(c.w.btn3), QStringList{s.message}) << s.name << " " << s.category;
        EXPECT_EQ(c.w.lastProductName, s.name);
        EXPECT_EQ(c.w.lastProductCategory, s.category);
    }
    // Two products can share a name when their categories differ.
    const std::vector<Product> expected = {{"相框", "婚纱"}, {"O'Neil 相册", "婚纱"}, {"O'Neil 相册", "写真"},
                                           {"相框", "儿童"}};
    EXPECT_EQ(c.stored(), expected);
    EXPECT_EQ(c.listed(), (QStringList{"相框", "O'Neil 相册", "O'Neil 相册", "相框"}));
}

TEST(Products, ChangeRenamesOrMovesTheClickedProduct) {
    Catalogue c({{1, QStringLiteral("相册")}, {2, QStringLiteral("相框")}});
    // Nothing clicked yet: no product has the remembered (empty) name.
    c.type(QStringLiteral("新名"), QStringLiteral("婚纱"));
    EXPECT_EQ(c.press(c.w.btn_change), QStringList{"没有找到要修改的产品"});
    EXPECT_EQ(c.stored(), (std::vector<Product>{{"相册", "婚纱"}, {"相框", "写真"}}));

    c.click(0);
    // Only the category changes.
    c.type(QStringLiteral("相册"), QStringLiteral("写真"));
    EXPECT_EQ(c.press(c.w.btn_change), QStringList{"修改成功！"});
    EXPECT_EQ(c.stored(), (std::vector<Product>{{"相册", "写真"}, {"相框", "写真"}}));
    EXPECT_EQ(column(c.w.lv_xuanpian, 2), (QStringList{"写真", "写真"}));

    // Clicked again so the remembered name and category are the updated ones.
    c.click(0);
    // Either field empty gets the select message; the unchanged name or another product's name is
    // taken.
    const struct {
        QString name;
        QString category;
        QString message;
    } refused[] = {
        {QStringLiteral("相册"), QStringLiteral("写真"), Taken}, // unchanged
        {QStringLiteral("相框"), QStringLiteral("写真"), Taken}, // the other product's name
        {QString(), QStringLiteral("写真"), QStringLiteral("请选择需要修改的产品")},
        {QStringLiteral("相册"), QString(), QStringLiteral("请选择需要修改的产品")},
    };
    for (const auto& r : refused) {
        c.type(r.name, r.category);
        EXPECT_EQ(c.press(c.w.btn_change), QStringList{r.message}) << r.name << " " << r.category;
        EXPECT_EQ(c.stored(), (std::vector<Product>{{"相册", "写真"}, {"相框", "写真"}})) << r.name;
    }

    // Name and category change together, and the remembered name becomes the new one.
    c.type(QStringLiteral("O'Neil 相册"), QStringLiteral("儿童"));
    EXPECT_EQ(c.press(c.w.btn_change), QStringList{"修改成功！"});
    EXPECT_EQ(c.w.lastProductName, QStringLiteral("O'Neil 相册"));
    EXPECT_EQ(c.stored(), (std::vector<Product>{{"O'Neil 相册", "儿童"}, {"相框", "写真"}}));
    EXPECT_EQ(c.listed(), (QStringList{"O'Neil 相册", "相框"}));
}

TEST(Products, AChangeOverAnotherCountersChangeIsRefused) {
    Catalogue c({{1, QStringLiteral("相册")}});
    c.click(0);
    // Another counter moves the product after it was shown here.
    DbOP other;
    // A second DbOP connection moves the product to lbID 3, so the category remembered here no
    // longer matches the row.
    ASSERT_EQ(other.ExecSql(QStringLiteral("update cpmc set lbID = 3 where cpname = ?"), {QStringLiteral("相册")}), 1);
    c.type(QStringLiteral("大相册"), QStringLiteral("写真"));
    EXPECT_EQ(c.press(c.w.btn_change),
              QStringList{"该产品已被另一台电脑修改，本次修改未保存。请重新选择后再修改。"});
    // The refused change left the other connection's move in place.
    EXPECT_EQ(c.stored(), (std::vector<Product>{{"相册", "儿童"}}));
    // Shown again, it changes.
    c.click(0);
    c.type(QStringLiteral("大相册"), QStringLiteral("写真"));
    EXPECT_EQ(c.press(c.w.btn_change), QStringList{"修改成功！"});
    EXPECT_EQ(c.stored(), (std::vector<Product>{{"大相册", "写真"}}));
}

TEST(Products, DeleteRemovesEveryProductOfTheName) {
    Catalogue c({{1, QStringLiteral("O'Neil 相册")}, {2, QStringLiteral("O'Neil 相册")}, {2, QStringLiteral("相框")}});
    // With nothing clicked and the fields empty, delete is refused.
    EXPECT_EQ(c.press(c.w.btn_delete), QStringList{"请选择要删除产品"});
    // A typed name with no category is refused too.
    c.type(QStringLiteral("相框"), QString());
    EXPECT_EQ(c.press(c.w.btn_delete), QStringList{"请选择要删除产品"});
    EXPECT_EQ(c.stored().size(), 3u);

    c.click(1);
    // Deleting by the clicked name removes both rows with that name, whatever their category, then
    // clears the form.
    EXPECT_EQ(c.press(c.w.btn_delete), QStringList{"删除成功！"});
    EXPECT_EQ(c.stored(), (std::vector<Product>{{"相框", "写真"}}));
    EXPECT_EQ(c.listed(), QStringList{"相框"});
    EXPECT_EQ(c.w.edt_cpname->text(), QString());
    EXPECT_EQ(c.w.cbb_leibie->currentIndex(), 0);

    // A name matching no product is reported as not found, and nothing is removed.
    c.type(QStringLiteral("没有的产品"), QStringLiteral("写真"));
    EXPECT_EQ(c.press(c.w.btn_delete), QStringList{"没有找到要删除的产品"});
    EXPECT_EQ(c.stored().size(), 1u);
}

TEST(Products, SearchByNamePartOrByCategory) {
    Catalogue c({{1, QStringLiteral("50%相册")},
                 {1, QStringLiteral("5相册")},
                 {2, QStringLiteral("A_B")},
                 {2, QStringLiteral("AxB")},
                 {3, QStringLiteral("O'Neil 相册")},
                 {3, QStringLiteral("a\\b")}});
    // Names with %, _ and a backslash check that the search treats them as plain text, not as LIKE
    // wildcards or escapes.
    const struct {
        QString text;
        QStringList names;
    } byName[] = {
        {QStringLiteral("相册"), {"50%相册", "5相册", "O'Neil 相册"}},
        {QStringLiteral("%"), {"50%相册"}},
        {QStringLiteral("0%相"), {"50%相册"}},
        {QStringLiteral("_"), {"A_B"}},
        {QStringLiteral("\\"), {"a\\b"}},
        {QStringLiteral("O'Neil"), {"O'Neil 相册"}},
        // Letters match in either case, on the server as on the file.
        {QStringLiteral("o'neil"), {"O'Neil 相册"}},
        {QStringLiteral("a_b"), {"A_B"}},
        {QStringLiteral("没有"), {}},
        {QString(), {"50%相册", "5相册", "A_B", "AxB", "O'Neil 相册", "a\\b"}},
    };
    for (const auto& s : byName) {
        c.w.edt_search->setText(s.text);
        EXPECT_EQ(c.listed(), s.names) << s.text;
    }

    // Entry 0 is blank and lists nothing, unlike an empty name search, which lists everything.
    const struct {
        int entry;
        QStringList names;
    } byCategory[] = {
        {2, {"A_B", "AxB"}},
        {3, {"O'Neil 相册", "a\\b"}},
        {0, {}},
        {1, {"50%相册", "5相册"}},
    };
    // The name field was left empty by the last step above, so only the box filters here, each
    // time from all products.
    for (const auto& s : byCategory) {
        c.w.cbb_search->setCurrentIndex(s.entry);
        EXPECT_EQ(c.listed(), s.names) << s.entry;
        EXPECT_EQ(column(c.w.lv_xuanpian, 0).size(), s.names.size());
    }
    EXPECT_TRUE(c.prompter.shown.empty());
}

TEST(Products, ForbiddenCharactersPutBackTheLastGoodText) {
    Catalogue c;
    QLineEdit* e = c.w.edt_cpname;
    // Sets the last good text that each refusal puts back.
    e->setText(QStringLiteral("a"));
    // Each forbidden character, at the end or at the start, is undone with exactly one message.
    for (const char* bad : {"a/", "a*", "a?", "a|", "a:", "a>", "<a"}) {
        c.prompter.clear();
        e->setText(QString::fromUtf8(bad));
        EXPECT_EQ(c.prompter.texts(), QStringList{Forbidden}) << bad;
        EXPECT_EQ(e->text(), QStringLiteral("a")) << bad;
    }
    c.prompter.clear();
    e->setText(QStringLiteral("O'Neil 相册"));
    EXPECT_EQ(c.w.lastGoodProductText, QStringLiteral("O'Neil 相册"));
    // A real keystroke goes through the same filter as setText.
    QTest::keyClick(e, Qt::Key_Slash);
    EXPECT_EQ(e->text(), QStringLiteral("O'Neil 相册"));
    EXPECT_EQ(c.prompter.texts(), QStringList{Forbidden});
}

TEST(Products, AddCategoryOpensTheCategoriesWindowOverTheSameDatabase) {
    Catalogue c;
    bool seen = false;
    // The categories window runs modally inside the btn4 click, so these checks are queued on a
    // zero-delay timer that fires while it is open.
    QTimer::singleShot(0, &c.w, [&] {
        auto* dlg = c.w.findChild<CategoriesWindow*>();
        ASSERT_NE(dlg, nullptr);
        seen = true;
        EXPECT_TRUE(dlg->isModal());
        EXPECT_EQ(dlg->categoryDb, &c.env.db());
        EXPECT_EQ(dlg->lastCategory, QString());
        EXPECT_EQ(column(dlg->lvstaff, 1), Categories);
        dlg->edt_leibie->setText(QStringLiteral("全家福"));
        dlg->btn1->click();
        // Closing it ends the modal run so the btn4 click returns.
        dlg->btn_ext->click();
    });
    c.w.btn4->click();
    EXPECT_TRUE(seen);
    // The success message came from the categories window and was recorded by the same prompter.
    EXPECT_EQ(c.prompter.texts(), QStringList{"添加成功！"});
    // The open window's drop-downs stay as they were.
    EXPECT_EQ(entries(c.w.cbb_leibie), QStringList{QString()} + Categories);
}
