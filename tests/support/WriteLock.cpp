/*
 * Opens a second, separately named connection to the configured database and keeps a write lock on
 * it inside an open transaction until release() or destruction, and installs triggers that make
 * later commits or updates fail. The constructor picks the path by driver: a QPSQL entry gets
 * every public table locked in exclusive mode by a loop run on the server, and any other entry
 * opens the local database file and starts BEGIN IMMEDIATE. release() rolls that transaction back,
 * which drops the lock; the destructor releases, closes the connection in an inner scope and only
 * then removes it. The trigger helpers draw numbers from the same counter as the connection names,
 * so each trigger they create gets its own name.
 */
#include "WriteLock.h"

#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Folders.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
// Shared by connection names and trigger names; each fetchAndAdd hands out a new number, so two
// locks alive at once, or two triggers on one table, never get the same name.
QAtomicInt counter;
}

// Names run "writelock-0", "writelock-1" and so on; reusing a name in addDatabase would replace
// the connection already registered under it.
WriteLock::WriteLock() : connection_(QStringLiteral("writelock-%1").arg(counter.fetchAndAddRelaxed(1))) {
    const DataSourceEntry e = DataSource::lookup(DataSource::Name);
    if (e.driver == QLatin1String("QPSQL")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, connection_);
        db.setHostName(e.host);
        db.setPort(e.port);
        db.setUserName(e.user);
        db.setPassword(e.password);
        db.setDatabaseName(e.database);
        // On a failed open held_ stays false, and the destructor still removes the registered
        // connection.
        if (!db.open())
            return;
        QSqlQuery q(db);
        // The server quotes each table's name itself.
        held_ = q.exec(QStringLiteral("begin")) &&
                q.exec(QStringLiteral("do $$ declare t record; begin "
                                      "for t in select tablename from pg_tables where schemaname = 'public' loop "
                                      "execute format('lock table %I in exclusive mode', t.tablename); "
                                      "end loop; end $$"));
        // held_ is true only when both the transaction start and the locking loop succeeded; the
        // locks last as long as that transaction.
        return;
    }
    // Whatever the entry's driver, every entry that is not QPSQL locks the local database file.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(Folders::databaseFile());
    if (!db.open())
        return;
    QSqlQuery q(db);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so other connections can still read but
    // any writer gets busy until the ROLLBACK.
    held_ = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void WriteLock::release() {
    // A second call, or a call after a failed constructor, does nothing.
    if (!held_)
        return;
    // The false argument looks the connection up without opening it again.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.exec(QStringLiteral("ROLLBACK"));
    held_ = false;
}

WriteLock::~WriteLock() {
    release();
    {
        // The handle lives in an inner block so that no QSqlDatabase copy is still alive when
        // removeDatabase runs, which Qt would otherwise warn about.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

namespace {

// A function for the server's triggers that refuses whatever fired it.
bool serverRefusal(DbOP& db) {
    // Each set-up step counts as done only when ExecSql returns 1; "create or replace" lets every
    // later trigger reuse the one function.
    return db.ExecSql(QStringLiteral("create or replace function xp_test_refuse() returns trigger language plpgsql "
                                     "as $$ begin raise exception 'refused by the test'; end $$")) == 1;
}

bool refuseCommitsAfter(DbOP& db, const QString& event) {
    const int n = counter.fetchAndAddRelaxed(1);
    // On a server the deferred constraint trigger fires for each row of the event, for example
    // "insert on cplb", but raises only at COMMIT.
    if (db.isServer())
        return serverRefusal(db) &&
               db.ExecSql(QStringLiteral("create constraint trigger refuse_commit_%1 after %2 deferrable initially "
                                         "deferred for each row execute function xp_test_refuse()")
                              .arg(n)
                              .arg(event)) == 1;
    return db.ExecSql(QStringLiteral("PRAGMA foreign_keys = ON")) == 1 &&
           db.ExecSql(QStringLiteral("create table if not exists checked (ref integer references cplb(lbID) "
                                     "deferrable initially deferred)")) == 1 &&
           db.ExecSql(QStringLiteral("create trigger dangling_%1 after %2 begin insert into checked values (-1); end")
                          .arg(n)
                          .arg(event)) == 1;
}

} // namespace

bool refuseCommitsAfterInsertInto(DbOP& db, const QString& table) {
    // The event text is pasted into the trigger statement unquoted, giving for example "insert on
    // cplb".
    return refuseCommitsAfter(db, QStringLiteral("insert on ") + table);
}

bool refuseCommitsAfterDeleteFrom(DbOP& db, const QString& table) {
    return refuseCommitsAfter(db, QStringLiteral("delete on ") + table);
}

bool refuseUpdatesOf(DbOP& db, const QString& table) {
    const int n = counter.fetchAndAddRelaxed(1);
    // A BEFORE UPDATE trigger raises on the first row, so the UPDATE statement itself fails rather
    // than a later COMMIT.
    if (db.isServer())
        return serverRefusal(db) &&
               db.ExecSql(QStringLiteral("create trigger refuse_update_%1 before update on %2 for each row execute "
                                         "function xp_test_refuse()")
                              .arg(n)
                              .arg(table)) == 1;
    // raise(abort, ...) ends the SQLite statement with that message as its error.
    return db.ExecSql(QStringLiteral("create trigger refuse_update_%1 before update on %2 begin "
                                     "select raise(abort, 'refused by the test'); end")
                          .arg(n)
                          .arg(table)) == 1;
}
