/*
 * Reads and writes the staff accounts in userinfo through DbOP. Each function runs one
 * parameterised query and turns its outcome into a bool, a Check, a First or an optional.
 * Passwords are stored only as the result of PasswordHash::hash and are compared with
 * PasswordHash::verify. An empty hash counts as a failure before anything is written. createFirst
 * runs its count and its insert inside one Transaction.
 */
#include "orders/Accounts.h"

#include "data/DbOP.h"
#include "platform/PasswordHash.h"
#include "data/Transaction.h"

namespace Accounts {

// A query that fails and an empty table both give false here. anyAccount keeps the two apart.
bool any(DbOP& db) {
    const DbRows rows = db.query(QStringLiteral("select count(*) as n from userinfo"));
    return rows.ok() && rows.intField(QStringLiteral("n")) > 0;
}

std::optional<bool> anyAccount(DbOP& db) {
    const DbRows rows = db.query(QStringLiteral("select count(*) as n from userinfo"));
    if (!rows)
        return std::nullopt;
    return rows.intField(QStringLiteral("n")) > 0;
}

bool exists(DbOP& db, const QString& name) {
    const DbRows rows = db.query(QStringLiteral("select username from userinfo where username = ?"), {name});
    return rows.ok() && !rows.Eof();
}

// Failed comes only from a query that could not run. An unknown name and a wrong password both
// give NoMatch, so a caller cannot tell which of the two it was.
Check verify(DbOP& db, const QString& name, const QString& password) {
    const DbRows rows = db.query(QStringLiteral("select password from userinfo where username = ?"), {name});
    if (!rows)
        return Check::Failed;
    if (rows.Eof())
        return Check::NoMatch;
    return PasswordHash::verify(rows.field(QStringLiteral("password")), password) ? Check::Match
                                                                                  : Check::NoMatch;
}

bool isManager(DbOP& db, const QString& name) {
    const DbRows rows = db.query(QStringLiteral("select manager from userinfo where username = ?"), {name});
    return rows.ok() && !rows.Eof() && rows.flag(QStringLiteral("manager"));
}

// Success needs both ExecSql returning 1 and exactly one row affected.
bool create(DbOP& db, const QString& name, const QString& password, bool manager) {
    const QString h = PasswordHash::hash(password);
    if (h.isEmpty())
        return false;
    return db.ExecSql(QStringLiteral("insert into userinfo (username, password, manager) values (?, ?, ?)"),
                      {name, h, manager ? 1 : 0}) == 1 &&
           db.rowsAffected() == 1;
}

// The steps run in a fixed order: hash, begin, lock (server only), count, insert, commit. Every
// step that fails returns before the commit.
First createFirst(DbOP& db, const QString& name, const QString& password) {
    // Hashed before the lock is taken: the other counter waits only for the count and the insert.
    const QString h = PasswordHash::hash(password);
    if (h.isEmpty())
        return First::Failed;
    Transaction t(db);
    if (!t.began())
        return First::Failed;
    // On SQLite the immediate transaction holds the write lock already; a server's default isolation
    // would let both counters count no rows, so the table is locked for writing first.
    if (db.isServer() && db.ExecSql(QStringLiteral("lock table userinfo in exclusive mode")) != 1)
        return First::Failed;
    const std::optional<bool> some = anyAccount(db);
    if (!some)
        return First::Failed;
    if (*some)
        return First::AccountExists;
    // The first account is always made a manager (flag 1).
    if (db.ExecSql(QStringLiteral("insert into userinfo (username, password, manager) values (?, ?, ?)"), {name, h, 1}) != 1 ||
        db.rowsAffected() != 1)
        return First::Failed;
    // Created is reported only when the commit succeeds, even after a good insert.
    return t.commit() ? First::Created : First::Failed;
}

// A name with no row matches nothing and affects 0 rows, so the result is false.
bool setPassword(DbOP& db, const QString& name, const QString& newPassword) {
    const QString h = PasswordHash::hash(newPassword);
    if (h.isEmpty())
        return false;
    return db.ExecSql(QStringLiteral("update userinfo set password = ? where username = ?"), {h, name}) == 1 &&
           db.rowsAffected() == 1;
}

} // namespace Accounts
