#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the main window's workspace controls go for a given area: the left list takes two thirds of
// what the command bar leaves, the right list the rest below the category box and the clock.
struct MainLayout {
    QRect lv1;
    QRect lv2;
    QRect img3;
    QPoint rzmrqsts2; // "放大类型："
    QPoint cbb_fenlei;
    QPoint img1;
    QPoint img2;
    QPoint rzmrqsts1;
    QPoint rzmrqsts3;
    QRect package; // the package line, above the category box

    static constexpr int GroupBarWidth = 121;
    static constexpr int ComboWidth = 145;
    static constexpr int TopRowY = 40;
    // Room for the minutes of the countdown: three digits in the clock's font.
    static constexpr int MinutesWidth = 40;

    // area: screen width and height; g: command bar width; c: category box width.
    static MainLayout compute(QSize area, int g = GroupBarWidth, int c = ComboWidth);
};
