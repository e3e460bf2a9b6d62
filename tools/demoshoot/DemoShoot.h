#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// A made-up customer shoot for trying the program: photo-like JPEGs with camera names, sizes and
// EXIF blocks, drawn from a seed (the same seed gives the same files). Nothing real is copied.
namespace DemoShoot {

struct Photo {
    QString name;        // camera-like file name
    int width = 0;       // as stored in the file
    int height = 0;
    int orientation = 1; // EXIF orientation: 1 upright, 6 or 8 stored sideways
    QString camera;      // EXIF Make and Model, "Make|Model"
    QString taken;       // EXIF DateTime, "YYYY:MM:DD HH:MM:SS"
    quint32 seed = 0;    // the picture's own seed
};

// The photos of the shoot, in shooting order (about 30).
std::vector<Photo> plan(quint32 seed);

// The photo as a JPEG file's bytes (quality 90, with its EXIF block); empty when encoding failed.
QByteArray render(const Photo& photo);

struct Result {
    int written = 0;
    QString failure; // empty when every photo was written
};

// Writes the shoot into `folder` (made if missing) on up to two threads; existing files of the same
// names are replaced.
Result write(const QString& folder, quint32 seed);

} // namespace DemoShoot
