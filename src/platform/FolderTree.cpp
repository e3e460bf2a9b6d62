#include "platform/FolderTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace FolderTree {

bool isBelow(const QString& root, const QString& path) {
    if (root.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    const QString r = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return p.startsWith(prefix, Qt::CaseSensitive) && p.size() > prefix.size();
}

bool staysBelow(const QString& root, const QString& path) {
    if (!isBelow(root, path))
        return false;
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        return !QFileInfo(root).isSymLink(); // made along with path
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && !QFileInfo(existing).isRoot())
        existing = QFileInfo(existing).path();
    const QString real = QFileInfo(existing).canonicalFilePath();
    return !real.isEmpty() && (real == realRoot || isBelow(realRoot, real));
}

namespace {

// A link (or a Windows junction) is removed itself; a file is removed; a folder only when empty.
bool removeEntry(const QFileInfo& e) {
    if (e.isJunction())
        return QDir().rmdir(e.absoluteFilePath());
    if (e.isSymLink() || !e.isDir())
        return QFile::remove(e.absoluteFilePath());
    return QDir().rmdir(e.absoluteFilePath());
}

} // namespace

bool removeBelow(const QString& root, const QString& folder, const std::function<void(int)>& progress) {
    if (!isBelow(root, folder))
        return false;
    const QFileInfo top(folder);
    if (!top.exists() && !top.isSymLink())
        return true;
    // A link on the way (or the folder itself being one) could lead anywhere: the real place counts.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realFolder = top.canonicalFilePath();
    if (realRoot.isEmpty() || realFolder.isEmpty() || !isBelow(realRoot, realFolder))
        return false;
    if (top.isSymLink() || top.isJunction() || !top.isDir())
        return removeEntry(top);

    // Listed first, so progress can be told; links to folders are listed, never entered.
    QList<QFileInfo> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.fileInfo();
    }
    const qsizetype total = entries.size() + 1;
    qsizetype done = 0;
    int told = -1;
    auto tell = [&] {
        ++done;
        const int percent = static_cast<int>(done * 100 / total);
        if (progress && percent != told)
            progress(told = percent);
    };
    bool ok = true;
    // Files and links first, then the folders, deepest first (the iterator lists a folder before
    // what is in it).
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink() && !e.isJunction())
            continue;
        ok = removeEntry(e) && ok;
        tell();
    }
    for (auto e = entries.crbegin(); e != entries.crend(); ++e) {
        if (!e->isDir() || e->isSymLink() || e->isJunction())
            continue;
        ok = removeEntry(*e) && ok;
        tell();
    }
    ok = QDir().rmdir(top.absoluteFilePath()) && ok;
    tell();
    return ok && !QFileInfo::exists(folder);
}

} // namespace FolderTree
