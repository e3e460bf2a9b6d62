#include "ui/common/DesktopScreen.h"

#include "platform/Screen.h"
#include "ui/common/CustomerScreen.h"

#include <QGuiApplication>
#include <QScreen>

void useDesktopScreen() {
    Screen::setSource([] {
        // The viewer's screen: the customer's when one is connected (and the customer is not at the
        // counter), so the display copies and the fit are made for what the customer watches.
        const QScreen* s = CustomerScreen::viewerScreen();
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize();
    });
}
