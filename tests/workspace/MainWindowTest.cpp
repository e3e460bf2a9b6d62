/*
 * Drives a shown MainWindow against a test database and a scripted prompter. It covers the command
 * bar and its guards, the selection countdown on a hand-set monotonic clock, and the function keys
 * that refill or reorder the two photo lists. It also covers ending a selection, the settings and
 * password windows, and closing. A helper opens an order as an import does: it writes the order,
 * photo and measure rows, then opens, shows, times and loads them in that order. A window subclass
 * records the list fills the keys ask for instead of filling, so tests compare call sequences, and
 * messages are read from the prompter.
 */
#include "platform/Clock.h"
#include "orders/Accounts.h"
#include "platform/Folders.h"
#include "orders/SettingsRow.h"
#include "ui/signin/PasswordDialog.h"
#include "ui/settings/SettingsWindow.h"
#include "orders/DisplayCopyWorker.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "orders/PhotoFilter.h"
#include "ui/workspace/PhotoListView.h"
#include "orders/PhotoModel.h"
#include "ui/workspace/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Records the list fills the function keys ask for.
class RecordingMainDlg : public MainWindow {
public:
    // Names of the fill calls in the order the window made them; tests clear it before the key
    // presses they check.
    QStringList calls;
    void FillLeftIcons(bool picked) override { calls << (picked ? "LeftIcons(picked)" : "LeftIcons(unpicked)"); }
    void FillRightIcons() override { calls << "RightIcons"; }
    void RefillLeftThumbs() override { calls << "LeftThumbs"; }
    void FillLeftUnpickedThumbs() override { calls << "LeftUnpickedThumbs"; }
    void FillRightThumbs() override { calls << "RightThumbs"; }
    void ShufflePhotos() override { calls << "Shuffle"; }
    void RestoreImportOrder() override { calls << "Restore"; }
};

// Members are built in declaration order, so the environment and prompter exist before the window
// is constructed, and the window is destroyed before them.
struct Workspace {
    TestEnv env;
    ScriptedPrompter prompter;
    RecordingMainDlg w;
    QString orderId;

    Workspace() {
        // Shown so the lists can take focus and receive key presses.
        w.show();
    }
    // An order of n photos, opened in the workspace like an import does.
    void openOrder(int photos, int withoutDisplayCopy = 0) {
        DbOP& db = env.db();
        db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, littlepicrote, littlepic) "
                                  "values (?, ?, ?, 1)"),
                   {QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("/w/littlepic/张三")});
        orderId = QString::number(db.lastInsertId());
        // The first withoutDisplayCopy photos get isyasuo 0; the rest get 1, and the next
        // statement gives only those a measure row, with takenms of ID times 60000, one minute
        // apart.
        for (int i = 0; i < photos; ++i)
            db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, isyasuo) values (?, ?, ?, ?)"),
                       {orderId, QStringLiteral("%1.jpg").arg(i), QStringLiteral("%1.jpg").arg(i),
                        i < withoutDisplayCopy ? 0 : 1});
        // The photos with a display copy were measured too.
        db.ExecSql(QStringLiteral("insert into picmeasure (picID, cusinfoID, sharpness, highlights, shadows, "
                                  "brightness, topluma, hash, takenms) select ID, cusinfoID, 3000, 0, 0, 120, 240, "
                                  "ID, ID * 60000 from picsave where cusinfoID = ? and isyasuo = 1"),
                   {orderId});
        // Same order of steps as an import: open the order, show the workspace, start the
        // countdown, mark the order open, then load the photos and show the pool.
        ASSERT_TRUE(w.order().open(db, orderId));
        w.ShowWorkspace();
        ASSERT_TRUE(w.StartCountdown());
        w.workspace().openOrder();
        w.photos->load(db, orderId, w.order().littleFolder());
        w.poolView->showPool(true);
    }
    // Reads the order's littlepic column, which the F5 test expects to flip between 1 and 0 as the
    // display mode changes.
    QString littlepic() {
        const DbRows rows = env.db().query(
            QStringLiteral("select littlepic from customerinfo where cusinfoID = ?"), {orderId});
        return rows.field(QStringLiteral("littlepic"));
    }
};

} // namespace

// A new window lists the command bar captions in this order, and shows no lists, no category box,
// no running countdown and no second clock label.
TEST(MainWindow, StartsEmptyWithItsCommandBar) {
    Workspace s;
    EXPECT_EQ(s.w.windowTitle(), QStringLiteral("澄枫影楼选片伴侣"));
    QStringList captions;
    for (QPushButton* b : s.w.rzgrpbr_btn->findChildren<QPushButton*>())
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{"导入照片", "已导照片", "选片报告", "快速分片", "结束", "已导设计", "导出设计",
                                     "放大设置", "客户资料", "选片修片设置", "系统设置", "密码修改", "平板选片", "对比照片",
                                     "隐藏的照片", "顾客模式", "退出顾客模式"}));
    EXPECT_TRUE(s.w.btn_leaveCustomer->isHidden());
    EXPECT_TRUE(s.w.workspace().idle());
    EXPECT_FALSE(s.w.workspace().orderLoaded());
    for (QWidget* c : {static_cast<QWidget*>(s.w.lv1), static_cast<QWidget*>(s.w.lv2),
                       static_cast<QWidget*>(s.w.cbb_fenlei), static_cast<QWidget*>(s.w.rzmrqsts2)})
        EXPECT_TRUE(c->isHidden()) << c->objectName();
    EXPECT_FALSE(s.w.tmr1->isActive());
    EXPECT_EQ(s.w.rzmrqsts2->text(), QStringLiteral("放大类型："));
    // Construction normalised the folders.
    EXPECT_EQ(SettingsRow::load(s.env.db())->copyrote, Folders::shown(Folders::workRoot()));
}

TEST(MainWindow, CategoryBoxOffersAnEmptyEntryThenEveryCategory) {
    TestEnv env;
    ScriptedPrompter prompter;
    for (const QString& n : {QStringLiteral("相册"), QStringLiteral("放大'12寸")})
        env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {n});
    // Built after the inserts, because the box is filled at construction: index 0 is blank, then
    // the categories in insert order.
    MainWindow w;
    ASSERT_EQ(w.cbb_fenlei->count(), 3);
    EXPECT_EQ(w.cbb_fenlei->itemText(0), QString());
    EXPECT_EQ(w.cbb_fenlei->itemText(1), QStringLiteral("相册"));
    EXPECT_EQ(w.cbb_fenlei->itemText(2), QStringLiteral("放大'12寸"));
}

TEST(MainWindow, GuardsRefuseWithTheirMessages) {
    struct Case {
        // Pointer to a button member, applied with .* to the workspace's window.
        QPushButton* MainWindow::*button;
        // True for buttons that refuse while no order is open; the others refuse only while one
        // is.
        bool refusedWhenIdle;
        const char* text;
    };
    const Case cases[] = {
        {&MainWindow::btn_daorupic, false, "请先结束选片，再导片！"},
        {&MainWindow::btn_yidaopic, false, "目前正在选取照片，请先结束该选片！"},
        {&MainWindow::btnkanban, false, "请先结束目前浏览的设计版！"},
        {&MainWindow::btn_xuanpian, true, "当前无客户数据"},
        {&MainWindow::btn_fenpian, true, "没有要分片的项目，请选择一组要分片的客户"},
        {&MainWindow::btn_daochu, true, "没有要导出的项目，请选择一组要看设计的客户"},
        {&MainWindow::btn_memman_show, true, "还未导入照片！"},
    };
    // Windows the allowed buttons open are closed again at once.
    QTimer closer;
    // A modal dialog's exec runs its own event loop, and this timer still fires inside it and
    // closes the dialog, so click() can return.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    closer.start(10);
    Workspace s;
    for (const Case& c : cases) {
        s.prompter.clear();
        (s.w.*c.button)->click();
        if (c.refusedWhenIdle)
            EXPECT_EQ(s.prompter.texts(), QStringList{QString::fromUtf8(c.text)});
        else
            EXPECT_TRUE(s.prompter.shown.empty()) << c.text;
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    }
    // With an order open the roles swap: the first three buttons refuse with their text and an
    // empty caption, and the rest show nothing.
    s.openOrder(3);
    for (const Case& c : cases) {
        s.prompter.clear();
        (s.w.*c.button)->click();
        if (!c.refusedWhenIdle) {
            ASSERT_EQ(s.prompter.shown.size(), 1u) << c.text;
            EXPECT_EQ(s.prompter.shown[0].text, QString::fromUtf8(c.text));
            EXPECT_EQ(s.prompter.shown[0].caption, QString());
        } else {
            EXPECT_TRUE(s.prompter.shown.empty()) << c.text;
        }
    }
    // None of the clicks ended the selection.
    EXPECT_FALSE(s.w.workspace().idle());
}

TEST(MainWindow, CountdownShowsTheReminderAndStartsAgain) {
    Workspace s;
    qint64 now = 1'000'000;
    // Monotonic time is set by hand, so each tick sees exactly the elapsed milliseconds written in
    // the test.
    Clock::setMonotonic(now);
    s.env.db().ExecSql(QStringLiteral("update xtgnset set xptime = '1', xptx = ? where ID = 1"),
                       {QStringLiteral("选片时间到了！")});
    s.openOrder(2);
    // A period of '1' with a reminder text; right after opening, the clock reads 0 minutes and 59
    // seconds.
    EXPECT_EQ(s.w.rzmrqsts1->text(), QStringLiteral("0"));
    EXPECT_EQ(s.w.rzmrqsts3->text(), QStringLiteral("59"));
    EXPECT_TRUE(s.w.tmr1->isActive());
    for (int i = 0; i < 60; ++i) {
        Clock::setMonotonic(now += 1000);
        s.w.tickCountdown();
    }
    EXPECT_EQ(s.w.rzmrqsts3->text(), QStringLiteral("0"));
    EXPECT_TRUE(s.prompter.shown.empty());
    // A timer that fires early counts nothing.
    Clock::setMonotonic(now += 600);
    s.w.tickCountdown();
    EXPECT_TRUE(s.prompter.shown.empty());
    Clock::setMonotonic(now += 400);
    s.w.tickCountdown();
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("选片时间到了！")});
    EXPECT_EQ(s.w.rzmrqsts1->text(), QStringLiteral("0"));
    EXPECT_EQ(s.w.rzmrqsts3->text(), QStringLiteral("59"));
    EXPECT_TRUE(s.w.tmr1->isActive());
    // A window thread busy for 20 seconds: the clock shows the time really left.
    Clock::setMonotonic(now += 20'500);
    s.w.tickCountdown();
    EXPECT_EQ(s.w.rzmrqsts3->text(), QStringLiteral("39"));
    Clock::setMonotonic(-1);
    // Three-digit minutes end before the second clock.
    EXPECT_LE(s.w.rzmrqsts1->x() + s.w.rzmrqsts1->fontMetrics().horizontalAdvance(QStringLiteral("120")), s.w.img2->x());
}

// A period that is not a number is refused with a message naming the value; the timer stays off
// and the workspace stays idle.
TEST(MainWindow, PeriodThatIsNotANumberKeepsTheClockOff) {
    Workspace s;
    s.env.db().ExecSql(QStringLiteral("update xtgnset set xptime = ? where ID = 1"), {QStringLiteral("十分钟")});
    EXPECT_FALSE(s.w.StartCountdown());
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("选片时间设定“十分钟”不是正整数，请在系统设置中修改！")});
    EXPECT_FALSE(s.w.tmr1->isActive());
    EXPECT_TRUE(s.w.workspace().idle());
}

// The order opens in icon mode (littlepic 1). F5 in the right list refills both lists as
// thumbnails and stores 0. F5 in the left list switches back and stores 1, and each press runs
// each fill just once.
TEST(MainWindow, F5InTheRightListSwitchesTheDisplayModeOnce) {
    Workspace s;
    s.openOrder(2);
    s.w.activateWindow();
    s.w.lv2->setFocus();
    QTest::keyClick(s.w.lv2, Qt::Key_F5);
    EXPECT_EQ(s.w.calls, (QStringList{"LeftThumbs", "RightThumbs"}));
    EXPECT_FALSE(s.w.workspace().iconMode());
    EXPECT_EQ(s.littlepic(), QStringLiteral("0"));

    s.w.calls.clear();
    s.w.workspace().showPool(true);
    QTest::keyClick(s.w.lv1, Qt::Key_F5);
    EXPECT_EQ(s.w.calls, (QStringList{"LeftIcons(unpicked)", "RightIcons"}));
    EXPECT_TRUE(s.w.workspace().iconMode());
    EXPECT_EQ(s.littlepic(), QStringLiteral("1"));
}

// F2 fills from the picked photos and F3 from the unpicked ones, using icon or thumbnail fills by
// mode; showUnpicked afterwards follows the key, whatever pool was set beforehand.
TEST(MainWindow, FunctionKeysFillTheListsByMode) {
    struct Case {
        bool iconMode;
        int key;
        QStringList calls;
        bool unpicked;
    };
    const Case cases[] = {
        {true, Qt::Key_F2, {"LeftIcons(picked)", "RightIcons"}, false},
        {true, Qt::Key_F3, {"LeftIcons(unpicked)", "RightIcons"}, true},
        {false, Qt::Key_F2, {"LeftThumbs", "RightThumbs"}, false},
        {false, Qt::Key_F3, {"LeftUnpickedThumbs", "RightThumbs"}, true},
    };
    Workspace s;
    s.openOrder(2);
    for (const Case& c : cases) {
        s.w.calls.clear();
        s.w.workspace().setViewMode(c.iconMode);
        s.w.workspace().showPool(!c.unpicked);
        QTest::keyClick(s.w.lv1, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(s.w.calls, c.calls);
        EXPECT_EQ(s.w.workspace().showUnpicked(), c.unpicked);
    }
}

// F4 shuffles and F6 restores import order only while the left list holds the whole pool; once a
// photo is filed away partialView turns true and both keys do nothing.
TEST(MainWindow, ShuffleAndRestoreOnlyOnTheWholePickedPool) {
    Workspace s;
    s.openOrder(3);
    QTest::keyClick(s.w.lv1, Qt::Key_F4);
    QTest::keyClick(s.w.lv1, Qt::Key_F6);
    EXPECT_EQ(s.w.calls, (QStringList{"Shuffle", "Restore"}));
    EXPECT_FALSE(s.w.workspace().partialView());

    // One photo missing from the left list (filed or not picked).
    s.w.calls.clear();
    const qlonglong first = s.w.lv1->idAt(0);
    // Filing the first shown photo under category 1 takes it out of the left list.
    s.w.photos->fileUnder(first, QStringLiteral("1"));
    QTest::keyClick(s.w.lv1, Qt::Key_F4);
    QTest::keyClick(s.w.lv1, Qt::Key_F6);
    EXPECT_TRUE(s.w.workspace().partialView());
    EXPECT_TRUE(s.w.calls.isEmpty());

    // The not-picked photos are shown.
    s.w.photos->takeBack(first, QStringLiteral("1"), QStringLiteral("0.jpg"), false);
    // The photo is taken back, but after this pool switch the keys still call no fill.
    s.w.workspace().showPool(true);
    QTest::keyClick(s.w.lv1, Qt::Key_F4);
    QTest::keyClick(s.w.lv1, Qt::Key_F6);
    EXPECT_TRUE(s.w.calls.isEmpty());
}

// With no order opened, F5 calls no fill and leaves thumbnail mode unchanged.
TEST(MainWindow, F5BeforeAnyOrderWasShownDoesNothing) {
    Workspace s;
    QTest::keyClick(&s.w, Qt::Key_F5);
    EXPECT_TRUE(s.w.calls.isEmpty());
    EXPECT_FALSE(s.w.workspace().iconMode());
}

TEST(MainWindow, EndingASelectionClearsTheWorkspace) {
    // Run once with every display copy present and once with the first photo lacking one, which
    // decides whether compression ends as done or as stopped.
    for (const int missing : {0, 1}) {
        Workspace s;
        s.openOrder(3, missing);
        s.w.categoryView->showPool(true);
        ASSERT_EQ(s.w.lv2->count(), 3);
        s.w.btn_xuanpianend->click();
        EXPECT_TRUE(s.w.workspace().idle());
        EXPECT_FALSE(s.w.workspace().orderLoaded());
        EXPECT_FALSE(s.w.tmr1->isActive());
        EXPECT_TRUE(s.w.rzmrqsts1->text().isEmpty());
        EXPECT_TRUE(s.w.rzmrqsts3->text().isEmpty());
        EXPECT_EQ(s.w.lv1->count(), 0);
        EXPECT_EQ(s.w.lv2->count(), 0);
        EXPECT_TRUE(s.w.lv1->isHidden());
        // The order is closed: another counter may open it at once.
        EXPECT_FALSE(s.w.order().isOpen());
        // Every display copy made: compression is done; otherwise it is stopped.
        EXPECT_EQ(s.w.compression().done(), missing == 0);
        EXPECT_EQ(s.w.compression().stopped(), missing == 1);
    }
    // With no selection open it only hides and clears.
    Workspace s;
    // ShowWorkspace alone opens no order, so ending only hides the lists: compression is not
    // stopped and no message appears.
    s.w.ShowWorkspace();
    s.w.btn_xuanpianend->click();
    EXPECT_TRUE(s.w.lv1->isHidden());
    EXPECT_FALSE(s.w.compression().stopped());
    EXPECT_TRUE(s.prompter.shown.empty());
}

TEST(MainWindow, SettingsAndPasswordButtonsOpenTheirWindows) {
    Workspace s;
    s.w.workspace().signIn(QStringLiteral("小王"));
    QString seen;
    // Each button opens a modal window. singleShot(0) queues this closer into that window's own
    // event loop, where it records the title plus one field and then closes the window, so click()
    // returns.
    auto closeModal = [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (auto* t = qobject_cast<SettingsWindow*>(m))
            seen = t->windowTitle() + t->edt_time->text();
        else if (auto* p = qobject_cast<PasswordDialog*>(m))
            seen = p->windowTitle() + p->userName;
        if (m)
            m->close();
    };
    QTimer::singleShot(0, closeModal);
    s.w.btn_xitongset->click();
    // With the test's untouched settings, edt_time shows 10.
    EXPECT_EQ(seen, QStringLiteral("系统设置10"));
    QTimer::singleShot(0, closeModal);
    s.w.btn_login->click();
    // The password dialog carries the user signed in at the start of the test.
    EXPECT_EQ(seen, QStringLiteral("密码修改小王"));
}

// Closing marks the workspace as closing and stops compression.
TEST(MainWindow, ClosingStopsCompression) {
    Workspace s;
    s.w.close();
    EXPECT_TRUE(s.w.workspace().closing());
    EXPECT_TRUE(s.w.compression().stopped());
}
