/*
 * Picks the screen size: a fixed test size wins, then the installed source if it gives a valid
 * size, then 1366 x 768.
 */
#include "platform/Screen.h"

#include <utility>

namespace {
QSize fixedSize;
std::function<QSize()> sizeSource;
} // namespace

namespace Screen {

QSize size() {
    if (fixedSize.isValid())
        return fixedSize;
    if (sizeSource) {
        const QSize s = sizeSource();
        if (s.isValid())
            return s;
    }
    return QSize(1366, 768);
}

void setSize(const QSize& s) {
    fixedSize = s;
}

void reset() {
    // Clears only the fixed size; an installed source stays in place.
    fixedSize = QSize();
}

void setSource(std::function<QSize()> source) {
    sizeSource = std::move(source);
}

} // namespace Screen
