// Run with two offscreen screens (support/two-screens.json): "COUNTER" at 0,0 and "TV" beside it.
#include "OrderFixture.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "support/Eventually.h"
#include "ui/common/CustomerScreen.h"
#include "ui/common/Prompter.h"
#include "ui/compare/CompareView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/viewer/PictureView.h"
#include "ui/viewer/ViewerWindow.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <functional>

namespace {

// Linear search over the connected screens by name; returns nullptr when none matches, which lets
// a test compare against CustomerScreen::screen() or fail on a missing screen.
QScreen* named(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

// Shows the viewer instead of running it modally and lets the test act in it.
class ScreensMainDlg : public MainWindow {
public:
    // Runs inside RunViewer right after the viewer is shown, so a test's checks happen while the
    // viewer is open; an empty function just leaves the viewer shown.
    std::function<void(ViewerWindow&)> act;
    // Replaces the modal run with a plain show, so openViewerOnPool returns after act has run and
    // the caller can check afterwards that act was reached.
    void RunViewer(ViewerWindow& v) override {
        v.show();
        if (act)
            act(v);
    }
};

// Each test gets a six-photo order plus a saved customer-screen name; forgetting before saving
// drops any choice left behind, and the destructor forgets again so the next test starts with
// none.
struct TwoScreens {
    OrderFixture f{6, false};
    explicit TwoScreens(const QString& customer) {
        CustomerScreen::forget();
        CustomerScreen::save(customer);
    }
    ~TwoScreens() { CustomerScreen::forget(); }
    // Moved to 0,0 so the main window sits on the COUNTER screen, which the staff-parent and
    // fallback-position checks depend on.
    ScreensMainDlg& window() {
        auto& w = f.openIn<ScreensMainDlg>();
        w.move(0, 0);
        return w;
    }
};

} // namespace

TEST(CustomerScreen, TheViewerOpensOnTheCustomersScreenWithAPreviewAndStaffAnswerAtTheCounter) {
    // Everything below assumes the two-screen setup; with one screen there is no customer screen
    // to open on.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    TwoScreens t(QStringLiteral("TV"));
    ScreensMainDlg& w = t.window();
    QScreen* tv = named(QStringLiteral("TV"));
    // The saved name resolves to the connected TV screen before any viewer opens.
    ASSERT_EQ(CustomerScreen::screen(), tv);
    bool acted = false;
    w.act = [&](ViewerWindow& v) {
        acted = true;
        EXPECT_EQ(v.geometry(), tv->geometry());
        QLabel* preview = CustomerScreen::Preview::instance().label();
        ASSERT_NE(preview, nullptr);
        // The preview can appear later than the viewer, so this waits up to 5000 ms instead of
        // checking once.
        XP_WAIT_TRUE(preview->isVisible(), 5000);
        // Small, on the counter's screen, showing the viewer.
        EXPECT_TRUE(named(QStringLiteral("COUNTER"))->geometry().contains(preview->geometry()));
        EXPECT_LE(preview->width(), 480);
        EXPECT_FALSE(preview->pixmap().isNull());
        EXPECT_EQ(CustomerScreen::Preview::instance().watched(), &v);
        // Messages and staff windows are the counter's.
        EXPECT_EQ(CustomerScreen::staffParent(&v), &w);
        EXPECT_EQ(Prompter::ownerFor(&v), &w);

        // Stepping at the counter: the preview follows.
        const int before = CustomerScreen::Preview::instance().updates();
        QTest::keyClick(&v, Qt::Key_Right);
        XP_WAIT_TRUE(CustomerScreen::Preview::instance().updates() > before, 5000);

        // The television unplugged: the viewer comes to the counter's screen with the photo and
        // the zoom it had.
        v.Zoom(true);
        const qlonglong shown = v.shownId();
        const QSize zoomed = v.img1->size();
        // Calling screenGone directly stands for the television being unplugged.
        CustomerScreen::Preview::instance().screenGone(tv);
        // 0,0 is the COUNTER screen's corner, where the main window was also placed.
        EXPECT_EQ(v.geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(v.shownId(), shown);
        EXPECT_EQ(v.img1->size(), zoomed);
        EXPECT_FALSE(preview->isVisible());
        v.close();
    };
    // Selecting row 0 gives openViewerOnPool a photo; RunViewer then runs act synchronously, so
    // acted is already set on the next line.
    t.f.select(w.lv1, {0});
    w.openViewerOnPool();
    EXPECT_TRUE(acted);
}

// The compare window goes where the viewer goes; in customer mode the customer sits at the counter
// and both open there as always.
TEST(CustomerScreen, TheCompareWindowFollowsAndCustomerModeKeepsTheCounter) {
    TwoScreens t(QStringLiteral("TV"));
    ScreensMainDlg& w = t.window();
    // The order is built from the fixture's own folders and id, with found set, so CompareView
    // gets a complete order without a database lookup.
    ViewerPhotos::Order o;
    o.id = t.f.id;
    o.copyFolder = t.f.copy;
    o.littleFolder = t.f.little;
    o.displayFolder = t.f.display;
    o.found = true;
    const QList<qlonglong> ids = {t.f.idOf(OrderFixture::photo(0)), t.f.idOf(OrderFixture::photo(1))};
    {
        CompareView c(t.f.env.db(), o, ids, {}, QString(), w.photos, &w);
        c.PrepareFullScreen();
        EXPECT_EQ(c.geometry(), named(QStringLiteral("TV"))->geometry());
    }
    w.EnterCustomerMode();
    {
        CompareView c(t.f.env.db(), o, ids, {}, QString(), w.photos, &w);
        c.PrepareFullScreen();
        // In customer mode the compare window takes a rectangle at the origin sized by
        // Screen::size(), not the TV screen.
        EXPECT_EQ(c.geometry(), QRect(QPoint(0, 0), Screen::size()));
    }
    bool acted = false;
    w.act = [&](ViewerWindow& v) {
        acted = true;
        EXPECT_EQ(v.geometry(), QRect(QPoint(0, 0), Screen::size()));
        v.close();
    };
    t.f.select(w.lv1, {0});
    w.openViewerOnPool();
    EXPECT_TRUE(acted);
    // Customer-at-counter is turned back off so the next test does not begin in that mode.
    CustomerScreen::setCustomerAtCounter(false);
}

TEST(CustomerScreen, WithoutACustomersScreenTheViewerOpensAsAlways) {
    // Empty means nothing chosen, HDMI-2 names no connected screen, and COUNTER is the staff
    // screen itself; each must leave no customer screen.
    for (const QString& saved : {QString(), QStringLiteral("HDMI-2"), QStringLiteral("COUNTER")}) {
        SCOPED_TRACE(saved.toStdString());
        TwoScreens t(saved);
        // A saved screen that is not connected is said once in the log at start.
        Log::setFolder(t.f.env.root());
        ScreensMainDlg& w = t.window();
        Log::setFolder(QString());
        EXPECT_EQ(CustomerScreen::screen(), nullptr);
        bool acted = false;
        w.act = [&](ViewerWindow& v) {
            acted = true;
            EXPECT_EQ(v.geometry(), QRect(QPoint(0, 0), Screen::size()));
            // With no customer screen, staff windows belong to the viewer itself instead of the
            // main window.
            EXPECT_EQ(CustomerScreen::staffParent(&v), &v);
            v.close();
        };
        t.f.select(w.lv1, {0});
        w.openViewerOnPool();
        EXPECT_TRUE(acted);
        QFile f(QDir(t.f.env.root()).filePath(QStringLiteral("xuanpian.log")));
        // A log that was never written reads as empty text, which counts as zero matches.
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        // Only the unconnected HDMI-2 is logged, and only once; an empty name or COUNTER logs
        // nothing.
        EXPECT_EQ(text.count(QStringLiteral("未连接")), saved == QStringLiteral("HDMI-2") ? 1 : 0) << text.toStdString();
    }
}

TEST(CustomerScreen, SettingsOfferTheOtherScreensAndKeepTheChoiceOnThisComputer) {
    TwoScreens t{QString()};
    t.window();
    SettingsWindow s;
    s.LoadSettings(&t.f.env.db());
    auto* box = s.findChild<QComboBox*>(QStringLiteral("cbb_customerScreen"));
    ASSERT_NE(box, nullptr);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // The list has the "none" entry followed by the TV screen with its resolution; the COUNTER
    // screen is not offered.
    EXPECT_EQ(items, QStringList({QStringLiteral("无"), QStringLiteral("TV（1920×1080）")}));
    EXPECT_EQ(box->currentIndex(), 0);
    box->setCurrentIndex(1);
    s.saveSettings();
    // Saving shows exactly one prompt, the saved text, and stores the TV name.
    EXPECT_EQ(t.f.prompter.texts(), QStringList{SettingsWindow::savedText()});
    EXPECT_EQ(CustomerScreen::savedName(), QStringLiteral("TV"));

    // Unplugged, the choice stays and is said so.
    CustomerScreen::save(QStringLiteral("HDMI-2"));
    SettingsWindow again;
    again.LoadSettings(&t.f.env.db());
    auto* box2 = again.findChild<QComboBox*>(QStringLiteral("cbb_customerScreen"));
    // A saved name with no connected screen is still shown as the choice, with the "not connected"
    // mark appended.
    EXPECT_EQ(box2->currentText(), QStringLiteral("HDMI-2（未连接）"));
}
