#pragma once
#include <QString>
#include <QStringList>

// The photos of a folder: its ".jpg" files, letter case ignored, sorted by name.
namespace PhotoFiles {
QStringList list(const QString& folder);
} // namespace PhotoFiles
