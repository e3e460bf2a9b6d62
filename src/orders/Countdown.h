#pragma once
#include <QString>

// The selection countdown: minutes and seconds left of the selection period. Started with the
// period and reminder of the settings. The clock follows the time elapsed since the start
// (catchUp), so a timer that fired late, behind a busy window thread, loses no time.
class Countdown {
public:
    enum class Tick { Counted, ReminderDue };

    // False when the period is not a whole number (nothing changes then).
    // nowMs: the monotonic time of the start (Clock::monotonicMs()).
    bool start(const QString& periodText, const QString& reminderText, qint64 nowMs = 0);
    // One second. At 0:0 nothing is counted and the reminder is due.
    Tick tick();
    // Counts every whole second elapsed since the start up to nowMs; ReminderDue (and nothing
    // counted after it) when the period ran out meanwhile.
    Tick catchUp(qint64 nowMs);
    // After the reminder was shown: a new period starts at nowMs. False when the period is not a
    // whole number.
    bool restart(qint64 nowMs = 0);

    int minutesLeft() const { return minutes_; }
    int secondsLeft() const { return seconds_; }
    // What the clock shows: the seconds label shows 59 right after a start.
    int shownSeconds() const { return seconds_ == 60 ? 59 : seconds_; }
    QString periodText() const { return period_; }
    QString reminderText() const { return reminder_; }

    static bool parsePeriod(const QString& text, int* minutes);

private:
    int minutes_ = 0;
    int seconds_ = 0;
    QString period_;
    QString reminder_;
    qint64 startedMs_ = 0;
    qint64 counted_ = 0; // seconds counted since startedMs_
};
