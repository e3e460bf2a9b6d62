/*
 * Returns the size set by setSize until reset clears it, otherwise the primary screen's.
 */
#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
QSize fixedSize;
}

namespace Screen {

QSize size() {
    if (fixedSize.isValid())
        return fixedSize;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->size();
    // With no primary screen, a fixed size.
    return QSize(1366, 768);
}

void setSize(const QSize& s) {
    fixedSize = s;
}

void reset() {
    fixedSize = QSize();
}

} // namespace Screen
