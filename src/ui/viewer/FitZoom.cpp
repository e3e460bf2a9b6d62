/*
 * Pure size arithmetic for the viewer, with no state: fit places a picture in an area without ever
 * enlarging it, step moves a zoom factor by 0.05 and refuses to leave the range 0.05 to 2, and
 * zoomed scales a photo's size by a factor.
 */
#include "ui/viewer/FitZoom.h"

namespace FitZoom {

QRect fit(QSize picture, QSize area) {
    const int sw = area.width();
    const int sh = area.height();
    const int pw = picture.width();
    const int ph = picture.height();
    QSize s(pw, ph);
    if (pw <= 0 || ph <= 0)
        s = QSize(0, 0);
    else if (pw > sw || ph > sh) {
        // The picture is wider in ratio than the area, so the width limits it: a 1600x900 picture
        // in an 800x600 area becomes 800x450 and is placed at (0, 75).
        if (double(sw) / sh < double(pw) / ph)
            s = QSize(sw, int(double(ph) / pw * sw));
        else
            s = QSize(int(double(pw) / ph * sh), sh);
    }
    return QRect(int((sw - s.width()) * 0.5), int((sh - s.height()) * 0.5), s.width(), s.height());
}

Step step(float factor, bool in) {
    Step s;
    s.factor = in ? factor + 0.05f : factor - 0.05f;
    if (in && s.factor > 2.0f) {
        s.refusal = QStringLiteral("图片已经最大化");
        return s;
    }
    if (!in && s.factor < 0.05f) {
        s.refusal = QStringLiteral("图片已经最小化");
        return s;
    }
    s.ok = true;
    return s;
}

QSize zoomed(QSize photo, float factor) {
    return QSize(int(double(photo.width()) * double(factor)), int(double(photo.height()) * double(factor)));
}

} // namespace FitZoom
