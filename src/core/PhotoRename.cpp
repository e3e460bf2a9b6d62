/*
 * Renames one photo's file in each of several folders together with its database record, under a
 * process-wide mutex that the display-copy placing also takes. checkName refuses unsafe, over-long
 * or already taken names. apply renames folder by folder and remembers each move. If a rename or
 * the record update in its transaction fails, it renames the moved files back in reverse order and
 * lists any it could not restore. An empty result means the rename went through.
 */
#include "PhotoRename.h"

#include "Transaction.h"

#include "DbOP.h"
#include "shared/SafeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

namespace PhotoRename {

std::mutex& filesLock() {
    // One static mutex for the whole process, so every caller of filesLock shares it.
    static std::mutex m;
    return m;
}

QString checkName(const QStringList& folders, const QString& oldName, const QString& newName) {
    // An unchanged name is no error; apply then only runs the record update.
    if (newName == oldName)
        return QString();
    if (!SafeName::isSafe(newName))
        return QStringLiteral("文件名“%1”不能使用，照片未改名！").arg(newName);
    // Most file systems take at most 255 bytes for one name.
    if (newName.toUtf8().size() > 255)
        return QStringLiteral("文件名“%1”太长，照片未改名！").arg(newName);
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString target = QDir(folder).filePath(newName);
        const QString source = QDir(folder).filePath(oldName);
        // A name differing only in letter case is the same file on some file systems.
        if (QFileInfo::exists(target) && QFileInfo(target).canonicalFilePath() != QFileInfo(source).canonicalFilePath())
            return QStringLiteral("文件“%1”已存在，照片未改名！").arg(QDir::toNativeSeparators(target));
    }
    return QString();
}

QString apply(DbOP& db, const QStringList& folders, const QString& oldName, const QString& newName,
              const std::function<bool()>& updateRecord) {
    const QString bad = checkName(folders, oldName, newName);
    if (!bad.isEmpty())
        return bad;
    // Held until the record is committed or the files are put back, so place() never reads a name
    // that the files do not yet carry.
    const std::lock_guard<std::mutex> held(filesLock());
    std::vector<std::pair<QString, QString>> done;
    QStringList stuck;
    auto undo = [&] {
        // Reverse order puts the files back in the opposite order from the one they were moved in.
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            if (!QFile::rename(it->second, it->first))
                stuck << QDir::toNativeSeparators(it->second);
    };
    // What to say when the files could not all be put back.
    auto withStuck = [&](const QString& message) {
        return stuck.isEmpty() ? message
                               : message + QStringLiteral("\n以下文件未能改回原名，请手工改回：\n") +
                                     stuck.join(QLatin1Char('\n'));
    };
    if (newName != oldName) {
        for (const QString& folder : folders) {
            if (folder.isEmpty())
                continue;
            const QString from = QDir(folder).filePath(oldName);
            const QString to = QDir(folder).filePath(newName);
            // A copy missing from one folder leaves that folder alone.
            if (!QFileInfo::exists(from))
                continue;
            if (!QFile::rename(from, to)) {
                undo();
                return withStuck(QStringLiteral("照片文件“%1”无法改名，照片未改名！").arg(QDir::toNativeSeparators(from)));
            }
            done.emplace_back(from, to);
        }
    }
    Transaction t(db);
    // The files are already renamed here, so a record that cannot be begun, updated or committed
    // undoes the file moves too.
    if (!t.began() || !updateRecord() || !t.commit()) {
        undo();
        return withStuck(QStringLiteral("照片记录无法保存，照片未改名！"));
    }
    // Empty text tells the caller the rename went through.
    return QString();
}

} // namespace PhotoRename
