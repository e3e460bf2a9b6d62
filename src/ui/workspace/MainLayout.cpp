#include "ui/workspace/MainLayout.h"

MainLayout MainLayout::compute(QSize area, int g, int c) {
    const int w = area.width();
    const int h = area.height();
    const int l = (w - g) / 3 * 2;
    MainLayout m;
    m.lv1 = QRect(g, 0, l, h);
    m.lv2 = QRect(l + g, 80, w - g - l, h - 80);
    // The background reaches the top edge: no band of the window's own colour above it.
    m.img3 = QRect(g, 0, w - g, h);
    m.rzmrqsts2 = QPoint(l + g, TopRowY);
    m.cbb_fenlei = QPoint(l + g + 80, TopRowY);
    m.img1 = QPoint(l + g + c + 120, TopRowY - 4);
    // The second clock starts after the widest minutes text (three digits), never on it.
    m.img2 = QPoint(l + g + c + 148 + MinutesWidth + 6, TopRowY - 4);
    m.rzmrqsts1 = QPoint(l + g + c + 124 + 24, TopRowY);
    m.rzmrqsts3 = QPoint(m.img2.x() + 28, TopRowY);
    m.package = QRect(l + g + 4, 6, w - g - l - 8, 28);
    return m;
}
