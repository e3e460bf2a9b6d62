#include "app/EndWithWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The event loop the program runs ends with its main window, also while another window is shown.
TEST(EndWithWindow, TheEventLoopEndsWhenTheMainWindowIsClosedOrDestroyed) {
    struct Way {
        const char* what;
        std::function<void(std::unique_ptr<QWidget>&)> end;
    } ways[] = {
        {"closed", [](std::unique_ptr<QWidget>& w) { w->close(); }},
        {"hidden", [](std::unique_ptr<QWidget>& w) { w->hide(); }},
        {"destroyed", [](std::unique_ptr<QWidget>& w) { w.reset(); }},
        // Another program destroyed its X11 window: the display server's DestroyNotify arrives.
        {"destroyed by the display server",
         [](std::unique_ptr<QWidget>& w) {
             struct {
                 quint8 responseType = 17;
                 quint8 pad = 0;
                 quint16 sequence = 0;
                 quint32 event = 0;
                 quint32 window = 0;
             } destroyNotify;
             destroyNotify.event = destroyNotify.window = static_cast<quint32>(w->winId());
             QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &destroyNotify, nullptr);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        auto main = std::make_unique<QWidget>();
        new EndWithWindow(*main);
        main->show();
        QWidget other; // a window that would keep a last-window-closed rule from ending the loop
        other.show();
        QTimer::singleShot(0, [&] { way.end(main); });
        // Only a guard against hanging the test run: the loop ends long before.
        QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QApplication::exec(), 0);
        if (std::string(way.what) != "destroyed by the display server") {
            EXPECT_TRUE(!main || !main->isVisible());
        }
    }

    // Minimised, the window is still there: the loop goes on.
    QWidget main;
    new EndWithWindow(main);
    main.show();
    QTimer::singleShot(0, [&main] { main.showMinimized(); });
    QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 7);
}
