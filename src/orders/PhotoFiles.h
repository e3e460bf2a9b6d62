#pragma once
#include <QString>
#include <QStringList>

// The photos of a folder: its ".jpg" files, letter case ignored, sorted by name.
namespace PhotoFiles {
QStringList list(const QString& folder);
// A photo's name stays its file name in the order's folders, the deliveries and the renames: it
// must pass the rule for names typed by the user.
bool usableName(const QString& name);
} // namespace PhotoFiles
