#pragma once
#include <QString>

// Deleting folders the program made. A folder is only removed when it lies below one of the
// program's own roots, so a wrong or empty path never takes anything else with it.
namespace FolderTree {
// Removes folder and everything in it when it lies strictly below root; false otherwise or when
// something could not be removed.
bool removeBelow(const QString& root, const QString& folder);
// True when path lies strictly below root (after resolving "." and "..").
bool isBelow(const QString& root, const QString& path);
} // namespace FolderTree
