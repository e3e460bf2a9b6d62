/*
 * Drives the main window and the viewer through customer mode with the order fixture's scripted
 * prompter, checking which commands are refused, how leaving by password counts tries and locks,
 * and that the window keeps itself full screen and active. The leave dialog is never run modally:
 * LeavingMainDlg feeds it passwords from a list, one per press of 确定. Counter builds a three-photo
 * order, creates and signs in one account, and hands the monotonic clock back when it goes, so a
 * test that sets the time does not leak it into the next. Stray modal windows are closed by a
 * queued check, so a refused command that opens one fails instead of hanging.
 */
#include "OrderFixture.h"
#include "orders/Accounts.h"
#include "platform/Clock.h"
#include "orders/CustomerMode.h"
#include "ui/workspace/CustomerModePasswordDialog.h"
#include "support/ViewerWait.h"
#include "ui/viewer/KeysOverlay.h"
#include "ui/viewer/ViewerWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

// Types the passwords of a script into the leave dialog instead of running it modally.
class LeavingMainDlg : public MainWindow {
public:
    QStringList typed; // each entry one press of 确定; the dialog ends when it accepts or rejects
    int dialogs = 0;
    // Runs once for each leave attempt the window lets through. With typed empty it returns at
    // once without the dialog finishing, which the leaving test treats as a cancel; entries left
    // over stay in typed for the next attempt.
    void RunLeaveDialog(CustomerModePasswordDialog& dlg) override {
        ++dialogs;
        bool ended = false;
        // Set on accept or reject, so typing stops as soon as the right password is taken or the
        // third wrong one ends the dialog.
        QObject::connect(&dlg, &QDialog::finished, [&ended](int) { ended = true; });
        while (!ended && !typed.isEmpty()) {
            dlg.edtPassword->setText(typed.takeFirst());
            dlg.btnOk->click();
        }
    }
};

struct Counter {
    OrderFixture f{3, false};
    LeavingMainDlg* w = &f.openIn<LeavingMainDlg>();
    Counter() {
        // Only the signed-in account's password leaves customer mode, so the tests type xp-2026 to
        // leave and another account's password to fail.
        EXPECT_TRUE(Accounts::create(f.env.db(), QStringLiteral("前台小王"), QStringLiteral("xp-2026"), true));
        w->workspace().signIn(QStringLiteral("前台小王"));
    }
    // The tests move the monotonic clock; -1 hands it back so later tests see real time again.
    ~Counter() { Clock::setMonotonic(-1); }
    QStringList shownButtons() {
        QStringList shown;
        // isVisibleTo(w) asks whether the button would show along with the window, so the check
        // does not depend on the window being on screen.
        for (QPushButton* b : w->rzgrpbr_btn->findChildren<QPushButton*>())
            if (b->isVisibleTo(w))
                shown << b->text();
        return shown;
    }
};

// Fails the test instead of hanging when a refused command opened a modal window after all.
void closeStrayDialogs(bool* opened) {
    // A zero-delay timer fires during the next event processing, which each test runs right after
    // the command; a modal loop started by the command would also process it and so get closed.
    QTimer::singleShot(0, qApp, [opened] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            *opened = true;
            m->close();
        }
    });
}

} // namespace

TEST(CustomerMode, EveryStaffCommandAndEveryWayOfClosingIsRefused) {
    Counter c;
    c.w->EnterCustomerMode();
    EXPECT_TRUE(c.w->workspace().customerMode());
    EXPECT_TRUE(c.w->windowState() & Qt::WindowFullScreen);
    // Only the compare and leave buttons stay visible in the button bar while customer mode is on.
    EXPECT_EQ(c.shownButtons(), (QStringList{"对比照片", "退出顾客模式"}));

    const std::vector<std::pair<const char*, void (MainWindow::*)()>> commands = {
        {"导入照片", &MainWindow::importPhotos},   {"已导照片", &MainWindow::openPhotoRecords},
        {"选片报告", &MainWindow::showReport},   {"快速分片", &MainWindow::splitForDelivery},
        {"结束", &MainWindow::endSelection},    {"已导设计", &MainWindow::openDesignRecords},
        {"导出设计", &MainWindow::exportDesign},     {"放大设置", &MainWindow::editCategories},
        {"客户资料", &MainWindow::showOrderDetails}, {"选片修片设置", &MainWindow::editCatalogue},
        {"系统设置", &MainWindow::editSettings},  {"密码修改", &MainWindow::changePassword},
    };
    // Each handler is called directly, not through its button, so the refusal is checked where the
    // command itself starts; each must give exactly the one refusal text and open nothing.
    for (const auto& [name, handler] : commands) {
        SCOPED_TRACE(name);
        c.f.prompter.clear();
        bool opened = false;
        closeStrayDialogs(&opened);
        (c.w->*handler)();
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
        EXPECT_EQ(c.f.prompter.texts(),
                  QStringList{QStringLiteral("顾客模式下不能使用此功能，请工作人员退出顾客模式后再操作。")});
    }
    // The selection is still open: "结束" did nothing.
    EXPECT_FALSE(c.w->workspace().idle());
    EXPECT_TRUE(c.w->lv1->isVisible());

    // The title bar and Alt+F4 both ask the window to close (the window manager sends the request).
    c.f.prompter.clear();
    // close() returns false when the close event is ignored; the window must then still be visible
    // and still in customer mode.
    EXPECT_FALSE(c.w->close());
    EXPECT_TRUE(c.w->isVisible());
    EXPECT_EQ(c.f.prompter.texts(), QStringList{QStringLiteral("顾客模式下不能关闭程序。")});
    EXPECT_TRUE(c.w->workspace().customerMode());
}

TEST(CustomerMode, LeavingTakesTheSignedInAccountsPasswordAndThreeWrongTriesKeepTheMode) {
    Counter c;
    Clock::setMonotonic(1000000);
    QTest::keyClick(c.w->lv1, Qt::Key_F9); // F9 enters from the lists as from anywhere in the window
    ASSERT_TRUE(c.w->workspace().customerMode());

    // Cancelled, then an empty field: nothing counted.
    EXPECT_FALSE(c.w->LeaveCustomerMode());
    // The empty entry is refused with a prompt but not counted, so the three wrong ones after it
    // reach the limit: 2 left, 1 left, then the lock, which ends the dialog.
    c.w->typed = {QString(), QStringLiteral("wrong1"), QStringLiteral("wrong2"), QStringLiteral("xp-2026x")};
    EXPECT_FALSE(c.w->LeaveCustomerMode());
    EXPECT_EQ(c.f.prompter.texts(), (QStringList{"请输入密码！", "密码错误，还可以再试2次。", "密码错误，还可以再试1次。",
                                                 "密码连续三次错误，仍为顾客模式。请一分钟后再试。"}));
    EXPECT_TRUE(c.w->workspace().customerMode());
    EXPECT_EQ(c.shownButtons(), (QStringList{"对比照片", "退出顾客模式"}));

    // Within the minute even the right password is not asked for.
    c.f.prompter.clear();
    c.w->typed = {QStringLiteral("xp-2026")};
    EXPECT_FALSE(c.w->LeaveCustomerMode());
    // Still two dialogs: while the lock runs the attempt is refused before any dialog opens, so
    // the right password is never typed.
    EXPECT_EQ(c.w->dialogs, 2);
    EXPECT_EQ(c.f.prompter.texts(), QStringList{QStringLiteral("密码连续三次错误，仍为顾客模式。请一分钟后再试。")});

    // Another account's password does not count as this one's.
    ASSERT_TRUE(Accounts::create(c.f.env.db(), QStringLiteral("店长"), QStringLiteral("boss"), true));
    // Once LockMs has passed since the clock was set, the lock is over and the count starts again
    // from three, as the 2-left message shows.
    Clock::setMonotonic(1000000 + CustomerMode::LockMs);
    c.f.prompter.clear();
    c.w->typed = {QStringLiteral("boss"), QStringLiteral("xp-2026")};
    // F9 from the second list leaves customer mode just as it entered it from the first.
    QTest::keyClick(c.w->lv2, Qt::Key_F9);
    EXPECT_EQ(c.f.prompter.texts(), QStringList{QStringLiteral("密码错误，还可以再试2次。")});
    EXPECT_FALSE(c.w->workspace().customerMode());
    EXPECT_FALSE(c.w->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(c.shownButtons().contains(QStringLiteral("导入照片")));
    EXPECT_FALSE(c.shownButtons().contains(QStringLiteral("退出顾客模式")));
    EXPECT_TRUE(c.w->close());
}

TEST(CustomerMode, AWindowMinimisedTakenOutOfFullScreenOrLeftComesBackFullScreenAndActive) {
    Counter c;
    c.w->EnterCustomerMode();
    c.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&c] { return c.w->isActiveWindow(); }));
    // Minimised and full screen at once still counts as not back, since the masked state must
    // equal full screen alone.
    const auto fullScreen = [&c] {
        return (c.w->windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)) == Qt::WindowFullScreen;
    };
    // A bare QWindow with no widget, shown and activated, takes the focus from the main window as
    // another program's window would.
    QWindow stranger; // no window of this program's widgets: as another program's
    struct Way {
        const char* what;
        std::function<void()> act;
    } ways[] = {
        {"Alt+Space, minimise", [&c] { c.w->setWindowState(Qt::WindowMinimized); }},
        {"shown minimised", [&c] { c.w->showMinimized(); }},
        {"taken out of full screen", [&c] { c.w->setWindowState(Qt::WindowNoState); }},
        {"maximised", [&c] { c.w->setWindowState(Qt::WindowMaximized); }},
        {"another program in front", [&stranger] {
             stranger.show();
             stranger.requestActivate();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        way.act();
        EXPECT_TRUE(QTest::qWaitFor(fullScreen));
        EXPECT_TRUE(QTest::qWaitFor([&c] { return c.w->isActiveWindow(); }));
        EXPECT_TRUE(c.w->isVisible());
    }

    // Out of customer mode the staff may minimise it.
    c.w->typed = {QStringLiteral("xp-2026")};
    // Passes on the first try: the password is the signed-in account's and no lock runs in this
    // test.
    ASSERT_TRUE(c.w->LeaveCustomerMode());
    c.w->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.w->windowState() & Qt::WindowMinimized);
}

TEST(CustomerMode, TheViewerRefusesTheStaffWindowsAndListsOnlyTheCustomersKeys) {
    Counter c;
    c.w->EnterCustomerMode();
    ViewerWindow v;
    v.startId = c.f.idOf(OrderFixture::photo(0));
    v.SetDatabase(&c.f.env.db());
    v.SetMainWindow(c.w);
    v.sourceList = 1;
    v.LoadOrderPhotos(true);
    v.PrepareFullScreen();
    v.show();
    waitForPicture(v);
    // The overlay shows because this is the order's first viewing in the fixture; in customer mode
    // it leaves out the staff keys F1 and F8.
    ASSERT_TRUE(v.keysOverlay->isVisible());
    QStringList keys;
    for (const auto& row : v.keysOverlay->rows())
        keys << row.first;
    EXPECT_FALSE(keys.contains(QStringLiteral("F1")));
    EXPECT_FALSE(keys.contains(QStringLiteral("F8")));
    for (Qt::Key k : {Qt::Key_F1, Qt::Key_F8}) {
        c.f.prompter.clear();
        bool opened = false;
        closeStrayDialogs(&opened);
        // The keys still reach the viewer, but only give the refusal text and open no window.
        QTest::keyClick(&v, k);
        EXPECT_FALSE(opened);
        EXPECT_EQ(c.f.prompter.texts(),
                  QStringList{QStringLiteral("顾客模式下不能使用此功能，请工作人员退出顾客模式后再操作。")});
    }
}

TEST(KeysOverlay, ShownOnTheFirstViewingOfEachOrderAndToggledWithF12) {
    OrderFixture f(3);
    auto open = [&f](int photo) {
        auto v = std::make_unique<ViewerWindow>();
        v->startId = f.idOf(OrderFixture::photo(photo));
        v->SetDatabase(&f.env.db());
        v->SetMainWindow(f.w.get());
        v->sourceList = 1;
        v->LoadOrderPhotos(true);
        v->PrepareFullScreen();
        v->show();
        waitForPicture(*v);
        return v;
    };
    {
        auto v = open(0);
        ASSERT_TRUE(v->keysOverlay->isVisible());
        EXPECT_EQ(v->keysOverlay->title(), QStringLiteral("看片按键说明"));
        // The overlay covers the whole viewer.
        EXPECT_EQ(v->keysOverlay->geometry(), v->rect());
        QStringList keys;
        for (const auto& row : v->keysOverlay->rows())
            keys << row.first;
        EXPECT_TRUE(keys.contains(QStringLiteral("F1"))); // staff see their keys too
        // Esc puts the keys away and leaves the viewer open; the next key acts.
        QTest::keyClick(v.get(), Qt::Key_Escape);
        EXPECT_FALSE(v->keysOverlay->isVisible());
        EXPECT_TRUE(v->isVisible());
        // F12 brings the overlay back; any other key, here Space, puts it away and still does its
        // own job of moving to the next photo.
        QTest::keyClick(v.get(), Qt::Key_F12);
        EXPECT_TRUE(v->keysOverlay->isVisible());
        QTest::keyClick(v.get(), Qt::Key_Space);
        waitForPicture(*v);
        EXPECT_FALSE(v->keysOverlay->isVisible());
        EXPECT_EQ(v->tpmc->text(), OrderFixture::photo(1));
    }
    // The second opening of the same order starts on the photo.
    EXPECT_FALSE(open(1)->keysOverlay->isVisible());
    // Opened again later, the order shows them once more.
    f.w->order().close();
    f.w->order().open(f.env.db(), f.id);
    EXPECT_TRUE(open(0)->keysOverlay->isVisible());

    // The workspace: F12 from the lists, over the lists only.
    QTest::keyClick(f.w->lv1, Qt::Key_F12);
    ASSERT_TRUE(f.w->keysOverlay->isVisible());
    EXPECT_EQ(f.w->keysOverlay->title(), QStringLiteral("选片按键说明"));
    // In the workspace the overlay starts right of the button bar, so the buttons stay uncovered.
    EXPECT_EQ(f.w->keysOverlay->geometry().left(), f.w->rzgrpbr_btn->width());
    QTest::keyClick(f.w->lv1, Qt::Key_F12);
    EXPECT_FALSE(f.w->keysOverlay->isVisible());
}
