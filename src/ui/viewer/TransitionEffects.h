#pragma once
#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>

// The fourteen transition effects of the slideshow as geometry: at each step, rectangles of the new
// picture are copied onto the blank picture area (destination <- source), or, for the circle, the
// picture is drawn inside an ellipse.
namespace TransitionEffects {
constexpr int Count = 14;

struct Frame {
    QList<QPair<QRect, QRect>> copies; // destination, source
    QRect ellipse;                     // the circle effect draws the whole picture clipped to it
};

// Number of steps of effect k for a picture of the given size (all steps included).
int stepCount(int k, QSize picture);
// What step s (0 .. stepCount - 1) of effect k draws.
Frame frame(int k, int s, QSize picture);
// The effect for a slideshow step: the same within one second.
int pick(qint64 secondsSinceEpoch);
} // namespace TransitionEffects
