#pragma once
#include <QImage>
#include <QRect>
#include <QString>

// The 120 x 120 tiles of the thumbnail lists: the small copy scaled to fit, centred, with strips
// beside it.
namespace ThumbTile {
constexpr int Size = 120;
// Where a picture of w x h goes inside the tile.
QRect placement(int w, int h);
// The tile of a small copy; a grey tile with a cross when the file cannot be read.
QImage make(const QString& smallCopyPath);
QImage fromImage(const QImage& picture);
} // namespace ThumbTile
