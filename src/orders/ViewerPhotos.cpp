/*
 * Gives the viewer's reads and writes on customerinfo, picsave and cplb as free functions over one
 * DbOP. Every photo query also matches the order id, so a photo id from another order reads as no
 * record. pick and unpick first check pickState and act only on a photo in the opposite state;
 * unpick hands its record update to PhotoRename::apply as a callback. resetZoom copies suofang1
 * back into suofang, the factor storedZoom reads.
 */
#include "orders/ViewerPhotos.h"

#include "data/DbOP.h"
#include "data/DbRows.h"
#include "imaging/PhotoImage.h"
#include "orders/PhotoRename.h"

namespace ViewerPhotos {

namespace {
// An empty result gives an Order whose found stays false and whose fields stay empty; only the
// current row is read.
Order readOrder(const DbRows& rows) {
    Order o;
    if (rows.Eof())
        return o;
    o.found = true;
    o.id = rows.field(QStringLiteral("cusinfoID"));
    o.copyFolder = rows.field(QStringLiteral("copypicrote"));
    o.littleFolder = rows.field(QStringLiteral("littlepicrote"));
    o.displayFolder = rows.field(QStringLiteral("relittlepicrote"));
    return o;
}

// Collects the ID column of every row, in the query's order.
QList<qlonglong> idsOf(DbRows rows) {
    QList<qlonglong> ids;
    for (; !rows.atEnd(); rows.next())
        ids << rows.value(QStringLiteral("ID")).toLongLong();
    return ids;
}
} // namespace

Order orderById(DbOP& db, const QString& orderId) {
    DbRows rows = db.query(QStringLiteral("select * from customerinfo where cusinfoID = ?"), {orderId});
    if (!rows)
        return Order();
    return readOrder(rows);
}

QList<qlonglong> orderPhotos(DbOP& db, const QString& orderId, bool picked) {
    // The pool is the photos filed under no category, with null counting as empty; ID breaks ties
    // in picorder, so the order stays the same from one read to the next.
    DbRows rows = db.query(QStringLiteral("select ID from picsave where cusinfoID = ? and isselect = ? and "
                                   "coalesce(picleibie, '') = '' order by picorder asc, ID asc"),
                    {orderId, picked ? 1 : 0});
    if (!rows)
        return {};
    return idsOf(rows);
}

QList<qlonglong> categoryPhotos(DbOP& db, const QString& orderId, const QString& category) {
    DbRows rows = db.query(QStringLiteral("select lbID from cplb where lbname = ?"), {category});
    if (!rows || rows.Eof())
        return {};
    // Only the first category row with this name is used. The id is wrapped in brackets and
    // searched anywhere in picleibie, so id 3 becomes the pattern %[3]%.
    const QString token = QLatin1Char('[') + rows.field(QStringLiteral("lbID")) + QLatin1Char(']');
    rows = db.query(QStringLiteral("select ID from picsave where cusinfoID = ? and picleibie like ? and "
                                   "isselect = 1 order by ID"),
                    {orderId, QLatin1Char('%') + token + QLatin1Char('%')});
    if (!rows)
        return {};
    return idsOf(rows);
}

PickState pickState(DbOP& db, const QString& orderId, qlonglong photo) {
    DbRows rows = db.query(QStringLiteral("select isselect from picsave where cusinfoID = ? and ID = ?"),
                    {orderId, photo});
    if (!rows ||
        rows.Eof())
        return PickState::NoRecord;
    return rows.intField(QStringLiteral("isselect")) != 0 ? PickState::Picked : PickState::NotPicked;
}

bool pick(DbOP& db, const QString& orderId, qlonglong photo) {
    if (pickState(db, orderId, photo) != PickState::NotPicked)
        return false;
    return db.ExecSql(QStringLiteral("update picsave set isselect = 1 where ID = ? and cusinfoID = ?"),
                      {photo, orderId}) == 1;
}

Unpick unpick(DbOP& db, const Order& order, qlonglong photo) {
    Unpick u;
    if (pickState(db, order.id, photo) != PickState::Picked)
        return u;
    DbRows rows = db.query(QStringLiteral("select littlename, yname from picsave where ID = ? and cusinfoID = ?"),
                    {photo, order.id});
    // A result with no row leaves error empty, so the photo reads as unchanged with no message; a
    // failed query carries the database's failure text.
    if (!rows ||
        rows.Eof()) {
        u.error = rows.Eof() ? QString() : db.lastFailureText();
        return u;
    }
    const QString name = rows.field(QStringLiteral("littlename"));
    const QString importName = rows.field(QStringLiteral("yname"));
    // The record update is the callback and counts only when exactly one row changed. All three
    // name columns take the import name, and setpicname and picleibie are cleared.
    u.error = PhotoRename::apply(db, photo, order.folders(), name, importName, [&] {
        return db.ExecSql(QStringLiteral("update picsave set isselect = 0, setpicname = '', picleibie = '', "
                                         "mbname = ?, littlename = ?, relittlename = ? where ID = ?"),
                          {importName, importName, importName, photo}) == 1 &&
               db.rowsAffected() == 1;
    });
    // On success the caller gets the import name; on failure it gets the current name, so the list
    // keeps showing that.
    u.changed = u.error.isEmpty();
    u.newName = u.changed ? importName : name;
    return u;
}

bool storedZoom(DbOP& db, const QString& orderId, qlonglong photo, float* factor) {
    DbRows rows = db.query(QStringLiteral("select suofang from picsave where cusinfoID = ? and ID = ?"),
                    {orderId, photo});
    if (!rows ||
        rows.Eof())
        return false;
    bool ok = false;
    // Empty or non-numeric text fails the conversion and leaves factor untouched; "1.5" gives 1.5.
    const double z = rows.field(QStringLiteral("suofang")).toDouble(&ok);
    if (ok)
        *factor = float(z);
    return ok;
}

void storeZoom(DbOP& db, const QString& orderId, qlonglong photo, float factor) {
    db.ExecSql(QStringLiteral("update picsave set suofang = ? where cusinfoID = ? and ID = ?"),
               {factorText(factor), orderId, photo});
}

void resetZoom(DbOP& db, const QString& orderId, qlonglong photo) {
    // Read first: a step that changed no zoom writes nothing, so it never waits behind the worker's writes.
    const DbRows rows = db.query(
        QStringLiteral("select suofang, suofang1 from picsave where cusinfoID = ? and ID = ?"), {orderId, photo});
    // The texts are compared as stored; a failed read falls through to the write.
    if (rows && !rows.Eof() && rows.field(QStringLiteral("suofang")) == rows.field(QStringLiteral("suofang1")))
        return;
    db.ExecSql(QStringLiteral("update picsave set suofang = suofang1 where cusinfoID = ? and ID = ?"),
               {orderId, photo});
}

} // namespace ViewerPhotos
