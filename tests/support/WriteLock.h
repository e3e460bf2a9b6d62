#pragma once
#include <QElapsedTimer>
#include <QString>

// Another program on the counter holding the database's write lock: its own connection on the
// same file with BEGIN IMMEDIATE open until release() or destruction.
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

// Makes every later COMMIT on the connection fail that inserted into table: a row inserted there
// leaves a dangling reference that a deferred foreign key checks only at COMMIT. False when the
// set-up itself failed.
bool refuseCommitsAfterInsertInto(DbOP& db, const QString& table);
// The same for a row deleted from table.
bool refuseCommitsAfterDeleteFrom(DbOP& db, const QString& table);

// Milliseconds that f took.
template <class F>
qint64 millisecondsOf(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}
