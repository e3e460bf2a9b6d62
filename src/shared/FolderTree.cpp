/*
 * Guards folder deletion: isBelow compares cleaned absolute paths by prefix, and removeBelow
 * deletes recursively only when that check passes.
 */
#include "FolderTree.h"

#include <QDir>
#include <QFileInfo>

namespace FolderTree {

bool isBelow(const QString& root, const QString& path) {
    if (root.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    const QString r = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps /data/photos2 from counting as below /data/photos, and the size check
    // rules out the root itself.
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return p.startsWith(prefix, Qt::CaseSensitive) && p.size() > prefix.size();
}

bool removeBelow(const QString& root, const QString& folder) {
    if (!isBelow(root, folder))
        return false;
    QDir d(folder);
    if (!d.exists())
        return true;
    return d.removeRecursively();
}

} // namespace FolderTree
