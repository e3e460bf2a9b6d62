/*
 * Resolves the program's folders and files: each one is a test override when one is set, else a
 * default. The default is the program's own folder, the process's current folder or the user's
 * generic config location. The work root, design root and database paths are always built from
 * workingFolder(), so one setWorkingFolder call moves all three.
 */
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
// Empty means "not set"; the setters store the text as given, so an empty text restores the
// default.
QString programOverride;
QString workingOverride;
QString dataSourceOverride;

QString join(const QString& folder, const QString& name) {
    return QDir::cleanPath(QDir(folder).filePath(name));
}
} // namespace

namespace Folders {

QString programFolder() {
    return programOverride.isEmpty() ? QCoreApplication::applicationDirPath() : programOverride;
}

QString workingFolder() {
    return workingOverride.isEmpty() ? QDir::currentPath() : workingOverride;
}

QString dataSourceFile() {
    if (!dataSourceOverride.isEmpty())
        return dataSourceOverride;
    // Qt's writable generic config location; the file sits in a "xuanpian" subfolder there, and
    // join cleans the resulting path.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return join(config, QStringLiteral("xuanpian/datasources.ini"));
}

QString workRoot() {
    return join(workingFolder(), QStringLiteral("澄枫选片"));
}

QString designRoot() {
    return join(workingFolder(), QStringLiteral("澄枫设计"));
}

QString databaseFile() {
    return join(workingFolder(), QStringLiteral("chengfeng.db"));
}

void setProgramFolder(const QString& path) {
    programOverride = path;
}

void setWorkingFolder(const QString& path) {
    workingOverride = path;
}

void setDataSourceFile(const QString& path) {
    dataSourceOverride = path;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace Folders
