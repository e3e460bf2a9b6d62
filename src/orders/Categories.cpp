/*
 * Runs the category queries on cplb, each returning a DbResult that carries the database's
 * failure. count reads column n of a count query. change returns the rows affected, so 0 means no
 * row had that name, which is not a failure.
 */
#include "orders/Categories.h"

#include "data/DbOP.h"

namespace Categories {
namespace {
// The sql must name its counted column n.
DbResult<int> count(DbOP& db, const QString& sql, const QVariantList& params) {
    const DbRows rows = db.query(sql, params);
    if (!rows)
        return DbResult<int>::failure(db);
    return rows.intField(QStringLiteral("n"));
}

// Renaming or removing a name that does not exist gives 0, not a failure.
DbResult<int> change(DbOP& db, const QString& sql, const QVariantList& params) {
    if (db.ExecSql(sql, params) != 1)
        return DbResult<int>::failure(db);
    return db.rowsAffected();
}
} // namespace

DbResult<QStringList> names(DbOP& db) {
    DbRows rows = db.query(QStringLiteral("select lbname from cplb order by lbID"));
    if (!rows)
        return DbResult<QStringList>::failure(db);
    QStringList l;
    // Names come in lbID order.
    for (; !rows.atEnd(); rows.next())
        l << rows.field(QStringLiteral("lbname"));
    return l;
}

DbResult<bool> exists(DbOP& db, const QString& name) {
    const DbResult<int> n = count(db, QStringLiteral("select count(*) as n from cplb where lbname = ?"), {name});
    // The failure's message and detail are passed on into the bool result.
    if (!n)
        return DbResult<bool>::failure(n.message(), n.detail());
    return *n > 0;
}

DbResult<int> add(DbOP& db, const QString& name) {
    return change(db, QStringLiteral("insert into cplb (lbname) values (?)"), {name});
}

DbResult<int> rename(DbOP& db, const QString& from, const QString& to) {
    // Products refer to the category by lbID, so they follow the new name.
    return change(db, QStringLiteral("update cplb set lbname = ? where lbname = ?"), {to, from});
}

DbResult<int> remove(DbOP& db, const QString& name) {
    return change(db, QStringLiteral("delete from cplb where lbname = ?"), {name});
}

DbResult<int> productCount(DbOP& db, const QString& name) {
    // Counts the products whose lbID is the named category's.
    return count(db,
                 QStringLiteral("select count(*) as n from cpmc left join cplb on cpmc.lbID = cplb.lbID "
                                "where cplb.lbname = ?"),
                 {name});
}

// The pattern is built from the category's lbID, e.g. lbID 3 gives '%[3]%'. When no category has
// that name, the subquery yields null, nothing matches, and the count is 0.
DbResult<int> filedPhotoCount(DbOP& db, const QString& name) {
    return count(db,
                 QStringLiteral("select count(*) as n from picsave where picleibie like ("
                                "select '%[' || lbID || ']%' from cplb where lbname = ?)"),
                 {name});
}

} // namespace Categories
