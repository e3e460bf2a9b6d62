#include "platform/SingleInstance.h"

#include "platform/Folders.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& lockPath) : lock_(std::make_unique<QLockFile>(lockPath)) {
    // A copy that crashed leaves its lock behind; QLockFile notices the dead process, the age is a fallback.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    return lock_->tryLock(0);
}

QString SingleInstance::workingFolderLockPath() {
    return QDir(Folders::workingFolder()).filePath(QStringLiteral(".xuanpian.lock"));
}

QString SingleInstance::defaultLockPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("澄枫选片伴侣.lock"));
}
