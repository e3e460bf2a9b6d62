/*
 * Builds the fixed-size list tiles: a dark grey square with the picture scaled into a centred box
 * that keeps its aspect, or a grey cross.
 */
#include "imaging/ThumbTile.h"

#include <QImageReader>
#include <QPainter>

namespace ThumbTile {

QRect placement(int w, int h) {
    // A zero or negative size fills the whole tile.
    if (w <= 0 || h <= 0)
        return QRect(0, 0, Size, Size);
    // Portrait: full height, width 120 / (h / w), centred across; 80 x 160 gives 60 wide at x =
    // 30. Landscape and square go the other way.
    if (w < h) {
        const double r = double(h) / w;
        const int sw = int(Size / r);
        return QRect((Size - sw) / 2, 0, sw, Size);
    }
    const double r = double(w) / h;
    const int sh = int(Size / r);
    return QRect(0, (Size - sh) / 2, Size, sh);
}

QImage fromImage(const QImage& picture) {
    QImage tile(Size, Size, QImage::Format_RGB32);
    tile.fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter p(&tile);
    if (picture.isNull()) {
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
        p.drawLine(30, 30, 90, 90);
        p.drawLine(90, 30, 30, 90);
        return tile;
    }
    const QRect at = placement(picture.width(), picture.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(at, picture);
    return tile;
}

QImage make(const QString& smallCopyPath) {
    QImageReader reader(smallCopyPath);
    // Small copies are already upright; keep them as they are.
    reader.setAutoTransform(false);
    return fromImage(reader.read());
}

} // namespace ThumbTile
