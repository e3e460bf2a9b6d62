/*
 * Drives RecordsWindow over a real MainWindow and a test database. Orders are inserted as
 * customerinfo and picsave rows with photo folders on disk, and the window is opened for one
 * design kind. The tests then click its radio buttons, search boxes, rows and buttons, and read
 * back the database, the folders, the list model and the prompts ScriptedPrompter recorded. The
 * list is a paged RecordsModel that counts rows off the window thread and reads pages as they come
 * into view, so tests settle before reading it and scroll to the end before comparing whole
 * columns.
 */
#include "data/Transaction.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "orders/DisplayCopyWorker.h"
#include "orders/DisplayCopyWorker.h"
#include "orders/Leases.h"
#include "orders/OpenOrder.h"
#include "ui/records/RecordsWindow.h"
#include "support/Eventually.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"
#include "ui/workspace/PhotoListView.h"
#include "orders/PhotoFilter.h"
#include "orders/PhotoModel.h"
#include "ui/workspace/MainWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Duplicate = QStringLiteral("单号重复,请确认");
const QString ChooseOrder = QStringLiteral("请选择一个单号！");
const QString Changed = QStringLiteral("修改成功！");
const QString Deleted = QStringLiteral("删除成功！");
const QString DeleteQuestion = QStringLiteral("确认删除客户数据？");
const QString DeleteCaption = QStringLiteral("客户数据删除后会一同删除选片数据图片，是否确认删除？");
const QString NoPictures = QStringLiteral("图片数据不存在，请删除该记录后重新导入");
// The same sentence SafeName::refusalText builds, with the customer-name label in front.
const QString UnsafeName =
    QStringLiteral("客户姓名不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！");

// One customerinfo row as add writes it. done goes to seletpic, where 1 puts the order among the
// completed. kind goes to issheji, which must match the window's designKind for the order to be
// listed.
struct Order {
    QString number;
    QString name;
    QVariant phone; // absent for some orders
    QString source; // the folder the photos were imported from
    QString folder; // folder name inside the working folders; empty makes none
    int done = 0;
    int kind = 0;
};

// The path of name under one working subfolder, in native separators, as the rows store their
// folders. The deletion cases pass an empty name to point a column at the subfolder itself.
QString workFolder(const char* sub, const QString& name) {
    return QDir::toNativeSeparators(QDir(QDir(Folders::workRoot()).filePath(QString::fromLatin1(sub))).filePath(name));
}

// The records window over a real main window, opened for one kind of orders.
struct Records {
    TestEnv env;
    ScriptedPrompter prompter;
    MainWindow w;
    std::unique_ptr<RecordsWindow> dlg;

    Records() {
        // As a selection's end leaves them.
        w.compression().setStopped(true);
        w.compression().setDone(false);
        w.show();
    }
    // Waiting on the display copy worker here runs before any member is destroyed. No copy is then
    // being made when the main window and the test folders go away.
    ~Records() {
        dlg.reset();
        w.displayCopyWorker->waitIdle();
    }

    // An order with its photo records; with a folder name, its three folders hold the photos.
    QString add(const Order& o, int photos = 0, int compressed = -1) {
        DbOP& db = env.db();
        const bool folders = !o.folder.isEmpty();
        const QString copy = folders ? workFolder("copypic", o.folder) : QString();
        const QString little = folders ? workFolder("littlepic", o.folder) : QString();
        const QString display = folders ? workFolder("smallpic", o.folder) : QString();
        // The three folder columns hold the working folders derived from o.folder, or empty texts
        // when it is empty. seletpic takes done and issheji takes kind.
        db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, phonenum, cusxingbie, info, picrote, "
                                  "createtime, filename, copypicrote, littlepicrote, relittlepicrote, seletpic, issheji) "
                                  "values (?, ?, ?, '女士', '备注', ?, '2014-1-6 8:0:0', ?, ?, ?, ?, ?, ?)"),
                   {o.number, o.name, o.phone, o.source, o.folder, copy, little, display, o.done, o.kind});
        // The new row's cusinfoID; the photo rows below and the test's later queries refer to it.
        const QString id = QString::number(db.lastInsertId());
        for (const QString& f : {copy, little, display})
            if (!f.isEmpty())
                QDir().mkpath(f);
        for (int i = 0; i < photos; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i);
            db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                                      "picindex, picorder, isselect, isyasuo) values (?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                       {id, name, name, name, name, i, i, compressed < 0 || i < compressed ? 1 : 0});
            if (folders) {
                // Small and copy images exist for every photo, but display copies only where
                // isyasuo is 1. The rows and the disk then agree on which display copies are
                // missing.
                Photos::write(QDir(little).filePath(name), 120, 80, i);
                Photos::write(QDir(copy).filePath(name), 300, 200, i);
                if (compressed < 0 || i < compressed)
                    Photos::write(QDir(display).filePath(name), 300, 200, i);
            }
        }
        return id;
    }

    // pageSize 0: the window's own.
    void open(int kind = 0, int pageSize = 0) {
        // designKind and the page size are set before loadRecords, so the first fill already lists
        // that kind in pages of that size.
        dlg = std::make_unique<RecordsWindow>(w, &w);
        dlg->designKind = kind;
        if (pageSize > 0)
            dlg->records()->setPageSize(pageSize);
        w.ShowWorkspace();
        dlg->loadRecords(&w.mainDb());
        // Set after loading; saves write it as the changing user.
        dlg->userName = QStringLiteral("店员");
        dlg->show();
        settle();
    }
    // The rows are counted off the window thread while the first page shows.
    void settle() { waitUntil([&] { return !dlg->records()->counting(); }, 10000); }
    // The texts of the rows read so far.
    QStringList column(int c) const {
        // Only the rows the model has so far are read. The paging tests therefore scroll to the
        // end before comparing whole columns.
        const QAbstractItemModel& m = *dlg->lvstaff->model();
        QStringList texts;
        for (int row = 0; row < m.rowCount(); ++row)
            texts << m.index(row, c).data().toString();
        return texts;
    }
    // -1 when the number is not among the rows read so far.
    int rowOf(const QString& number) const { return column(RecordsWindow::OrderColumn).indexOf(number); }
    void click(const QString& number) {
        dlg->lvstaff->selectRow(rowOf(number));
        // After selecting, showClickedOrder fills the edit group from the selected row, which the
        // saving and deleting tests need.
        dlg->showClickedOrder();
    }
    // Reads one column of the order's row through the test's own connection, not the window's.
    QString field(const QString& id, const QString& column) {
        const DbRows rows =
            env.db().query(QStringLiteral("select * from customerinfo where cusinfoID = ?"), {id});
        return rows.field(column);
    }
    int count(const QString& table, const QString& id) {
        const DbRows rows = env.db().query(
            QStringLiteral("select count(*) as n from %1 where cusinfoID = ?").arg(table), {id});
        return rows.intField(QStringLiteral("n"));
    }
};

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

} // namespace

// For each design kind, one open and one completed order of both kinds are added. The first fill
// must list only the open order of the window's kind, with the open-orders button checked and the
// number column starting at 1. The sex box holds an empty first item and then the two choices.
TEST(Records, FirstFillListsTheOpenOrdersOfItsKind) {
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        Records s;
        s.add({"1001", "张三", "138", "/导片/a", "a", 0, 0});
        s.add({"1002", "李四", "139", "/导片/b", "b", 1, 0});
        s.add({"3001", "王五", "137", "/导片/c", "c", 0, 1});
        s.add({"3002", "赵六", "136", "/导片/d", "d", 1, 1});
        s.open(kind);
        EXPECT_EQ(s.dlg->windowTitle(), QStringLiteral("已导照片数据管理"));
        QStringList headings;
        for (int c = 0; c < s.dlg->lvstaff->model()->columnCount(); ++c)
            headings << s.dlg->lvstaff->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(headings, (QStringList{"序号", "选片", "客户姓名", "客户电话", "路径", "创建日期", "修改日期",
                                         "最后修改人", "状态", "备注说明", "性别"}));
        EXPECT_TRUE(s.dlg->rb2->isChecked());
        EXPECT_EQ(s.column(RecordsWindow::OrderColumn), QStringList{kind ? "3001" : "1001"});
        EXPECT_EQ(s.column(RecordsWindow::StateColumn), QStringList{"未选"});
        EXPECT_EQ(s.column(RecordsWindow::NumberColumn), QStringList{"1"});
        ASSERT_EQ(s.dlg->cbb_xingbie->count(), 3);
        EXPECT_EQ(s.dlg->cbb_xingbie->itemText(1), QStringLiteral("先生"));
        EXPECT_EQ(s.dlg->cbb_xingbie->itemText(2), QStringLiteral("女士"));
    }
}

// Steps act on the window the step before left, so a radio button and the search boxes combine: a
// name search among open orders, a phone search among completed. The state word in every row
// depends on how the list was last filled. The design set 1003 is never listed, and 1002's missing
// phone does not drop it from the list.
TEST(Records, FiltersAndSearchesUseTheirStatusWords) {
    Records s;
    s.add({"1001", "张三", "13800001111", "/导片/a", "a"});
    s.add({"1002", "李四", QVariant(), "/导片/b", "b"});
    s.add({"2001", "张五", "13900002222", "/导片/c", "c", 1});
    s.add({"1003", "张六", "13900003333", "/导片/d", "d", 0, 1}); // a design set
    s.add({"10_4", "王%", "", "/导片/e", "e"});
    s.add({"A005", "Anna", "", "/导片/f", "f"});
    s.open(0);
    RecordsWindow& d = *s.dlg;

    const struct {
        const char* step;
        std::function<void()> act;
        QStringList numbers;
        QString word;
    } steps[] = {
        {"completed", [&] { d.rb1->click(); }, {"2001"}, "已选片"},
        {"open", [&] { d.rb2->click(); }, {"1001", "1002", "10_4", "A005"}, "未选片"},
        {"name among open", [&] { d.edt_name->setText("张"); }, {"1001"}, "未完成"},
        {"completed again", [&] { d.rb1->click(); }, {"2001"}, "已选片"},
        {"phone among completed", [&] { d.edt_phone->setText("139"); }, {"2001"}, "完成"},
        {"no match", [&] { d.edt_ID->setText("9"); }, {}, ""},
        {"open, boxes emptied", [&] {
             d.rb2->click();
             d.edt_ID->clear();
             d.edt_phone->clear();
             d.edt_name->clear();
         }, {"1001", "1002", "10_4", "A005"}, "未完成"},
        // Letters match in either case, on the server as on the file.
        {"number in small letters", [&] { d.edt_ID->setText("a00"); }, {"A005"}, "未完成"},
        {"name in capitals", [&] {
             d.edt_ID->clear();
             d.edt_name->setText("ANN");
         }, {"A005"}, "未完成"},
        {"underscore is literal", [&] {
             d.edt_name->clear();
             d.edt_ID->setText("_");
         }, {"10_4"}, "未完成"},
        {"percent is literal", [&] {
             d.edt_ID->clear();
             d.edt_name->setText("%");
         }, {"10_4"}, "未完成"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(s.column(RecordsWindow::OrderColumn), step.numbers);
        for (const QString& w : s.column(RecordsWindow::StateColumn))
            EXPECT_EQ(w, step.word);
    }
}

// Clicking 1002 fills every box from its row. Clearing the selection and filling again empties
// them all, forgets oldOrderId and puts the sex box back on its empty item.
TEST(Records, ClickingARowFillsTheEditGroup) {
    Records s;
    s.add({"1001", "张三", "138", "/导片/a", "a"});
    s.add({"1002", "李四", "139", "/导片/一个很长很长很长的导片文件夹名称", "b"});
    s.open();
    s.click("1002");
    RecordsWindow& d = *s.dlg;
    EXPECT_EQ(d.edtid->text(), QStringLiteral("2"));
    EXPECT_EQ(d.edtOd_ID->text(), QStringLiteral("1002"));
    EXPECT_EQ(d.edtname->text(), QStringLiteral("李四"));
    EXPECT_EQ(d.edtphe->text(), QStringLiteral("139"));
    // Longer than the box's typing limit: shown whole.
    EXPECT_EQ(d.edt_rote->text(), QStringLiteral("/导片/一个很长很长很长的导片文件夹名称"));
    EXPECT_EQ(d.edt_state->text(), QStringLiteral("未选"));
    EXPECT_EQ(d.edt_info->text(), QStringLiteral("备注"));
    EXPECT_EQ(d.cbb_xingbie->currentText(), QStringLiteral("女士"));
    // oldOrderId keeps the clicked order's number.
    EXPECT_EQ(d.oldOrderId, QStringLiteral("1002"));
    EXPECT_FALSE(d.edtid->isEnabled());
    EXPECT_FALSE(d.edt_state->isEnabled());

    d.lvstaff->clearSelection();
    d.showClickedOrder();
    for (QLineEdit* e : {d.edtid, d.edtOd_ID, d.edtname, d.edtphe, d.edt_rote, d.edt_state, d.edt_info})
        EXPECT_EQ(e->text(), QString()) << e->objectName();
    EXPECT_EQ(d.oldOrderId, QString());
    EXPECT_EQ(d.cbb_xingbie->currentIndex(), 0);
}

TEST(Records, SavingChangesOnlyTheClickedOrderWithTimeAndUser) {
    Records s;
    // A fixed clock makes the change time predictable; it is stored without leading zeros, as
    // DateText::dateTime writes it.
    Clock::setFixed(QDateTime(QDate(2014, 1, 7), QTime(9, 5, 3)));
    const QString a = s.add({"1001", "张三", "138", "/导片/a", "a"});
    const QString b = s.add({"1002", "李四", "139", "/导片/b", "b"});
    s.open();
    s.click("1001");
    RecordsWindow& d = *s.dlg;
    d.edtOd_ID->setText(QStringLiteral(" 1009 "));
    d.edtname->setText(QStringLiteral("张三丰"));
    d.edtphe->setText(QStringLiteral(" 13700000000 "));
    d.cbb_xingbie->setCurrentIndex(1);
    d.edt_info->setText(QStringLiteral("加'急"));
    // The import folder box now names the other order's folder: that order must stay as it is.
    d.edt_rote->setText(QStringLiteral("/导片/b"));
    // Number and phone are stored trimmed and the quote in the note as typed. The folder box's
    // text goes to this order only, though it names the other order's folder.
    d.btn_OK->click();

    EXPECT_EQ(s.prompter.texts(), QStringList{Changed});
    EXPECT_EQ(s.field(a, "orderid"), QStringLiteral("1009"));
    EXPECT_EQ(s.field(a, "cusname"), QStringLiteral("张三丰"));
    EXPECT_EQ(s.field(a, "phonenum"), QStringLiteral("13700000000"));
    EXPECT_EQ(s.field(a, "cusxingbie"), QStringLiteral("先生"));
    EXPECT_EQ(s.field(a, "info"), QStringLiteral("加'急"));
    EXPECT_EQ(s.field(a, "picrote"), QStringLiteral("/导片/b"));
    EXPECT_EQ(s.field(a, "changetime"), QStringLiteral("2014-1-7 9:5:3"));
    EXPECT_EQ(s.field(a, "changeman"), QStringLiteral("店员"));
    EXPECT_EQ(s.field(b, "cusname"), QStringLiteral("李四"));
    EXPECT_EQ(s.field(b, "orderid"), QStringLiteral("1002"));
    EXPECT_TRUE(s.field(b, "changetime").isEmpty());
    // After the save, oldOrderId is the new number and the list is filled again with the save's
    // state word.
    EXPECT_EQ(d.oldOrderId, QStringLiteral("1009"));
    EXPECT_EQ(s.column(RecordsWindow::OrderColumn), (QStringList{"1009", "1002"}));
    EXPECT_EQ(s.column(RecordsWindow::StateColumn), (QStringList{"未选片", "未选片"}));

    // Saved again under its new number: no duplicate of itself.
    s.prompter.clear();
    // oldOrderId now holds "1009", so saving again is not refused as a duplicate of the order's
    // own number.
    d.btn_OK->click();
    EXPECT_EQ(s.prompter.texts(), QStringList{Changed});
}

TEST(Records, APackageIsShownChangedAndTakenAway) {
    Records s;
    const QString a = s.add({"1001", "张三", "138", "/导片/a", "a"});
    // A package set straight in the row, as a price text without decimals.
    s.env.db().ExecSql(QStringLiteral("update customerinfo set packagephotos = 20, extraprice = '30' where cusinfoID = ?"),
                       {a});
    s.open();
    s.click("1001");
    RecordsWindow& d = *s.dlg;
    EXPECT_EQ(d.edt_package->text(), QStringLiteral("20"));
    EXPECT_EQ(d.edt_extraprice->text(), QStringLiteral("30"));

    // A price that is no amount of money is refused and changes nothing.
    d.edt_extraprice->setText(QStringLiteral("三十"));
    d.edtname->setText(QStringLiteral("张三丰"));
    // The refused price stops the whole save, so the name typed with it is not stored either.
    d.btn_OK->click();
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("超出单价必须是数字，最多两位小数！")});
    EXPECT_EQ(s.field(a, "cusname"), QStringLiteral("张三"));
    EXPECT_EQ(s.field(a, "extraprice"), QStringLiteral("30"));

    d.edt_package->setText(QStringLiteral("25"));
    d.edt_extraprice->setText(QStringLiteral("35.5"));
    s.prompter.clear();
    d.btn_OK->click();
    EXPECT_EQ(s.prompter.texts(), QStringList{Changed});
    EXPECT_EQ(s.field(a, "packagephotos"), QStringLiteral("25"));
    // A price typed as "35.5" is stored with two decimals.
    EXPECT_EQ(s.field(a, "extraprice"), QStringLiteral("35.50"));

    // Both boxes emptied: no package.
    s.click("1001");
    d.edt_package->clear();
    d.edt_extraprice->clear();
    s.prompter.clear();
    d.btn_OK->click();
    EXPECT_EQ(s.prompter.texts(), QStringList{Changed});
    const DbRows rows =
        s.env.db().query(QStringLiteral("select packagephotos from customerinfo where cusinfoID = ?"), {a});
    // Two empty boxes store NULL, not zero, so the order has no package rather than a package of
    // no photos.
    EXPECT_TRUE(rows.isNull(QStringLiteral("packagephotos")));
}

// A number held by any other order, completed or design set, is a duplicate, and " 1002 " counts
// as 1002 once trimmed. An empty number or no clicked row asks for an order. A name with a
// separator, colon, quote, dots or a trailing dot gets the SafeName message. In every case the row
// keeps its number and name, and no change time or user is written.
TEST(Records, RefusedChangesWriteNothing) {
    const struct {
        const char* why;
        bool click;
        QString number;
        QString name;
        QString message;
    } cases[] = {
        {"number of a completed order", true, "2001", "张三", Duplicate},
        {"number of a design set", true, "3001", "张三", Duplicate},
        {"number with blanks", true, " 1002 ", "张三", Duplicate},
        {"empty number", true, "", "张三", ChooseOrder},
        {"no row clicked", false, "1005", "张三", ChooseOrder},
        {"name with a slash", true, "1001", "张/三", UnsafeName},
        {"name with a colon", true, "1005", "张:三", UnsafeName},
        {"name of dots", true, "1005", "..", UnsafeName},
        {"name with a backslash", true, "1005", "张\\三", UnsafeName},
        {"name with quotes", true, "1005", "\"张三\"", UnsafeName},
        {"name with two dots inside", true, "1005", "张..三", UnsafeName},
        {"name ending in a dot", true, "1005", "张三.", UnsafeName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Records s;
        const QString a = s.add({"1001", "张三", "138", "/导片/a", "a"});
        s.add({"1002", "李四", "139", "/导片/b", "b"});
        s.add({"2001", "王五", "137", "/导片/c", "c", 1});
        s.add({"3001", "赵六", "136", "/导片/d", "d", 0, 1});
        s.open();
        if (c.click)
            s.click("1001");
        s.dlg->edtOd_ID->setText(c.number);
        s.dlg->edtname->setText(c.name);
        s.dlg->btn_OK->click();
        EXPECT_EQ(s.prompter.texts(), QStringList{c.message});
        EXPECT_EQ(s.field(a, "orderid"), QStringLiteral("1001"));
        EXPECT_EQ(s.field(a, "cusname"), QStringLiteral("张三"));
        EXPECT_TRUE(s.field(a, "changetime").isEmpty());
        EXPECT_TRUE(s.field(a, "changeman").isEmpty());
    }
}

TEST(Records, DeletingAsksAndCancelKeepsEverything) {
    Records s;
    const QString a = s.add({"1001", "张三", "138", "/导片/a", "张三"}, 2);
    s.open();
    s.click("1001");
    // The scripted answer to the question is no.
    s.prompter.answers = {false};
    s.dlg->btn2->click();
    // One question with its text and caption, then nothing more. Rows, photo records, folders and
    // the list all stay.
    ASSERT_EQ(s.prompter.shown.size(), 1u);
    EXPECT_EQ(s.prompter.shown[0].kind, QStringLiteral("question"));
    EXPECT_EQ(s.prompter.shown[0].text, DeleteQuestion);
    EXPECT_EQ(s.prompter.shown[0].caption, DeleteCaption);
    EXPECT_EQ(s.count("customerinfo", a), 1);
    EXPECT_EQ(s.count("picsave", a), 2);
    for (const char* sub : {"copypic", "littlepic", "smallpic"})
        EXPECT_TRUE(exists(workFolder(sub, "张三"))) << sub;
    EXPECT_EQ(s.column(RecordsWindow::OrderColumn), QStringList{"1001"});
}

TEST(Records, WhileTheDeleteQuestionIsUpNoOtherCounterOpensTheOrder) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "deleted" : "kept");
        Records s;
        const QString a = s.add({"1001", "张三", "138", "/导片/a", "张三"}, 2);
        s.open();
        s.click("1001");
        bool openedElsewhere = true;
        // Runs while the question is up. It tries to open the order from a second connection under
        // another counter name, then clears the name again.
        s.prompter.whileAsking = [&](const QString&) {
            Leases::setCounterName(QStringLiteral("柜台二"));
            DbOP second;
            OpenOrder other;
            openedElsewhere = other.open(second, a);
            Leases::setCounterName(QString());
        };
        s.prompter.answers = {confirm};
        s.dlg->btn2->click();
        // The delete takes the order's lease before asking, so the other counter cannot open the
        // order whichever answer follows.
        EXPECT_FALSE(openedElsewhere);
        EXPECT_EQ(s.count("customerinfo", a), confirm ? 0 : 1);
        // Deleted with the rows, or given up when the answer was no.
        EXPECT_EQ(s.count("orderlease", a), 0);
    }
}

// Two orders share an import folder. Deleting one removes only the folders named by its own folder
// name and its rows, and leaves the other order's rows, folders and files.
TEST(Records, DeletingRemovesTheOrderAndItsFoldersOnly) {
    Records s;
    // Both orders came from the same import folder.
    const QString a = s.add({"1001", "张三", "138", "/导片/共用", "张三"}, 3);
    const QString b = s.add({"1002", "李四", "139", "/导片/共用", "李四"}, 2);
    // 张三's order was imported last: its display copies are being made.
    s.w.order().open(s.env.db(), a);
    s.open();
    s.click("1001");
    // A changed folder box has no effect on what deleting removes.
    s.dlg->edt_rote->setText(QStringLiteral("/导片/别的"));
    s.prompter.answers = {true};
    s.dlg->btn2->click();

    EXPECT_EQ(s.prompter.texts(), (QStringList{DeleteQuestion, Deleted}));
    EXPECT_EQ(s.count("customerinfo", a), 0);
    EXPECT_EQ(s.count("picsave", a), 0);
    EXPECT_EQ(s.count("customerinfo", b), 1);
    EXPECT_EQ(s.count("picsave", b), 2);
    for (const char* sub : {"copypic", "littlepic", "smallpic"}) {
        EXPECT_FALSE(exists(workFolder(sub, "张三"))) << sub;
        EXPECT_TRUE(exists(workFolder(sub, "李四"))) << sub;
    }
    EXPECT_TRUE(exists(QDir(workFolder("littlepic", "李四")).filePath("p1.jpg")));
    EXPECT_EQ(s.column(RecordsWindow::OrderColumn), QStringList{"1002"});
    EXPECT_EQ(s.column(RecordsWindow::StateColumn), QStringList{"未选片"});
    // The list is filled again and the edit group emptied.
    EXPECT_EQ(s.dlg->edtOd_ID->text(), QString());
    // The deleted order is not the open one any more.
    EXPECT_FALSE(s.w.order().isOpen());
}

// In each case the deleted row's folder columns lead somewhere that is not the order's own:
// nothing at all, the other order's folders, or a subfolder holding every order's folder. Rows
// still go, while 李四's photos must survive.
TEST(Records, DeletingKeepsFoldersItCannotCallItsOwn) {
    const struct {
        const char* why;
        Order order;
        QStringList columns; // copypicrote, littlepicrote, relittlepicrote written over the order's
    } cases[] = {
        // Without a folder name nothing is derived, whatever the row's columns say.
        {"empty folder name", {"1001", "张三", "138", "/导片/a", ""},
         {workFolder("copypic", ""), workFolder("littlepic", "李四"), workFolder("smallpic", "李四")}},
        {"another order's folders", {"1001", "张三", "138", "/导片/a", "李四"}, {}},
        {"a folder holding another order's", {"1001", "张三", "138", "/导片/a", "张三"},
         {workFolder("copypic", "张三"), workFolder("littlepic", ""), workFolder("smallpic", "张三")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Records s;
        // A file from before unique folder names may hold two orders of one folder name.
        ASSERT_EQ(s.env.db().ExecSql(QStringLiteral("drop index customerinfo_filename_unique")), 1);
        const QString b = s.add({"1002", "李四", "139", "/导片/b", "李四"}, 2);
        const QString a = s.add(c.order, 1);
        if (!c.columns.isEmpty())
            s.env.db().ExecSql(QStringLiteral("update customerinfo set copypicrote = ?, littlepicrote = ?, "
                                              "relittlepicrote = ? where cusinfoID = ?"),
                               {c.columns[0], c.columns[1], c.columns[2], a});
        s.open();
        s.click("1001");
        s.prompter.answers = {true};
        s.dlg->btn2->click();
        EXPECT_EQ(s.prompter.texts(), (QStringList{DeleteQuestion, Deleted}));
        EXPECT_EQ(s.count("customerinfo", a), 0);
        EXPECT_EQ(s.count("picsave", a), 0);
        EXPECT_EQ(s.count("customerinfo", b), 1);
        for (const char* sub : {"copypic", "littlepic", "smallpic"})
            EXPECT_TRUE(exists(QDir(workFolder(sub, "李四")).filePath("p1.jpg"))) << sub;
    }
}

// A link inside the copy folder is removed without touching its target. If the copy folder is
// itself a link, it is left in place and named in the final message while the other two folders
// go. Either way the outside picture stays, alone and at its size.
TEST(Records, DeletingRemovesLinksButNeverWhatTheyPointTo) {
    const struct {
        const char* why;
        bool folderIsLink; // the order's copy folder itself, else a link inside it
    } cases[] = {{"link inside", false}, {"folder is a link", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Records s;
        const QString a = s.add({"1001", "张三", "138", "/导片/a", "张三"}, 2);
        const QString outside = QDir(s.env.root()).filePath(QStringLiteral("外面"));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(Photos::write(QDir(outside).filePath("p0.jpg"), 30, 20));
        const QString copy = workFolder("copypic", "张三");
        if (c.folderIsLink) {
            ASSERT_TRUE(QDir(copy).removeRecursively());
        }
        ASSERT_TRUE(QFile::link(outside, c.folderIsLink ? copy : QDir(copy).filePath("链接")));
        s.open();
        s.click("1001");
        s.prompter.answers = {true};
        s.dlg->btn2->click();
        // A folder that leads outside is refused and named.
        EXPECT_EQ(s.prompter.texts(),
                  (QStringList{DeleteQuestion,
                               c.folderIsLink ? QStringLiteral("客户数据已删除，但以下文件夹未能删除，请手工删除：\n") + copy
                                              : Deleted}));
        EXPECT_EQ(s.count("customerinfo", a), 0);
        EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"p0.jpg"});
        EXPECT_EQ(Photos::sizeOf(QDir(outside).filePath("p0.jpg")), QSize(30, 20));
        EXPECT_FALSE(exists(workFolder("littlepic", "张三")));
        EXPECT_FALSE(exists(workFolder("smallpic", "张三")));
        EXPECT_EQ(QFileInfo(copy).isSymLink(), c.folderIsLink);
    }
}

TEST(Records, ARefusedDeleteKeepsTheRowsAndTheFolders) {
    Records s;
    const QString a = s.add({"1001", "张三", "138", "/导片/a", "张三"}, 2);
    // Makes the commit fail once picsave rows are deleted. Rows, folders and the list must all
    // stay, so folders are not removed when the rows could not be deleted.
    ASSERT_TRUE(refuseCommitsAfterDeleteFrom(s.w.mainDb(), QStringLiteral("picsave")));
    s.open();
    s.click("1001");
    s.prompter.answers = {true};
    s.dlg->btn2->click();
    EXPECT_EQ(s.prompter.texts(), (QStringList{DeleteQuestion, QStringLiteral("执行SQL语句错误!")}));
    EXPECT_EQ(s.prompter.shown.back().caption, QStringLiteral("警告!"));
    EXPECT_EQ(s.count("customerinfo", a), 1);
    EXPECT_EQ(s.count("picsave", a), 2);
    for (const char* sub : {"copypic", "littlepic", "smallpic"})
        EXPECT_TRUE(exists(QDir(workFolder(sub, "张三")).filePath("p1.jpg"))) << sub;
    EXPECT_EQ(s.column(RecordsWindow::OrderColumn), QStringList{"1001"});
}

// Deleting 60 photos reports progress on the main window's progress bar. Every value is recorded:
// more than ten of them, never decreasing, ending at 100, with the bar hidden afterwards.
TEST(Records, DeletingManyPhotosShowsHowFarItIs) {
    Records s;
    s.add({"1001", "张三", "138", "/导片/a", "张三"}, 60);
    s.open();
    s.click("1001");
    std::vector<int> shown;
    QObject::connect(s.w.sprgrsbr1, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
    s.prompter.answers = {true};
    s.dlg->btn2->click();
    EXPECT_EQ(s.prompter.texts(), (QStringList{DeleteQuestion, Deleted}));
    ASSERT_GT(shown.size(), 10u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(s.w.sprgrsbr1->isHidden());
    EXPECT_FALSE(exists(workFolder("copypic", "张三")));
}

// An order with 4 photos is reopened from the list. compressed is how many display copies exist,
// measured says whether picmeasure rows exist, and runs is how many worker runs must follow. With
// every copy made and measured, the worker has nothing to do and compression is done at once.
TEST(Records, ReopeningAnOrderFillsTheWorkspaceAndStartsTheCountdown) {
    const struct {
        const char* why;
        int compressed;
        bool measured;
        bool done;
        int runs;
    } cases[] = {
        {"every display copy made and measured", 4, true, true, 0},
        // The run measures them (the copies here are no pictures: they have no measures to give).
        {"every display copy made, none measured", 4, false, false, 1},
        {"two display copies missing", 2, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Records s;
        s.add({"1001", "张三", "138", "/导片/a", "a"}, 1);
        const QString id = s.add({"1002", "李四", "139", "/导片/b", "李四"}, 4, c.compressed);
        if (c.measured)
            s.env.db().ExecSql(QStringLiteral("insert into picmeasure (picID, cusinfoID, sharpness, highlights, "
                                              "shadows, brightness, topluma, hash, takenms) select ID, cusinfoID, "
                                              "3000, 0, 0, 120, 240, ID, ID * 60000 from picsave where cusinfoID = ?"),
                               {id});
        s.open();
        s.dlg->lvstaff->selectRow(s.rowOf("1002"));
        // Reopening must close the window as accepted, with no prompt. The main window then holds
        // the order and its folders, shows it in icons with the countdown timer running, and lists
        // its 4 photos.
        s.dlg->openOrder();

        EXPECT_TRUE(s.prompter.texts().isEmpty()) << s.prompter.texts().join(' ').toStdString();
        EXPECT_FALSE(s.dlg->isVisible());
        EXPECT_EQ(s.dlg->result(), QDialog::Accepted);
        EXPECT_EQ(s.w.order().id(), id);
        EXPECT_EQ(s.w.order().littleFolder(), workFolder("littlepic", "李四"));
        EXPECT_EQ(s.w.order().copyFolder(), workFolder("copypic", "李四"));
        EXPECT_TRUE(s.w.workspace().orderLoaded());
        EXPECT_TRUE(s.w.workspace().orderShown());
        EXPECT_TRUE(s.w.workspace().iconMode());
        EXPECT_FALSE(s.w.workspace().idle());
        EXPECT_TRUE(s.w.tmr1->isActive());
        EXPECT_TRUE(s.w.lv1->isVisible());
        EXPECT_EQ(s.w.lv1->count(), 4);
        // Reopening sets the row's littlepic column to 1; the later-page test checks it stays 0
        // for orders not reopened.
        EXPECT_EQ(s.field(id, "littlepic"), QStringLiteral("1"));
        // With copies missing the worker may be done already: the run that makes the last one says so.
        if (c.done) {
            EXPECT_TRUE(s.w.compression().done());
        }

        // The main window's one worker makes the missing display copies.
        s.w.displayCopyWorker->waitIdle();
        // Whatever was missing, no photo of the order is left with isyasuo 0 once the worker is
        // idle.
        EXPECT_EQ(s.w.displayCopyWorker->runsDone(), c.runs);
        EXPECT_TRUE(s.w.compression().done());
        const DbRows rows = s.env.db().query(
            QStringLiteral("select count(*) as n from picsave where cusinfoID = ? and isyasuo = 0"), {id});
        EXPECT_EQ(rows.intField(QStringLiteral("n")), 0);
    }
}

TEST(Records, ReopeningAnOrderWithoutSmallCopiesSaysSo) {
    Records s;
    const QString id = s.add({"1001", "张三", "138", "/导片/a", "张三"}, 2);
    QDir(workFolder("littlepic", "张三")).removeRecursively();
    s.open();
    // The pool still shows an earlier order.
    s.w.photos->load(s.env.db(), id, QString());
    s.w.poolView->showPool(true);
    ASSERT_EQ(s.w.lv1->count(), 2);
    s.w.tmr1->start();
    s.dlg->lvstaff->selectRow(0);
    s.dlg->openOrder();

    // Without the small-copy folder the order is refused with a prompt, the window stays open, and
    // the workspace is left idle with no order.
    EXPECT_EQ(s.prompter.texts(), QStringList{NoPictures});
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_EQ(s.w.lv1->count(), 0);
    EXPECT_FALSE(s.w.tmr1->isActive());
    EXPECT_FALSE(s.w.workspace().orderLoaded());
    EXPECT_TRUE(s.w.workspace().idle());
    EXPECT_FALSE(s.w.order().isOpen());
    EXPECT_EQ(s.field(id, "littlepic"), QString("0"));
}

TEST(Records, FolderChooserFillsOrEmptiesTheImportFolder) {
    const QString chosen = QStringLiteral("/导片/一个相当长的文件夹名称/张三");
    const struct {
        std::deque<QString> folders;
        QString shown;
    } cases[] = {
        {{chosen}, QDir::toNativeSeparators(chosen)},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        Records s;
        s.add({"1001", "张三", "138", "/导片/a", "a"});
        s.open();
        s.click("1001");
        // An empty queue gives no folder, as a cancelled chooser does, and the box is emptied.
        s.prompter.folders = c.folders;
        s.dlg->btn_rot->click();
        ASSERT_EQ(s.prompter.shown.size(), 1u);
        EXPECT_EQ(s.prompter.shown[0].kind, QStringLiteral("folder"));
        EXPECT_EQ(s.prompter.shown[0].text, QStringLiteral("请选择一个文件夹:"));
        EXPECT_EQ(s.dlg->edt_rote->text(), c.shown);
    }
}

// Another program holds the database's write lock: saving or deleting says it once within
// seconds, with no success, and the order, its photo records and its folders stay.
TEST(Records, ALockedDatabaseFailsSavingAndDeletingOnceAndKeepsTheOrder) {
    const struct {
        const char* what;
        bool remove;
        QStringList texts;
    } cases[] = {
        {"save", false, {QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。")}},
        // The order's lease is taken before the question: the lock fails that first.
        {"delete", true, {QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Records s;
        const QString a = s.add({"1001", "张三", "138", "/导片/a", "张三"}, 2);
        s.open();
        s.click("1001");
        s.dlg->edtname->setText(QStringLiteral("张三丰"));
        // Takes the database's write lock from outside the window's connection; held() confirms
        // the lock was taken.
        WriteLock lock;
        ASSERT_TRUE(lock.held());
        s.prompter.answers = {true};
        // The click is timed: under 15 seconds shows the wait for the lock is bounded and then
        // given up with one warning.
        const qint64 ms = millisecondsOf([&] { (c.remove ? s.dlg->btn2 : s.dlg->btn_OK)->click(); });
        EXPECT_LT(ms, 15000);
        EXPECT_EQ(s.prompter.texts(), c.texts);
        EXPECT_EQ(s.prompter.shown.back().caption, QStringLiteral("警告!"));
        // Released before the checks below query the database.
        lock.release();
        EXPECT_EQ(s.field(a, "cusname"), QStringLiteral("张三"));
        EXPECT_EQ(s.count("picsave", a), 2);
        for (const char* sub : {"copypic", "littlepic", "smallpic"})
            EXPECT_TRUE(exists(workFolder(sub, "张三"))) << sub;
        EXPECT_EQ(s.column(RecordsWindow::OrderColumn), QStringList{"1001"});
    }
}

namespace {

// Scrolls the list to the end, as a user dragging the scroll bar there: one move reaches the last
// order, which is read.
void scrollToEnd(Records& s) {
    s.settle();
    s.dlg->lvstaff->scrollToBottom();
    QCoreApplication::processEvents();
    // After one scroll nothing is left to fetch, and the last row's id has been read. rows == 0
    // lets an empty list pass.
    ASSERT_FALSE(s.dlg->records()->canFetchMore(QModelIndex()));
    const int rows = s.dlg->records()->rowCount();
    ASSERT_TRUE(rows == 0 || !s.dlg->records()->idAt(rows - 1).isEmpty());
}

// The pages that hold the rows the list shows now: only those are read before it is scrolled.
int pagesShown(Records& s, int page) {
    const QTableView* v = s.dlg->lvstaff;
    // rowAt at the viewport's last pixel gives the last visible row, or -1 when the rows end above
    // it, and then the last row counts. With pages of 3 and row 7 last visible, rows 0 to 7 span 7
    // / 3 + 1 = 3 pages.
    int last = v->rowAt(v->viewport()->height() - 1);
    if (last < 0)
        last = s.dlg->records()->rowCount() - 1;
    return last / page + 1;
}

// "1" to "n", the number column expected for n rows.
QStringList numbered(int n) {
    QStringList numbers;
    for (int i = 1; i <= n; ++i)
        numbers << QString::number(i);
    return numbers;
}

} // namespace

// A long list is counted at once and read a page at a time; read to the end it holds every order of
// the list once, in the order the whole list had.
TEST(Records, ListsAreReadInPagesAndScrolledToTheEndHoldEveryOrderOnce) {
    // 40 orders: every third is completed, names of i % 4 == 1 start with 张, and every fifth has
    // phone 139. A design set is added after each, and every seventh order is deleted, so ids have
    // gaps. Pages hold 3 rows, so each list spans several pages.
    Records s;
    QStringList open, completed, openZhang, completedPhone;
    for (int i = 1; i <= 40; ++i) {
        const QString number = QString::number(5000 + i);
        const bool done = i % 3 == 0;
        const bool zhang = i % 4 == 1;
        const QString phone = i % 5 == 0 ? "139" : "138";
        const QString id = s.add({number, zhang ? "张" + number : "李" + number, phone, "/导片/x", number, done ? 1 : 0});
        // Design sets share names, phones and states with the orders, so only the kind filter
        // keeps them out.
        s.add({"D" + number, "张" + number, phone, "/导片/y", "D" + number, done ? 1 : 0, 1}); // a design set between
        // Some orders deleted: the ids have gaps.
        if (i % 7 == 0) {
            s.env.db().ExecSql(QStringLiteral("delete from customerinfo where cusinfoID = ?"), {id});
            continue;
        }
        (done ? completed : open) << number;
        if (!done && zhang)
            openZhang << number;
        if (done && phone == "139")
            completedPhone << number;
    }
    // Orders 5001, 5005, 5013, 5017, 5025, 5029 and 5037 are the open 张 orders, 7 of them, so the
    // name search covers three pages.
    ASSERT_GT(openZhang.size(), 6);
    const int page = 3;
    s.open(0, page);
    RecordsWindow& d = *s.dlg;
    const struct {
        const char* step;
        std::function<void()> act;
        QStringList numbers;
        QString word;
    } steps[] = {
        {"first fill", [] {}, open, "未选"},
        {"completed", [&] { d.rb1->click(); }, completed, "已选片"},
        {"open", [&] { d.rb2->click(); }, open, "未选片"},
        {"name among open", [&] { d.edt_name->setText("张"); }, openZhang, "未完成"},
        {"phone among completed", [&] {
             d.edt_name->clear();
             d.rb1->click();
             d.edt_phone->setText("139");
         }, completedPhone, "完成"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        s.settle();
        // The list has its whole length once counted, and only the pages of the rows shown are read.
        EXPECT_EQ(s.dlg->records()->rowCount(), step.numbers.size());
        EXPECT_LE(s.dlg->records()->pagesKept(), pagesShown(s, page));
        // Reads the last row of the first page, which is already shown, so the page bound holds
        // again after it. completedPhone holds only 5015 and 5030, so value(2) is empty and text()
        // of a row past the end must be empty too.
        EXPECT_EQ(s.dlg->records()->text(page - 1, RecordsWindow::OrderColumn), step.numbers.value(page - 1));
        EXPECT_LE(s.dlg->records()->pagesKept(), pagesShown(s, page));
        scrollToEnd(s);
        EXPECT_EQ(s.column(RecordsWindow::OrderColumn), step.numbers);
        EXPECT_EQ(s.column(RecordsWindow::NumberColumn), numbered(static_cast<int>(step.numbers.size())));
        EXPECT_EQ(s.column(RecordsWindow::StateColumn), QStringList(step.numbers.size(), step.word));
    }
    EXPECT_TRUE(s.prompter.texts().isEmpty());
}

// Saving, deleting and reopening a row that a later page brought act on that row's order.
TEST(Records, ActionsOnARowOfALaterPageActOnThatOrder) {
    const struct {
        const char* what;
        std::function<void(Records&)> act;
        QStringList texts;
    } cases[] = {
        {"save", [](Records& s) {
             s.click("1008");
             s.dlg->edtname->setText(QStringLiteral("新名"));
             s.dlg->btn_OK->click();
         }, {Changed}},
        {"delete", [](Records& s) {
             s.click("1008");
             s.prompter.answers = {true};
             s.dlg->btn2->click();
         }, {DeleteQuestion, Deleted}},
        {"reopen", [](Records& s) {
             s.dlg->lvstaff->selectRow(s.rowOf("1008"));
             s.dlg->openOrder();
         }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Records s;
        QStringList ids;
        for (int i = 1; i <= 9; ++i)
            ids << s.add({QString::number(1000 + i), QStringLiteral("客户%1").arg(i), "138", "/导片/a",
                          QStringLiteral("客户%1").arg(i)}, 1);
        // ids[7] is the ninth order's neighbour, numbered 1008, at row 7.
        const QString target = ids[7];
        s.open(0, 2);
        ASSERT_LE(s.dlg->records()->pagesKept(), pagesShown(s, 2));
        scrollToEnd(s);
        ASSERT_EQ(s.rowOf("1008"), 7);
        c.act(s);
        EXPECT_EQ(s.prompter.texts(), c.texts);
        const QString what = QString::fromLatin1(c.what);
        for (const QString& id : ids) {
            const bool isTarget = id == target;
            EXPECT_EQ(s.count("customerinfo", id), isTarget && what == "delete" ? 0 : 1) << id;
            EXPECT_EQ(s.field(id, "cusname") == QStringLiteral("新名"), isTarget && what == "save") << id;
            if (!(isTarget && what == "delete")) {
                EXPECT_EQ(s.field(id, "littlepic"), QString::number(isTarget && what == "reopen" ? 1 : 0)) << id;
            }
        }
        if (what == "reopen") {
            EXPECT_EQ(s.w.order().id(), target);
        } else {
            // The list is read again from its first page.
            scrollToEnd(s);
            QStringList numbers;
            for (int i = 1; i <= 9; ++i)
                if (i != 8 || what != "delete")
                    numbers << QString::number(1000 + i);
            EXPECT_EQ(s.column(RecordsWindow::OrderColumn), numbers);
        }
    }
}

// A list of 3,000 orders (fifteen pages, 337 presses of Ctrl+End before): it has every row from
// the start, Ctrl+End selects the last order in one press with its details in the boxes, the arrow
// keys move the details along, and only the pages looked at are read.
TEST(Records, CtrlEndReachesTheLastOrderAtOnceAndTheDetailsFollowTheSelection) {
    Records s;
    const int n = 3000;
    {
        DbOP& db = s.env.db();
        // 3000 rows inserted in one transaction and committed once.
        Transaction t(db);
        ASSERT_TRUE(t.began());
        for (int i = 1; i <= n; ++i)
            db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, phonenum, picrote, seletpic, "
                                      "issheji) values (?, ?, ?, ?, 0, 0)"),
                       {QString::number(100000 + i), QStringLiteral("客户%1").arg(i),
                        QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("/导片/%1").arg(i)});
        ASSERT_TRUE(t.commit());
    }
    s.open();
    RecordsModel& m = *s.dlg->records();
    // The whole count is known right after opening, before any scrolling, while at most the first
    // page has been read.
    EXPECT_EQ(m.rowCount(), n);
    QCoreApplication::processEvents();
    EXPECT_LE(m.pagesKept(), 1);

    s.dlg->lvstaff->setFocus();
    s.dlg->lvstaff->selectRow(0);
    EXPECT_EQ(s.dlg->edtOd_ID->text(), QStringLiteral("100001"));
    QTest::keyClick(s.dlg->lvstaff, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // One Ctrl+End reaches the last row. The selection, the clicked id and every box follow it;
    // the last row has edtid n.
    EXPECT_EQ(s.dlg->lvstaff->currentIndex().row(), n - 1);
    EXPECT_EQ(s.dlg->selectedCusinfoId(), m.idAt(n - 1));
    EXPECT_EQ(s.dlg->edtOd_ID->text(), QString::number(100000 + n));
    EXPECT_EQ(s.dlg->edtname->text(), QStringLiteral("客户%1").arg(n));
    EXPECT_EQ(s.dlg->edtid->text(), QString::number(n));
    EXPECT_EQ(s.dlg->clickedCusinfoId, m.idAt(n - 1));
    // The first page and the last: nothing between was read.
    EXPECT_LE(m.pagesKept(), 3);

    QTest::keyClick(s.dlg->lvstaff, Qt::Key_Up);
    EXPECT_EQ(s.dlg->edtOd_ID->text(), QString::number(100000 + n - 1));
    QTest::keyClick(s.dlg->lvstaff, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(s.dlg->edtOd_ID->text(), QStringLiteral("100001"));
    QTest::keyClick(s.dlg->lvstaff, Qt::Key_Down);
    EXPECT_EQ(s.dlg->edtname->text(), QStringLiteral("客户2"));

    // A row in the middle, chosen by the program: its page is read, the details follow.
    const int middle = 1234;
    // Row 1234 holds order 101235, since rows start at 0 and numbers at 100001.
    s.dlg->lvstaff->selectRow(middle);
    EXPECT_EQ(s.dlg->edtOd_ID->text(), QString::number(100000 + middle + 1));
    // rowOf maps an id back to its row and must give the row the id came from.
    EXPECT_EQ(m.rowOf(m.idAt(middle)), middle);

    // Every order once, in order, whichever way the pages were read.
    QStringList numbers;
    for (int row = 0; row < n; ++row)
        numbers << m.text(row, RecordsWindow::OrderColumn);
    QStringList expected;
    for (int i = 1; i <= n; ++i)
        expected << QString::number(100000 + i);
    EXPECT_EQ(numbers, expected);
    // Reading every row goes through every page, yet at most MaxPages stay kept, so earlier pages
    // are dropped as later ones are read.
    EXPECT_LE(m.pagesKept(), RecordsModel::MaxPages);
}
