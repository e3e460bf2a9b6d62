/*
 * Gives the wall-clock time and a monotonic millisecond count, each of which can be fixed; an
 * invalid time or a negative count brings back the real source.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

namespace {
QDateTime fixedTime;
qint64 fixedMonotonic = -1;
}

namespace Clock {

QDateTime now() {
    return fixedTime.isValid() ? fixedTime : QDateTime::currentDateTime();
}

void setFixed(const QDateTime& t) {
    fixedTime = t;
}

qint64 monotonicMs() {
    if (fixedMonotonic >= 0)
        return fixedMonotonic;
    // Counts from the first call that is not fixed, not from program start.
    static QElapsedTimer sinceStart = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return sinceStart.elapsed();
}

void setMonotonic(qint64 ms) {
    fixedMonotonic = ms;
}

} // namespace Clock
