#include "ui/common/DesktopScreen.h"

#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

void useDesktopScreen() {
    Screen::setSource([] {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize();
    });
}
