/*
 * Computes the compare window's geometry as pure functions of sizes. grid tries every row and
 * column count for the photos and keeps the one whose smallest fitted photo is largest. layout
 * turns that grid into equal pane rects centred in the area, with a caption strip under each, and
 * pageSizes splits a group into pages. CompareZoom holds one factor and one normalized centre
 * shared by all panes. Each pane turns them into its own picture rect through fitted, so every
 * pane shows the same part of its photo. zoomAt and dragBy move the centre, then clampTo pulls it
 * back so no blank edge shows.
 */
#include "ui/compare/ComparePanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ComparePanes {

namespace {

// A size with a zero or negative side counts as 3:2, so a photo whose header gave no size still
// takes part in grid and fitted.
QSize orLandscape(QSize photo) {
    return photo.width() > 0 && photo.height() > 0 ? photo : QSize(3, 2);
}

struct Cells {
    int width = 0;
    int height = 0; // picture and caption
};

// Integer division drops the remainder, which layout later splits as a margin around the grid. The
// height still includes the caption strip.
Cells cellsOf(QSize area, Grid g) {
    return {(area.width() - (g.cols - 1) * Gap) / g.cols, (area.height() - (g.rows - 1) * Gap) / g.rows};
}

} // namespace

// A pane with no room yields an empty size; grid skips such panes before it calls this.
QSize fitted(QSize pane, QSize photo) {
    if (pane.width() <= 0 || pane.height() <= 0)
        return QSize(0, 0);
    photo = orLandscape(photo);
    // qint64 keeps the cross products below from overflowing for large photos. Example: pane
    // 800x600, photo 4000x2000: 4000*600 = 2.4M >= 2000*800 = 1.6M, so the width fills and the
    // height is 2000*800/4000 = 400.
    const qint64 pw = photo.width(), ph = photo.height();
    // Wider than the pane: its width fills the pane's.
    if (pw * pane.height() >= ph * pane.width())
        return QSize(pane.width(), int(ph * pane.width() / pw));
    // Taller than the pane: its height fills the pane's and the width is scaled the same way.
    return QSize(int(pw * pane.height() / ph), pane.height());
}

Grid grid(QSize area, const QList<QSize>& photoSizes) {
    // With no photos the loops never run and the zero Grid comes back; layout then returns no
    // panes.
    const int n = int(photoSizes.size());
    Grid best;
    // Below any real area, so the first grid that fits is taken even if its smallest photo rounds
    // to zero.
    qint64 bestArea = -1;
    for (int rows = 1; rows <= n; ++rows) {
        for (int cols = 1; cols <= n; ++cols) {
            // Filled row by row: the last row has a photo, and the first row fills every column.
            if (rows * cols < n || (rows - 1) * cols >= n || cols > n)
                continue;
            const Cells c = cellsOf(area, {rows, cols});
            const QSize pane(c.width, c.height - CaptionHeight);
            if (pane.width() <= 0 || pane.height() <= 0)
                continue;
            qint64 smallest = std::numeric_limits<qint64>::max();
            for (const QSize& photo : photoSizes) {
                const QSize f = fitted(pane, photo);
                smallest = std::min(smallest, qint64(f.width()) * f.height());
            }
            // Strict > keeps the earlier grid on a tie, and rows is the outer loop, so ties go to
            // fewer rows.
            if (smallest > bestArea) {
                bestArea = smallest;
                best = {rows, cols};
            }
        }
    }
    return best;
}

QList<QRect> layout(QSize area, const QList<QSize>& photoSizes) {
    const Grid g = grid(area, photoSizes);
    if (g.rows == 0)
        return {};
    const int n = int(photoSizes.size());
    const Cells c = cellsOf(area, g);
    // Centres the grid in what integer division left over; y0 does the same for the rows.
    const int x0 = (area.width() - g.cols * c.width - (g.cols - 1) * Gap) / 2;
    const int y0 = (area.height() - g.rows * c.height - (g.rows - 1) * Gap) / 2;
    QList<QRect> panes;
    for (int i = 0; i < n; ++i) {
        const int row = i / g.cols;
        const int col = i % g.cols;
        // Only the last row can hold fewer than cols photos. Example: 3 photos in 2 columns, where
        // row 1 holds 1 and shift is (2 - 1) * (width + Gap) / 2, half a cell.
        const int inRow = std::min(g.cols, n - row * g.cols);
        const int shift = (g.cols - inRow) * (c.width + Gap) / 2;
        panes << QRect(x0 + shift + col * (c.width + Gap), y0 + row * (c.height + Gap), c.width,
                       c.height - CaptionHeight);
    }
    return panes;
}

QRect captionRect(const QRect& pane) {
    // QRect::bottom() is the last row inside the rect, so +1 starts the caption right below the
    // picture without overlap.
    return QRect(pane.left(), pane.bottom() + 1, pane.width(), CaptionHeight);
}

QList<int> pageSizes(int count) {
    if (count < 2)
        return {};
    // Pages of at most 4, as few as that allows. Example: 7 gives 2 pages, 9 gives 3 pages.
    const int pages = (count + 3) / 4;
    QList<int> sizes;
    // The first count % pages pages get one more. Example: 7 over 2 pages gives 3 + 1, then 3, so
    // 4 and 3. 5 gives 3 and 2.
    for (int i = 0; i < pages; ++i)
        sizes << count / pages + (i < count % pages ? 1 : 0);
    return sizes;
}

} // namespace ComparePanes

namespace {

// The one-dimensional clamp: a zoomed side larger than the pane keeps the pane covered.
double clampCentre(double centre, int pane, double zoomed) {
    // Zoomed no larger than the pane: the picture is centred and the centre has nothing to choose.
    if (zoomed <= pane)
        return 0.5;
    // Half the visible part of the photo, as a fraction of it. The centre stays that far from
    // either edge, so the pane stays covered.
    const double half = pane / (2.0 * zoomed);
    return std::clamp(centre, half, 1.0 - half);
}

} // namespace

// The zoomed size comes from the fitted size times factor, rounded.
QRect CompareZoom::pictureRect(QSize pane, QSize photo) const {
    const QSize f = ComparePanes::fitted(pane, photo);
    const int w = int(std::lround(f.width() * factor));
    const int h = int(std::lround(f.height() * factor));
    const auto side = [](int paneSide, int zoomed, double c) {
        if (zoomed <= paneSide)
            return (paneSide - zoomed) / 2;
        // Puts the normalized centre c at the pane's middle. The clamp keeps the start between
        // paneSide - zoomed and 0, so no blank edge shows. Example: pane 800, zoomed 1600, c 0.5:
        // start 400 - 800 = -400, inside [-800, 0].
        const int start = int(std::lround(paneSide / 2.0 - c * zoomed));
        return std::clamp(start, paneSide - zoomed, 0);
    };
    return QRect(side(pane.width(), w, centre.x()), side(pane.height(), h, centre.y()), w, h);
}

QPointF CompareZoom::photoPoint(QSize pane, QSize photo, QPointF at) const {
    const QRect r = pictureRect(pane, photo);
    if (r.isEmpty())
        return QPointF(0.5, 0.5);
    // A normalized photo point; it lies outside 0..1 when `at` is off the picture.
    return QPointF((at.x() - r.x()) / r.width(), (at.y() - r.y()) / r.height());
}

void CompareZoom::zoomAt(double newFactor, QSize pane, QSize photo, QPointF at) {
    // Read with the old factor, before the factor changes below.
    const QPointF p = photoPoint(pane, photo, at);
    factor = std::clamp(newFactor, MinFactor, MaxFactor);
    const QSize f = ComparePanes::fitted(pane, photo);
    if (f.isEmpty())
        return;
    // In pictureRect, at = start + p * zoomed and start = pane / 2 - centre * zoomed. Solving for
    // centre gives (pane / 2 - at) / zoomed + p, with zoomed at the new factor, so p stays under
    // `at`.
    centre = QPointF((pane.width() / 2.0 - at.x()) / (f.width() * factor) + p.x(),
                     (pane.height() / 2.0 - at.y()) / (f.height() * factor) + p.y());
    clampTo(pane, photo);
}

void CompareZoom::dragBy(QPointF startCentre, QPoint delta, QSize pane, QSize photo) {
    const QSize f = ComparePanes::fitted(pane, photo);
    if (f.isEmpty())
        return;
    // The picture follows the pointer, so the centre moves the other way. Pixels are divided by
    // the zoomed size to get the normalized distance. Working from startCentre each time keeps
    // rounding from adding up over a drag.
    centre = QPointF(startCentre.x() - delta.x() / (f.width() * factor),
                     startCentre.y() - delta.y() / (f.height() * factor));
    clampTo(pane, photo);
}

void CompareZoom::clampTo(QSize pane, QSize photo) {
    const QSize f = ComparePanes::fitted(pane, photo);
    centre = QPointF(clampCentre(centre.x(), pane.width(), f.width() * factor),
                     clampCentre(centre.y(), pane.height(), f.height() * factor));
}
