#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>

// Test photos: small JPEGs of exact sizes, written with OpenCV.
namespace Photos {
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
