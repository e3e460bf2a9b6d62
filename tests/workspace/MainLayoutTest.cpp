/*
 * Checks MainLayout::compute for three screen sizes. The left list starts right of a 121-pixel
 * command bar and takes two thirds of the remaining width, rounded down. The right list takes what
 * is left, below an 80-pixel strip that holds the category box and the minutes.
 */
#include "ui/workspace/MainLayout.h"

#include <gtest/gtest.h>

TEST(MainLayout, ListsShareTheWidthLeftByTheCommandBar) {
    struct Case {
        QSize screen;
        QRect lv1, lv2;
        QPoint combo, minutes;
    } cases[] = {
        // (1920 - 121) div 3 * 2 = 1198
        {{1920, 1080}, {121, 0, 1198, 1080}, {1319, 80, 601, 1000}, {1399, 40}, {1319 + 145 + 148, 40}},
        // (1366 - 121) div 3 * 2 = 830
        {{1366, 768}, {121, 0, 830, 768}, {951, 80, 415, 688}, {1031, 40}, {951 + 145 + 148, 40}},
        {{1024, 768}, {121, 0, 602, 768}, {723, 80, 301, 688}, {803, 40}, {723 + 145 + 148, 40}},
    };
    for (const Case& c : cases) {
        const MainLayout m = MainLayout::compute(c.screen);
        EXPECT_EQ(m.lv1, c.lv1) << c.screen.width();
        EXPECT_EQ(m.lv2, c.lv2) << c.screen.width();
        EXPECT_EQ(m.cbb_fenlei, c.combo) << c.screen.width();
        EXPECT_EQ(m.rzmrqsts1, c.minutes) << c.screen.width();
        EXPECT_EQ(m.img3, QRect(121, 0, c.screen.width() - 121, c.screen.height()));
        // The minutes never reach the second clock.
        EXPECT_GE(m.img2.x(), m.rzmrqsts1.x() + MainLayout::MinutesWidth);
        EXPECT_GE(m.rzmrqsts3.x(), m.img2.x() + 26);
        // Example at 1920: 1799 div 3 is 599, so lv1 gets 1198 and lv2 gets the remaining 601,
        // remainder included.
        EXPECT_EQ(m.lv1.width() + m.lv2.width() + MainLayout::GroupBarWidth, c.screen.width());
    }
}
