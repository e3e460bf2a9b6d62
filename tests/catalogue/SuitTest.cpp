/*
 * Tests the activity-pictures window, which keeps rows of the suit table together with a resized
 * large copy of each picture in a BigPic folder. The Suit fixture makes the BigPic, SmallPic and
 * source-picture folders under the test environment and loads the window on them. Within it, enter
 * fills the four inputs, add presses the add button, and click selects a list row and loads it as
 * a user click would. rows reads the table straight from the database in suitID order, so checks
 * see what was stored rather than what the list shows. Most tests compare the prompter's messages,
 * the stored rows and the files in the copy folders after each action.
 */
#include "ui/catalogue/ActivityPicturesWindow.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// NameTaken and PathTaken are expected when a second add reuses a name or a path; PathRepeated is
// expected when a change points at another row's path.
const QString NameTaken = QStringLiteral("已存在该图片名称，请重新输入!");
const QString PathTaken = QStringLiteral("已存在该图片，请重新输入!");
const QString PathRepeated = QStringLiteral("图片路径名称重复");

// One suit row as text, in the order rows() reads its columns; the defaulted == lets whole vectors
// of rows be compared.
struct Row {
    QString path, name, order, show, big, small;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a Row in failure messages, with its fields separated by '|'.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.path << '|' << r.name << '|' << r.order << '|' << r.show << '|' << r.big << '|' << r.small;
}

// The window as the settings window opens it, with a folder of source pictures.
struct Suit {
    TestEnv env;
    ScriptedPrompter prompter;
    ActivityPicturesWindow w;
    QString big, small, pictures;

    // The folders are made before loadSuit, so the window is given copy folders that exist; the
    // source pictures sit under env.root(), apart from the copy folders.
    Suit() {
        const QDir program(env.workingFolder());
        big = program.filePath(QStringLiteral("suit/BigPic"));
        small = program.filePath(QStringLiteral("suit/SmallPic"));
        pictures = QDir(env.root()).filePath(QStringLiteral("活动"));
        for (const QString& f : {big, small, pictures})
            QDir().mkpath(f);
        w.loadSuit(&env.db(), big, small);
    }
    QString picture(const QString& name, int width = 200, int height = 100) {
        // Native separators match the form the window stores, so the returned path can be compared
        // with the suitpicrote column.
        const QString path = QDir::toNativeSeparators(QDir(pictures).filePath(name));
        Photos::write(path, width, height);
        return path;
    }
    void enter(const QString& name, const QString& path, const QString& order, int show = 1) {
        w.edt_picname->setText(name);
        w.edt_picrote->setText(path);
        w.edt_order->setText(order);
        // show is a combo index: index 2 is stored as 不显示, as the adding test shows, and index 0
        // is refused by the checks.
        w.cbb_showpic->setCurrentIndex(show);
    }
    void add(const QString& name, const QString& path, const QString& order = QStringLiteral("1"), int show = 1) {
        enter(name, path, order, show);
        w.btn_selectadd->click();
    }
    void click(int row) {
        w.lvsuitPic->selectRow(row);
        // Called directly after selectRow, as the list's click handler would be, to copy the row
        // into the inputs and into lastPicPath and lastPicName.
        w.showClickedPicture();
    }
    // Expected bigpicrote and smallpicrote values: the same file name inside each copy folder, in
    // native form.
    QString bigCopy(const QString& name) const { return QDir::toNativeSeparators(QDir(big).filePath(name)); }
    QString smallCopy(const QString& name) const { return QDir::toNativeSeparators(QDir(small).filePath(name)); }
    std::vector<Row> rows() {
        std::vector<Row> r;
        DbOP& db = env.db();
        DbRows found = db.query(QStringLiteral("select * from suit order by suitID"));
        for (; !found.atEnd(); found.next())
            r.push_back({found.field("suitpicrote"), found.field("suitpicname"), found.field("orderID"),
                         found.field("showPic"), found.field("bigpicrote"), found.field("smallpicrote")});
        return r;
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int row = 0; row < w.lvsuitPic->rowCount(); ++row)
            texts << w.lvsuitPic->item(row, c)->text();
        return texts;
    }
    // Plain file names only, sorted by name, so a folder's content compares directly with a
    // QStringList.
    QStringList files(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST(ActivityPictures, OpensWithTheListSortedAndShowChosen) {
    Suit s;
    DbOP& db = s.env.db();
    // Rows are inserted 乙 first, straight into the database, and loadSuit is called again so the
    // list is rebuilt from them.
    for (const auto& [path, name, order] : {std::tuple{"/p/b.jpg", "乙", "2"}, std::tuple{"/p/a.jpg", "甲", "1"}})
        db.ExecSql(QStringLiteral("insert into suit (suitpicrote, suitpicname, orderID, showPic) values (?, ?, ?, '显示')"),
                   {path, name, order});
    s.w.loadSuit(&db, s.big, s.small);
    EXPECT_EQ(s.w.windowTitle(), QStringLiteral("产品图片添加"));
    QStringList headings;
    for (int c = 0; c < s.w.lvsuitPic->columnCount(); ++c)
        headings << s.w.lvsuitPic->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"序号", "图片路径", "图片名称", "排序", "是否显示"}));
    // Although 乙 went in first, the list shows 甲 first; the number column counts list positions 1
    // and 2.
    EXPECT_EQ(s.column(ActivityPicturesWindow::NumberColumn), (QStringList{"1", "2"}));
    EXPECT_EQ(s.column(ActivityPicturesWindow::NameColumn), (QStringList{"甲", "乙"}));
    EXPECT_EQ(s.w.cbb_showpic->count(), 3);
    EXPECT_EQ(s.w.cbb_showpic->itemText(2), QStringLiteral("不显示"));
    EXPECT_EQ(s.w.cbb_showpic->currentText(), QStringLiteral("显示"));

    s.click(1);
    EXPECT_EQ(s.w.edt_picrote->text(), QStringLiteral("/p/b.jpg"));
    EXPECT_EQ(s.w.edt_picname->text(), QStringLiteral("乙"));
    EXPECT_EQ(s.w.edt_order->text(), QStringLiteral("2"));
    EXPECT_EQ(s.w.lastPicPath, QStringLiteral("/p/b.jpg"));
    EXPECT_EQ(s.w.lastPicName, QStringLiteral("乙"));
    // With no selection, showClickedPicture empties the inputs and sets the combo back to index 0
    // rather than keeping the last row.
    s.w.lvsuitPic->clearSelection();
    s.w.showClickedPicture();
    EXPECT_EQ(s.w.edt_picrote->text() + s.w.edt_picname->text() + s.w.edt_order->text(), QString());
    EXPECT_EQ(s.w.cbb_showpic->currentIndex(), 0);
}

TEST(ActivityPictures, ChecksComeInOrderAndWriteNothing) {
    // Each case fills one more field than the case before, so the messages show the checks run in
    // the order name, path, order, show, stopping at the first failure.
    const struct {
        const char* name;
        const char* path;
        const char* order;
        int show;
        const char* message;
    } cases[] = {
        {"", "", "", 0, "图片名称不能为空"},
        {"甲", "", "", 0, "图片路径不能为空"},
        {"甲", "a.jpg", "", 0, "图片排序不能为空"},
        {"甲", "a.jpg", "1", 0, "请选择是否显示图片"},
    };
    for (const auto& c : cases) {
        for (const bool change : {false, true}) {
            SCOPED_TRACE(std::string(c.message) + (change ? " change" : " add"));
            // A fresh fixture for each case and button, so no row left by an earlier case can hide
            // a write.
            Suit s;
            s.enter(QString::fromUtf8(c.name), QString::fromUtf8(c.path), QString::fromUtf8(c.order), c.show);
            (change ? s.w.btn_change : s.w.btn_selectadd)->click();
            EXPECT_EQ(s.prompter.texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_TRUE(s.rows().empty());
        }
    }
}

TEST(ActivityPictures, LargeCopyFitsTheScreenSize) {
    const struct {
        QSize picture;
        QSize copy;
    } cases[] = {
        {{4000, 3000}, {1024, 768}}, // the height decides
        {{3000, 1000}, {1365, 455}}, // 1366 / 3000 in single precision, cut toward zero
        {{1366, 768}, {1366, 768}},
        {{800, 600}, {800, 600}},
        {{1367, 768}, {1366, 767}},
        {{1600, 1200}, {1023, 767}}, // 768 / 1200 in single precision is a little under 0.64
        {{2732, 1536}, {1366, 768}},
    };
    // The factor is the smaller of 1366 / width and 768 / height, taken in single precision, and
    // both sides are multiplied by it and cut toward zero. For example, 1367 × 768 gives 1366 /
    // 1367 ≈ 0.99927, so 1366 × 767.4, kept as 1366 × 767. Pictures already within the bounds,
    // such as 800 × 600, keep their size.
    for (const auto& c : cases)
        EXPECT_EQ(ActivityPicturesWindow::bigCopySize(c.picture), c.copy) << c.picture.width() << "x" << c.picture.height();
}

TEST(ActivityPictures, AddingStoresTheRowAndWritesTheLargeCopy) {
    const struct {
        QSize picture;
        QSize copy;
    } cases[] = {
        {{4000, 3000}, {1024, 768}},
        {{3000, 1000}, {1365, 455}},
        {{640, 480}, {640, 480}},
    };
    for (const auto& c : cases) {
        Suit s;
        const QString path = s.picture(QStringLiteral("春季活动.jpg"), c.picture.width(), c.picture.height());
        // Order 3 and combo index 2 go in. The row stores 不显示 and copy paths in both folders, yet
        // only the large copy is written; SmallPic stays empty.
        s.add(QStringLiteral("春季"), path, QStringLiteral("3"), 2);
        EXPECT_TRUE(s.prompter.texts().isEmpty()) << s.prompter.texts().join(' ').toStdString();
        EXPECT_EQ(s.rows(), (std::vector<Row>{{path, "春季", "3", "不显示", s.bigCopy("春季活动.jpg"),
                                               s.smallCopy("春季活动.jpg")}}));
        EXPECT_EQ(Photos::sizeOf(QDir(s.big).filePath("春季活动.jpg")), c.copy);
        EXPECT_TRUE(s.files(s.small).isEmpty());
        EXPECT_EQ(s.column(ActivityPicturesWindow::PathColumn), QStringList{path});
        EXPECT_EQ(s.column(ActivityPicturesWindow::ShowColumn), QStringList{"不显示"});
    }
}

TEST(ActivityPictures, DuplicateNameOrPathIsRefused) {
    const struct {
        const char* name;
        bool samePath;
        QString message;
    } cases[] = {
        {"甲", false, NameTaken},
        {"乙", true, PathTaken},
    };
    for (const auto& c : cases) {
        Suit s;
        const QString first = s.picture(QStringLiteral("a.jpg"));
        const QString second = s.picture(QStringLiteral("b.jpg"));
        s.add(QStringLiteral("甲"), first);
        // The second add reuses either the first name with a new file or the first file with a new
        // name; either way only one row and one copy remain.
        s.add(QString::fromUtf8(c.name), c.samePath ? first : second);
        EXPECT_EQ(s.prompter.texts(), QStringList{c.message});
        ASSERT_EQ(s.rows().size(), 1u);
        EXPECT_EQ(s.files(s.big), QStringList{"a.jpg"});
    }
}

TEST(ActivityPictures, PicturesThatCannotBeCopiedChangeNothing) {
    Suit s;
    const QString text = QDir::toNativeSeparators(QDir(s.pictures).filePath(QStringLiteral("坏.jpg")));
    // A file with a picture's extension but text content, which cannot be read as an image.
    Photos::write(text, QByteArray("not a picture"));
    // A real picture whose file name holds ':', so it is refused for the characters in its name
    // rather than for its content.
    const QString unsafe = QDir::toNativeSeparators(QDir(s.pictures).filePath(QStringLiteral("活动:1.jpg")));
    Photos::write(unsafe, 100, 100);
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {text, QStringLiteral("无法读取图片“坏.jpg”，请重新选择！")},
        {QDir::toNativeSeparators(QDir(s.pictures).filePath(QStringLiteral("没有.jpg"))),
         QStringLiteral("无法读取图片“没有.jpg”，请重新选择！")},
        {unsafe, QStringLiteral("图片文件名称不合法，不能含有 \\ / : * ? \" < > | 等字符，请重新选择！")},
        {QDir::toNativeSeparators(QDir(s.pictures).filePath(QStringLiteral(".."))),
         QStringLiteral("图片文件名称不合法，不能含有 \\ / : * ? \" < > | 等字符，请重新选择！")},
    };
    // Each case must fail before anything is written, leaving no row and no file in BigPic. A
    // missing file gets the same read message as the text file, and ".." is refused as a name.
    for (const auto& c : cases) {
        s.prompter.clear();
        s.add(QStringLiteral("甲"), c.path);
        EXPECT_EQ(s.prompter.texts(), QStringList{c.message});
        EXPECT_TRUE(s.rows().empty());
        EXPECT_TRUE(s.files(s.big).isEmpty());
    }
    // A change to such a picture keeps the row and its copy.
    s.prompter.clear();
    const QString good = s.picture(QStringLiteral("好.jpg"));
    s.add(QStringLiteral("甲"), good);
    s.click(0);
    s.w.edt_picrote->setText(text);
    s.w.btn_change->click();
    EXPECT_EQ(s.prompter.texts(), QStringList{"无法读取图片“坏.jpg”，请重新选择！"});
    ASSERT_EQ(s.rows().size(), 1u);
    // The stored path is still the good one, so the refused change wrote none of its values.
    EXPECT_EQ(s.rows()[0].path, good);
    EXPECT_EQ(s.files(s.big), QStringList{"好.jpg"});
}

TEST(ActivityPictures, ARowIsStoredOnlyWithItsLargeCopy) {
    const struct {
        const char* why;
        bool copyFails; // the large-picture folder is a file
        bool rowFails;  // the database refuses the row
        QStringList texts;
    } cases[] = {
        {"copy cannot be written", true, false, {QStringLiteral("大图保存失败！")}},
        {"row refused", false, true, {QStringLiteral("执行SQL语句错误!")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Suit s;
        const QString a = s.picture(QStringLiteral("a.jpg"));
        if (c.copyFails) {
            ASSERT_TRUE(QDir(s.big).removeRecursively());
            ASSERT_TRUE(Photos::write(s.big, QByteArray("not a folder")));
        }
        if (c.rowFails) {
            // With the row refused, no copy may be left behind in BigPic, as the check below
            // shows.
            ASSERT_TRUE(refuseCommitsAfterInsertInto(s.env.db(), QStringLiteral("suit")));
        }
        s.add(QStringLiteral("甲"), a);
        EXPECT_EQ(s.prompter.texts(), c.texts);
        EXPECT_TRUE(s.rows().empty());
        // The folder check is skipped when BigPic is a plain file, since there is no folder to
        // list.
        if (!c.copyFails) {
            EXPECT_TRUE(s.files(s.big).isEmpty());
        }
    }
}

TEST(ActivityPictures, AChangeRefusedByTheDatabaseKeepsTheRowAndItsCopy) {
    Suit s;
    const QString a = s.picture(QStringLiteral("a.jpg"));
    const QString b = s.picture(QStringLiteral("b.jpg"), 300, 200);
    s.add(QStringLiteral("甲"), a);
    ASSERT_EQ(s.files(s.big), QStringList{"a.jpg"});
    const std::vector<Row> before = s.rows();
    // Any write to the table fails from now on.
    ASSERT_TRUE(refuseUpdatesOf(s.env.db(), QStringLiteral("suit")));
    s.click(0);
    s.w.edt_picrote->setText(b);
    s.prompter.clear();
    s.w.btn_change->click();
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("执行SQL语句错误!")});
    EXPECT_EQ(s.rows(), before);
    EXPECT_EQ(s.files(s.big), QStringList{"a.jpg"});
    // The copy keeps the first picture's 200 × 100 size, so the 300 × 200 picture did not
    // overwrite it.
    EXPECT_EQ(Photos::sizeOf(QDir(s.big).filePath("a.jpg")), QSize(200, 100));
}

TEST(ActivityPictures, SameFileNameFromTwoFoldersKeepsTwoCopies) {
    Suit s;
    const QString first = s.picture(QStringLiteral("活动.jpg"), 300, 200);
    QDir(s.pictures).mkpath(QStringLiteral("二"));
    const QString second = QDir::toNativeSeparators(QDir(s.pictures).filePath(QStringLiteral("二/活动.jpg")));
    Photos::write(second, 200, 300);
    s.add(QStringLiteral("甲"), first);
    s.add(QStringLiteral("乙"), second);
    const std::vector<Row> rows = s.rows();
    ASSERT_EQ(rows.size(), 2u);
    // The second picture has the same file name but comes from another folder, so its copy gets _2
    // before the extension instead of overwriting the first.
    EXPECT_EQ(rows[1].big, s.bigCopy("活动_2.jpg"));
    EXPECT_EQ(s.files(s.big), (QStringList{"活动.jpg", "活动_2.jpg"}));
    EXPECT_EQ(Photos::sizeOf(QDir(s.big).filePath("活动_2.jpg")), QSize(200, 300));

    s.click(0);
    s.w.btn_delete->click();
    // Deleting the first row removes 活动.jpg only; the second row's 活动_2.jpg stays.
    EXPECT_EQ(s.files(s.big), QStringList{"活动_2.jpg"});
    EXPECT_TRUE(s.prompter.texts().isEmpty());
}

TEST(ActivityPictures, ChangingReplacesTheRowAndItsCopy) {
    Suit s;
    const QString a = s.picture(QStringLiteral("a.jpg"), 300, 200);
    const QString b = s.picture(QStringLiteral("b.jpg"), 1600, 1200);
    s.add(QStringLiteral("甲"), a, QStringLiteral("1"));
    s.click(0);
    s.enter(QStringLiteral("丙"), b, QStringLiteral("5"), 2);
    s.w.btn_change->click();
    EXPECT_TRUE(s.prompter.texts().isEmpty()) << s.prompter.texts().join(' ').toStdString();
    // Every field takes the new values, and both copy paths follow the new file name b.jpg.
    EXPECT_EQ(s.rows(), (std::vector<Row>{{b, "丙", "5", "不显示", s.bigCopy("b.jpg"), s.smallCopy("b.jpg")}}));
    // The old copy a.jpg is gone after the change, so BigPic holds only the new copy.
    EXPECT_EQ(s.files(s.big), QStringList{"b.jpg"});
    // 768 / 1200 in single precision is a little under 0.64: the product is cut to 1023 × 767.
    EXPECT_EQ(Photos::sizeOf(QDir(s.big).filePath("b.jpg")), QSize(1023, 767));
    // lastPicPath and lastPicName follow the saved values, so the second press below compares
    // against the row's own path and name and finds no duplicate.
    EXPECT_EQ(s.w.lastPicPath, b);
    EXPECT_EQ(s.w.lastPicName, QStringLiteral("丙"));
    EXPECT_EQ(s.column(ActivityPicturesWindow::NameColumn), QStringList{"丙"});

    // Saved again as it is: no duplicate of itself.
    s.w.btn_change->click();
    EXPECT_TRUE(s.prompter.texts().isEmpty());
    EXPECT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.files(s.big), QStringList{"b.jpg"});
}

TEST(ActivityPictures, ChangingToAnotherPicturesPathOrNameIsRefused) {
    const struct {
        const char* why;
        bool clickFirst;
        bool otherPath;
        bool otherName;
        QString message;
    } cases[] = {
        {"path of the other row", true, true, false, PathRepeated},
        {"path and name of the other row", true, true, true, PathRepeated},
        {"name of the other row", true, false, true, NameTaken},
        {"nothing clicked", false, false, false, QStringLiteral("请先在列表中选择要修改的图片！")},
    };
    // Two rows exist, and the first is changed toward the second row's path, its name, or both.
    // When both clash the path message is shown, so the path is checked before the name. With
    // nothing clicked, the change is refused before any comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Suit s;
        const QString a = s.picture(QStringLiteral("a.jpg"));
        const QString b = s.picture(QStringLiteral("b.jpg"));
        const QString other = s.picture(QStringLiteral("c.jpg"));
        s.add(QStringLiteral("甲"), a, QStringLiteral("1"));
        s.add(QStringLiteral("乙"), b, QStringLiteral("2"));
        const std::vector<Row> before = s.rows();
        if (c.clickFirst)
            s.click(0);
        s.enter(c.otherName ? QStringLiteral("乙") : QStringLiteral("丙"), c.otherPath ? b : other, QStringLiteral("3"));
        s.w.btn_change->click();
        EXPECT_EQ(s.prompter.texts(), QStringList{c.message});
        EXPECT_EQ(s.rows(), before);
        // No case writes: both rows and both copies are unchanged.
        EXPECT_EQ(s.files(s.big), (QStringList{"a.jpg", "b.jpg"}));
    }
}

TEST(ActivityPictures, DeletingRemovesTheSelectedRowAndItsLargeCopyOnly) {
    Suit s;
    const QString a = s.picture(QStringLiteral("a.jpg"));
    const QString b = s.picture(QStringLiteral("b.jpg"));
    s.add(QStringLiteral("甲"), a, QStringLiteral("1"));
    s.add(QStringLiteral("乙"), b, QStringLiteral("2"));
    // A file with the first picture's name is put into SmallPic by hand; the delete below must
    // leave it.
    Photos::write(QDir(s.small).filePath("a.jpg"), 10, 10);

    // No selection: nothing.
    s.w.lvsuitPic->clearSelection();
    s.w.btn_delete->click();
    EXPECT_EQ(s.rows().size(), 2u);

    // The path box edited to the other picture's path does not choose what goes.
    s.click(0);
    s.w.edt_picrote->setText(b);
    // The clicked row 甲 goes even though the box now names b.jpg, and its source file a.jpg is
    // left on disk.
    s.w.btn_delete->click();
    EXPECT_TRUE(s.prompter.texts().isEmpty());
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.rows()[0].path, b);
    EXPECT_EQ(s.files(s.big), QStringList{"b.jpg"});
    EXPECT_EQ(s.files(s.small), QStringList{"a.jpg"});
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(s.column(ActivityPicturesWindow::NameColumn), QStringList{"乙"});
    // After the delete the inputs are empty and the combo is back at index 0.
    EXPECT_EQ(s.w.edt_picrote->text() + s.w.edt_picname->text() + s.w.edt_order->text(), QString());
    EXPECT_EQ(s.w.cbb_showpic->currentIndex(), 0);
}

TEST(ActivityPictures, ChooserPutsTheChosenFileIntoThePathBox) {
    Suit s;
    const QString chosen = QStringLiteral("/活动/") + QStringLiteral("很长的文件夹名称/").repeated(8) + QStringLiteral("海报.jpg");
    s.prompter.files = {chosen};
    s.w.btn_picrote->click();
    // The whole long chosen path lands in the box, converted to native separators.
    EXPECT_EQ(s.w.edt_picrote->text(), QDir::toNativeSeparators(chosen));
    s.w.btn_picrote->click(); // cancelled: the box keeps its text
    EXPECT_EQ(s.w.edt_picrote->text(), QDir::toNativeSeparators(chosen));
    // Both presses show a chooser through the prompter, and the first is of kind "file".
    ASSERT_EQ(s.prompter.shown.size(), 2u);
    EXPECT_EQ(s.prompter.shown[0].kind, QStringLiteral("file"));
}
