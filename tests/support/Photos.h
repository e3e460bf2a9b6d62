#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>

namespace cv {
class Mat;
}

// Test photos: small JPEGs of exact sizes, written with libjpeg-turbo.
namespace Photos {
// A BGR picture as a JPEG (4:2:0), or a one-channel one as a greyscale JPEG, at the given quality.
QByteArray encode(const cv::Mat& bgr, int quality = 95);
// A JPEG as a BGR picture, as stored (no EXIF turn); empty when unreadable.
cv::Mat decode(const QByteArray& jpeg);
// A picture with a gradient and a mark in its top-left corner; seed varies the content.
QByteArray jpeg(int width, int height, int seed = 0);
// The same JPEG with an EXIF orientation tag spliced in after its start marker.
QByteArray withOrientation(const QByteArray& jpeg, int orientation);
bool write(const QString& path, const QByteArray& bytes);
bool write(const QString& path, int width, int height, int seed = 0);
// Width and height of a JPEG file as stored, (-1, -1) when unreadable.
QSize sizeOf(const QString& path);
QByteArray read(const QString& path);
} // namespace Photos
