/*
 * Gives the system time unless setFixed stored a valid time, which then wins.
 */
#include "Clock.h"

namespace {
QDateTime fixedTime;
}

namespace Clock {

QDateTime now() {
    return fixedTime.isValid() ? fixedTime : QDateTime::currentDateTime();
}

void setFixed(const QDateTime& t) {
    fixedTime = t;
}

} // namespace Clock
