#pragma once
#include <QString>
#include <functional>

// Deleting folders the program made. A folder is only removed when it lies below one of the
// program's own roots, so a wrong or empty path never takes anything else with it.
namespace FolderTree {
// Removes folder and everything in it when it lies strictly below root, also once symbolic links
// are resolved; false otherwise or when something could not be removed. A link found inside is
// removed as a link: what it points to is never touched. progress (0..100) is called as entries go.
bool removeBelow(const QString& root, const QString& folder, const std::function<void(int)>& progress = {});
// True when path lies strictly below root (after resolving "." and "..").
bool isBelow(const QString& root, const QString& path);
// isBelow, and the part of path that exists already is really in root once links are resolved,
// so folders made along path are made inside root.
bool staysBelow(const QString& root, const QString& path);
} // namespace FolderTree
