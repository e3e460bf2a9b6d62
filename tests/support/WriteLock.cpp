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

bool refuseCommitsAfterInsertInto(DbOP& db, const QString& table) {
    return db.ExecSql(QStringLiteral("PRAGMA foreign_keys = ON")) == 1 &&
           db.ExecSql(QStringLiteral("create table checked (ref integer references cplb(lbID) "
                                     "deferrable initially deferred)")) == 1 &&
           db.ExecSql(QStringLiteral("create trigger dangling after insert on ") + table +
                      QStringLiteral(" begin insert into checked values (-1); end")) == 1;
}
