#pragma once
#include <QElapsedTimer>
#include <QString>

// Another program on the counter holding the database's write lock until release() or destruction:
// its own connection on the same file with BEGIN IMMEDIATE open; on a server, its own connection
// with every table locked in exclusive mode in an open transaction (readers still read, every
// writer waits).
class WriteLock {
public:
    WriteLock();
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool held() const { return held_; }
    void release();

private:
    QString connection_;
    bool held_ = false;
};

class DbOP;

// Makes every later COMMIT fail that inserted into table: a check deferred to the COMMIT (SQLite: a
// dangling reference that a deferred foreign key finds; a server: a deferred constraint trigger
// that raises). False when the set-up itself failed.
bool refuseCommitsAfterInsertInto(DbOP& db, const QString& table);
// The same for a row deleted from table.
bool refuseCommitsAfterDeleteFrom(DbOP& db, const QString& table);
// Makes every later update of a row of table fail at once.
bool refuseUpdatesOf(DbOP& db, const QString& table);

// Milliseconds that f took.
template <class F>
qint64 millisecondsOf(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}
