#pragma once
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>

// Where the compare window puts 2 to 4 photos side by side, and how it zooms them together.
namespace ComparePanes {
// Between two panes.
constexpr int Gap = 8;
// Below each picture, for its caption line.
constexpr int CaptionHeight = 28;

struct Grid {
    int rows = 0;
    int cols = 0;
    bool operator==(const Grid&) const = default;
};
// The grid whose smallest fitted photo is largest (no empty full row or column); ties go to fewer
// rows. Unknown sizes count as 3:2 landscape.
Grid grid(QSize area, const QList<QSize>& photoSizes);

// The picture rects of the panes, in photo order, row by row, equal in size and inside area.
// Each pane's caption goes in captionRect(pane), right below it (also inside area). A last row with
// fewer photos is centred.
QList<QRect> layout(QSize area, const QList<QSize>& photoSizes);
QRect captionRect(const QRect& pane);

// A photo's size scaled to fit the pane, keeping its aspect ratio (up or down).
QSize fitted(QSize pane, QSize photo);

// How a group of count similar photos is shown a page at a time: pages of 2 to 4, as few as can be,
// as even as can be, the larger ones first (7: 4 then 3). None below 2.
QList<int> pageSizes(int count);
} // namespace ComparePanes

// The zoom all panes share: a factor of each photo's fit and the photo point (normalized 0..1) at the
// centre of the panes.
struct CompareZoom {
    static constexpr double MinFactor = 1.0;
    static constexpr double MaxFactor = 4.0;
    static constexpr double Step = 1.25;

    double factor = MinFactor;
    QPointF centre{0.5, 0.5};

    // Where the picture goes in a pane (pane coordinates): a side larger than the pane never shows a
    // blank edge, a smaller one is centred.
    QRect pictureRect(QSize pane, QSize photo) const;
    // The photo point (normalized) at a pane point, as the picture is drawn now.
    QPointF photoPoint(QSize pane, QSize photo, QPointF at) const;

    // A new factor (clamped to the range) keeping the photo point under `at` of this pane where it is.
    void zoomAt(double newFactor, QSize pane, QSize photo, QPointF at);
    // The centre moved by a pointer movement of `delta` pixels in this pane (the picture follows).
    void dragBy(QPointF startCentre, QPoint delta, QSize pane, QSize photo);
    // Keeps the centre where this pane's picture shows no blank edge.
    void clampTo(QSize pane, QSize photo);
    void reset() { *this = CompareZoom(); }
    bool operator==(const CompareZoom&) const = default;
};
