/*
 * Counts down minutes and seconds left. start sets minutes to period − 1 with seconds at 60, so
 * the first tick shows m−1:59. catchUp replays one tick per whole second elapsed since startedMs_.
 */
#include "orders/Countdown.h"

// The text is trimmed first, so " 5 " gives 5. "0" and "abc" return false and leave *minutes as it
// was.
bool Countdown::parsePeriod(const QString& text, int* minutes) {
    bool ok = false;
    const int m = text.trimmed().toInt(&ok);
    // A period of 0 or less would count down for ever without a reminder.
    if (!ok || m < 1)
        return false;
    *minutes = m;
    return true;
}

bool Countdown::start(const QString& periodText, const QString& reminderText, qint64 nowMs) {
    int m = 0;
    if (!parsePeriod(periodText, &m))
        return false;
    period_ = periodText;
    reminder_ = reminderText;
    minutes_ = m - 1;
    seconds_ = 60;
    startedMs_ = nowMs;
    counted_ = 0;
    return true;
}

// Example: started at 0, now 3500 ms gives due 3, so three ticks run. On ReminderDue, counted_ is
// not advanced, so later calls stay due until restart.
Countdown::Tick Countdown::catchUp(qint64 nowMs) {
    const qint64 due = (nowMs - startedMs_) / 1000;
    while (counted_ < due) {
        if (tick() == Tick::ReminderDue)
            return Tick::ReminderDue;
        ++counted_;
    }
    return Tick::Counted;
}

Countdown::Tick Countdown::tick() {
    if (seconds_ == 0) {
        if (minutes_ == 0)
            return Tick::ReminderDue;
        --minutes_;
        seconds_ = 60;
    }
    --seconds_;
    return Tick::Counted;
}

bool Countdown::restart(qint64 nowMs) {
    int m = 0;
    if (!parsePeriod(period_, &m))
        return false;
    // A full period again: the clock shows period - 1 : 59 next.
    minutes_ = m - 1;
    seconds_ = 59;
    startedMs_ = nowMs;
    counted_ = 0;
    return true;
}
