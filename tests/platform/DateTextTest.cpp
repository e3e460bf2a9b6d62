/*
 * Checks DateText: dateTime writes dates and times with no leading zeros, while the delivery
 * folder names keep a two-digit month and day.
 */
#include "platform/DateText.h"

#include <gtest/gtest.h>

TEST(DateText, WritesNoLeadingZeros) {
    EXPECT_EQ(DateText::dateTime(QDateTime(QDate(2014, 1, 7), QTime(9, 5, 3))).toStdString(), "2014-1-7 9:5:3");
    EXPECT_EQ(DateText::dateTime(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 0))).toStdString(),
              "2026-12-13 23:59:0");
}

TEST(DateText, DeliveryFolderPieces) {
    EXPECT_EQ(DateText::monthFolder(QDate(2015, 3, 9)).toStdString(), "03月份");
    EXPECT_EQ(DateText::dayFolder(QDate(2015, 3, 9)).toStdString(), "20150309");
    EXPECT_EQ(DateText::monthFolder(QDate(2015, 11, 30)).toStdString(), "11月份");
}
