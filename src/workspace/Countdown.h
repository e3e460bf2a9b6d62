#pragma once
#include <QString>

// The selection countdown: minutes and seconds left of the selection period. Started with the
// period and reminder of the settings; one tick per second.
class Countdown {
public:
    enum class Tick { Counted, ReminderDue };

    // False when the period is not a whole number (nothing changes then).
    bool start(const QString& periodText, const QString& reminderText);
    // One second. At 0:0 nothing is counted and the reminder is due.
    Tick tick();
    // After the reminder was shown: a new period starts. False when the period is not a whole number.
    bool restart();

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
};
