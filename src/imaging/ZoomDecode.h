#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// A photo decoded for zooming, finer than its display copy. The viewer and the compare window both
// draw from the display copy at once and swap in one of these when it arrives, at the same place.
struct ZoomPicture {
    QImage image;
    QImage half;         // the same at half the size, for strong reductions (1/1 decodes only)
    int denominator = 0; // decoded at 1/denominator of the photo; 0: nothing decoded
    QSize size;          // the photo's upright size at 1/1
    bool isNull() const { return image.isNull(); }
    // Fine enough to draw the photo at `factor` of its size without enlarging.
    bool covers(double factor) const { return !image.isNull() && denominator <= denominatorFor(factor); }
    qint64 bytes() const { return image.sizeInBytes() + half.sizeInBytes(); }

    // The coarsest DCT scale that still covers a factor: 1/2 covers factors up to 0.5.
    static int denominatorFor(double factor);
};

namespace ZoomDecode {
// The photo at path, upright, at 1/denominator (1, 2, 4 or 8); not a JPEG: Qt's reader. Null when
// unreadable. Threads: any.
ZoomPicture decode(const QString& path, int denominator);
// The photo's upright size from its header (the start of the file only); invalid when unreadable.
QSize uprightSize(const QString& path);
} // namespace ZoomDecode
