/*
 * Geometry for the viewer's transition effects, one per kind k. stepCount gives how many steps a
 * kind takes for a picture size. frame lists, for step s, which rectangles of the new picture to
 * show and where, or an ellipse to show it through. pick chooses a kind from a time in seconds.
 */
#include "ui/viewer/TransitionEffects.h"

#include <cmath>
#include <random>

namespace TransitionEffects {

namespace {
// A rectangle as (left, top, right, bottom), right and bottom excluded.
QRect ltrb(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QSize(r - l, b - t));
}
int circleSteps(QSize p) {
    // Half the diagonal plus 4: a 600x800 picture gives 500 + 4 = 504.
    return int(std::sqrt(double(p.width()) * p.width() + double(p.height()) * p.height()) * 0.5 + 4);
}
} // namespace

int stepCount(int k, QSize p) {
    const int w = p.width();
    const int h = p.height();
    // Halves round up, so w = 801 gives hw = 401, and kinds 0 and 1 take 402 steps.
    const int hw = w / 2 + w % 2;
    const int hh = h / 2 + h % 2;
    switch (k) {
    case 0:
    case 1:
        return hw + 1;
    case 2:
    case 4:
        return hh + 1;
    case 3:
        return std::max(0, circleSteps(p) - 1);
    case 5:
    case 6:
    case 9:
    case 10:
    case 13:
        return w + 1;
    default:
        return h + 1;
    }
}

Frame frame(int k, int s, QSize p) {
    const int w = p.width();
    const int h = p.height();
    const int hw = w / 2 + w % 2;
    const int hh = h / 2 + h % 2;
    Frame f;
    // same shows a region of the new picture in place. copy shows the src region at dst, which
    // makes the picture slide as s grows.
    auto same = [&](QRect r) { f.copies.append({r, r}); };
    auto copy = [&](QRect dst, QRect src) { f.copies.append({dst, src}); };
    const int i = s;
    switch (k) {
    case 0:
        same(ltrb(hw - i, 0, hw + i, h));
        break;
    case 1:
        same(ltrb(0, 0, i, h));
        same(ltrb(w - i, 0, w, h));
        break;
    case 2:
        copy(ltrb(0, hh - i, w, hh), ltrb(0, 0, w, i));
        copy(ltrb(0, hh, w, hh + i), ltrb(0, h - i, w, h));
        break;
    case 3: {
        const int r = i + 1; // steps run from 1 to n - 1
        f.ellipse = ltrb(w / 2 - r, h / 2 - r, w / 2 + r, h / 2 + r);
        break;
    }
    case 4:
        copy(ltrb(0, 0, w, i), ltrb(0, hh - i, w, hh));
        copy(ltrb(0, h - i, w, h), ltrb(0, hh, w, hh + i));
        break;
    case 5: {
        const int j = w - i;
        copy(ltrb(0, 0, w - j, h), ltrb(j, 0, w, h));
        break;
    }
    case 6:
        copy(ltrb(w - i, 0, w, h), ltrb(0, 0, i, h));
        break;
    case 7:
        copy(ltrb(0, 0, w, i), ltrb(0, h - i, w, h));
        break;
    case 8:
        copy(ltrb(0, h - i, w, h), ltrb(0, 0, w, i));
        break;
    case 9:
        same(ltrb(0, 0, i, h));
        break;
    case 10:
        same(ltrb(w - i, 0, w, h));
        break;
    case 11:
        same(ltrb(0, 0, w, i));
        break;
    case 12:
        same(ltrb(0, h - i, w, h));
        break;
    case 13:
        // The top half slides in from the left and the bottom half from the right; at s = w both
        // sit in place.
        copy(ltrb(i - w, 0, i, hh), ltrb(0, 0, w, hh));
        copy(ltrb(w - i, hh, 2 * w - i, h), ltrb(0, hh, w, h));
        break;
    default:
        break;
    }
    return f;
}

int pick(qint64 secondsSinceEpoch) {
    // Seeded with the time, so calls within the same second pick the same kind.
    std::mt19937 random(static_cast<std::mt19937::result_type>(secondsSinceEpoch));
    return static_cast<int>(random() % Count);
}

} // namespace TransitionEffects
