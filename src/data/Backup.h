#pragma once
#include <QDate>
#include <QString>

// Copies of the embedded database file, made with SQLite's online backup: a consistent copy of what
// was committed, taken while the program and its worker go on writing. A copy is written beside
// its name first and renamed into place, so a failed one leaves no half file.
namespace Backup {
struct Result {
    bool ok = false;
    QString error; // what the user is told when not ok
    QString file;  // the copy written (daily: empty when today's was there already)
};

// A new file `target` holding the database `source`; refused when target exists.
Result copy(const QString& source, const QString& target);

// Empty when `file` is a database of this program that this version can open; otherwise why not.
QString checkRestorable(const QString& file);

// Puts the backup in place of the database: it is checked, the database as it is now is first
// copied to `safetyCopy`, then the backup's pages are written into the database file (its journal
// keeps it whole should that fail). The program must not be running.
Result restore(const QString& backupFile, const QString& databaseFile, const QString& safetyCopy);

// Today's copy in folder ("chengfeng-yyyyMMdd.db") unless it is there; then only the newest
// `keep` daily copies stay.
Result daily(const QString& databaseFile, const QString& folder, const QDate& today, int keep);
QString dailyName(const QDate& day);

constexpr int DefaultKeep = 14;
} // namespace Backup
