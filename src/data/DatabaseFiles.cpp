/*
 * Counts the open connections on each SQLite file under a mutex, so that code about to open a path
 * can ask whether it is one of those files. add() and remove() raise and lower the count, and an
 * entry goes only when its count reaches zero. The lookups work on a snapshot that lists each
 * registered file with its companions.
 */
#include "data/DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QMutex mutex;
// Cleaned absolute path -> number of connections on it.
QMap<QString, int> open;

// The empty suffix stands for the database file itself.
const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};

QString cleaned(const QString& path) {
    // Makes relative and absolute spellings of a path match; links are left to the stat
    // comparison.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QStringList registeredFiles() {
    QStringList files;
    QMutexLocker lock(&mutex);
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        for (const char* s : suffixes)
            files << it.key() + QLatin1String(s);
    // A copy is returned, so the stat calls below run without holding the mutex.
    return files;
}

} // namespace

namespace DatabaseFiles {

void add(const QString& databaseFile) {
    QMutexLocker lock(&mutex);
    ++open[cleaned(databaseFile)];
}

void remove(const QString& databaseFile) {
    QMutexLocker lock(&mutex);
    const QString key = cleaned(databaseFile);
    auto it = open.find(key);
    // Removing a path that was never added does nothing.
    if (it != open.end() && --it.value() <= 0)
        open.erase(it);
}

bool hasDatabaseName(const QString& path) {
    if (path.isEmpty())
        return false;
    return registeredFiles().contains(cleaned(path));
}

bool isDatabaseFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QStringList files = registeredFiles();
    if (files.contains(cleaned(path)))
        return true;
#ifdef Q_OS_UNIX
    // The same file under another name (a link): compare device and inode. stat() opens nothing.
    struct stat candidate {};
    // A path that cannot be stat'ed, such as one that does not exist, is not treated as a database
    // file.
    if (::stat(QFile::encodeName(path).constData(), &candidate) != 0)
        return false;
    for (const QString& f : files) {
        struct stat own {};
        if (::stat(QFile::encodeName(f).constData(), &own) == 0 && own.st_dev == candidate.st_dev &&
            own.st_ino == candidate.st_ino)
            return true;
    }
#endif
    return false;
}

} // namespace DatabaseFiles
