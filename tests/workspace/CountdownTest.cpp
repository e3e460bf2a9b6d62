#include "orders/Countdown.h"

#include <gtest/gtest.h>

namespace {
// Ticks until the reminder is due; returns how many seconds were counted.
int ticksToReminder(Countdown& c) {
    int n = 0;
    while (c.tick() == Countdown::Tick::Counted)
        ++n;
    return n;
}
} // namespace

TEST(Countdown, StartsAtPeriodMinusOneAndFiftyNine) {
    Countdown c;
    ASSERT_TRUE(c.start(QStringLiteral("10"), QStringLiteral("时间到")));
    EXPECT_EQ(c.minutesLeft(), 9);
    EXPECT_EQ(c.shownSeconds(), 59);
    c.tick();
    EXPECT_EQ(c.minutesLeft(), 9);
    EXPECT_EQ(c.secondsLeft(), 59);
    for (int i = 0; i < 59; ++i)
        c.tick();
    EXPECT_EQ(c.minutesLeft(), 9);
    EXPECT_EQ(c.secondsLeft(), 0);
    c.tick();
    EXPECT_EQ(c.minutesLeft(), 8);
    EXPECT_EQ(c.secondsLeft(), 59);
}

TEST(Countdown, ReminderAfterThePeriodAndEveryPeriodAfter) {
    for (const int period : {1, 10}) {
        Countdown c;
        ASSERT_TRUE(c.start(QString::number(period), QStringLiteral("时间到")));
        EXPECT_EQ(ticksToReminder(c), period * 60);
        EXPECT_EQ(c.minutesLeft(), 0);
        EXPECT_EQ(c.secondsLeft(), 0);
        EXPECT_EQ(c.reminderText(), QStringLiteral("时间到"));
        // The reminder tick itself is the first second of the new period.
        ASSERT_TRUE(c.restart());
        EXPECT_EQ(c.minutesLeft(), period - 1);
        EXPECT_EQ(c.secondsLeft(), 59);
        EXPECT_EQ(ticksToReminder(c), period * 60 - 1);
    }
}

TEST(Countdown, PeriodMustBeAPositiveWholeNumber) {
    Countdown c;
    for (const char* bad : {"", "十", "1.5", "abc", "0", "-3"})
        EXPECT_FALSE(c.start(QString::fromUtf8(bad), QString())) << bad;
    ASSERT_TRUE(c.start(QStringLiteral(" 3 "), QString()));
    EXPECT_EQ(c.minutesLeft(), 2);
}

TEST(Countdown, FollowsTheElapsedTimeHoweverLateTheTimerFires) {
    Countdown c;
    ASSERT_TRUE(c.start(QStringLiteral("2"), QStringLiteral("时间到"), 5'000));
    // Early and on-time looks count whole seconds only.
    EXPECT_EQ(c.catchUp(5'999), Countdown::Tick::Counted);
    EXPECT_EQ(c.shownSeconds(), 59);
    EXPECT_EQ(c.catchUp(7'000), Countdown::Tick::Counted);
    EXPECT_EQ(c.secondsLeft(), 58);
    // Seventy seconds behind a busy thread are counted at once.
    EXPECT_EQ(c.catchUp(77'000), Countdown::Tick::Counted);
    EXPECT_EQ(c.minutesLeft(), 0);
    EXPECT_EQ(c.secondsLeft(), 48);
    // Past the end of the period: the reminder, with the clock at 0:0.
    EXPECT_EQ(c.catchUp(500'000), Countdown::Tick::ReminderDue);
    EXPECT_EQ(c.minutesLeft(), 0);
    EXPECT_EQ(c.secondsLeft(), 0);
    // A new period from the moment it restarts.
    ASSERT_TRUE(c.restart(600'000));
    EXPECT_EQ(c.catchUp(610'500), Countdown::Tick::Counted);
    EXPECT_EQ(c.minutesLeft(), 1);
    EXPECT_EQ(c.secondsLeft(), 49);
}
