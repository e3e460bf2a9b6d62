#pragma once
#include <QRect>
#include <QSize>
#include <QString>

// Sizing the picture in the viewer.
namespace FitZoom {
// Where a picture of the given size goes in an area: at its own size when it fits, else scaled to the
// area's width or height by the aspect ratios; centred.
QRect fit(QSize picture, QSize area);

struct Step {
    bool ok = false;
    float factor = 0.0f;
    QString refusal; // "图片已经最大化" / "图片已经最小化" when out of bounds
};
// One zoom step of 0.05 in single precision; the factor stays within 0.05 and 2.
Step step(float factor, bool in);
// The rendered size of a W x H photo at a factor (truncated).
QSize zoomed(QSize photo, float factor);
} // namespace FitZoom
