#include "WriteLock.h"

#include "core/DbOP.h"
#include "core/Folders.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
QAtomicInt counter;
}

WriteLock::WriteLock() : connection_(QStringLiteral("writelock-%1").arg(counter.fetchAndAddRelaxed(1))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(Folders::databaseFile());
    if (!db.open())
        return;
    QSqlQuery q(db);
    held_ = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void WriteLock::release() {
    if (!held_)
        return;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.exec(QStringLiteral("ROLLBACK"));
    held_ = false;
}

WriteLock::~WriteLock() {
    release();
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

namespace {
bool refuseCommitsAfter(DbOP& db, const QString& event) {
    return db.ExecSql(QStringLiteral("PRAGMA foreign_keys = ON")) == 1 &&
           db.ExecSql(QStringLiteral("create table if not exists checked (ref integer references cplb(lbID) "
                                     "deferrable initially deferred)")) == 1 &&
           db.ExecSql(QStringLiteral("create trigger dangling_%1 after %2 begin insert into checked values (-1); end")
                          .arg(counter.fetchAndAddRelaxed(1))
                          .arg(event)) == 1;
}
} // namespace

bool refuseCommitsAfterInsertInto(DbOP& db, const QString& table) {
    return refuseCommitsAfter(db, QStringLiteral("insert on ") + table);
}

bool refuseCommitsAfterDeleteFrom(DbOP& db, const QString& table) {
    return refuseCommitsAfter(db, QStringLiteral("delete on ") + table);
}
