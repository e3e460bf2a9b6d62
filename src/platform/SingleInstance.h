#pragma once
#include <QString>
#include <memory>

class QLockFile;

// Only one copy of the program runs per desktop user. The lock is held until the object goes.
class SingleInstance {
public:
    // The default lock lives in the user's runtime folder under the program's instance name.
    explicit SingleInstance(const QString& lockPath = defaultLockPath());
    ~SingleInstance();
    // False when another running copy holds the lock.
    bool acquire();

    static QString defaultLockPath();
    // The working folder's own lock: a copy started from another session (another runtime folder)
    // on the same database is caught by it.
    static QString workingFolderLockPath();
    static QString alreadyRunningText() { return QStringLiteral("本系统已在运行中!"); }

private:
    std::unique_ptr<QLockFile> lock_;
};
