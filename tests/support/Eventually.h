#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

// Runs the event loop until done() holds or timeoutMs pass. Qt's QTRY macros report a failure to
// QTest's log only, which a gtest run never reads: these report it to gtest.
template <class Done>
bool waitUntil(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return done();
}

#define XP_WAIT_EQ(actual, expected, timeoutMs)                                                            \
    do {                                                                                                   \
        waitUntil([&] { return (actual) == (expected); }, timeoutMs);                                      \
        EXPECT_EQ(actual, expected);                                                                       \
    } while (false)

#define XP_WAIT_TRUE(condition, timeoutMs)                                                                 \
    do {                                                                                                   \
        waitUntil([&] { return bool(condition); }, timeoutMs);                                             \
        EXPECT_TRUE(condition);                                                                            \
    } while (false)
