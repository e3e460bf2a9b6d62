/*
 * Reads and writes the order rows (customerinfo) and, around them, their photo rows (picsave),
 * measures (picmeasure) and leases (orderlease). Each change of several statements runs in one
 * Transaction and returns before commit() at the first failed step; an ExecSql result other than 1
 * counts as failed, and the rows touched are read from rowsAffected afterwards. An import goes in
 * three steps: insertWithPhotos stores the order with importstate 1 and leases it to this run,
 * finishImport records the copied and dropped photos and sets importstate to 0, and
 * unfinishedImports lists the orders still at 1.
 */
#include "orders/Orders.h"

#include "data/DbOP.h"
#include "orders/Leases.h"
#include "data/Transaction.h"
#include "platform/FaultPoint.h"

namespace Orders {

namespace {
// Null without a package.
QVariant packagePhotos(const std::optional<Package>& p) {
    // A typed null, so the column is written as null rather than 0 or an empty text.
    return p ? QVariant(p->photos) : QVariant(QMetaType::fromType<int>());
}
QVariant packagePrice(const std::optional<Package>& p) {
    return p ? QVariant(p->priceText()) : QVariant(QMetaType::fromType<QString>());
}
} // namespace

DbResult<int> countWithNumber(DbOP& db, const QString& orderNumber) {
    const DbRows rows =
        db.query(QStringLiteral("select count(*) as n from customerinfo where orderid = ?"), {orderNumber});
    if (!rows)
        return DbResult<int>::failure(db);
    return rows.intField(QStringLiteral("n"));
}

DbResult<int> countWithNumberExcept(DbOP& db, const QString& orderNumber, const QString& exceptId) {
    // Ids start at 1: "0" stands for none (a null value would match no row).
    const DbRows rows = db.query(
        QStringLiteral("select count(*) as n from customerinfo where orderid = ? and cusinfoID <> ?"),
        {orderNumber, exceptId.isEmpty() ? QStringLiteral("0") : exceptId});
    if (!rows)
        return DbResult<int>::failure(db);
    return rows.intField(QStringLiteral("n"));
}

// A negative d.rowversion skips the version test. Example: read at version 4, another counter
// saved and made it 5; this update then matches no row, versionOf reads 5, and the save fails with
// changedElsewhereText.
DbResult<int> updateDetails(DbOP& db, const QString& orderId, const OrderDetails& d) {
    using R = DbResult<int>;
    // The version read with the details must still be the row's: another counter's save in between
    // is never overwritten.
    if (db.ExecSql(QStringLiteral("update customerinfo set orderid = ?, cusname = ?, phonenum = ?, info = ?, "
                                  "changeman = ?, picrote = ?, cusxingbie = ?, changetime = ?, packagephotos = ?, "
                                  "extraprice = ?, rowversion = rowversion + 1 "
                                  "where cusinfoID = ? and (? < 0 or rowversion = ?)"),
                   {d.orderid, d.cusname, d.phonenum, d.info, d.changeman, d.picrote, d.cusxingbie, d.changetime,
                    packagePhotos(d.package), packagePrice(d.package), orderId, d.rowversion, d.rowversion}) != 1)
        return db.lastFailureWasDuplicate(QStringLiteral("orderid")) ? R::failure(changedNumberTakenText())
                                                                      : R::failure(db);
    if (db.rowsAffected() > 0 || d.rowversion < 0)
        return db.rowsAffected();
    const DbResult<int> version = versionOf(db, orderId);
    if (!version)
        return version;
    // -1 means the row was deleted meanwhile: reported as 0 rows updated, not as a clash.
    return *version < 0 ? R(0) : R::failure(changedElsewhereText());
}

DbResult<int> versionOf(DbOP& db, const QString& orderId) {
    const DbRows rows =
        db.query(QStringLiteral("select rowversion from customerinfo where cusinfoID = ?"), {orderId});
    if (!rows)
        return DbResult<int>::failure(db);
    // -1 for a missing row; versions stored are otherwise read as they are.
    return rows.Eof() ? -1 : rows.intField(QStringLiteral("rowversion"));
}

DbResult<qlonglong> insertWithPhotos(DbOP& db, const NewOrder& o, const QStringList& photos, InsertRefusal* why) {
    using R = DbResult<qlonglong>;
    InsertRefusal ignored = InsertRefusal::None;
    InsertRefusal& refusal = why ? *why : ignored;
    // Failed from the start, so every early return reports Failed unless a duplicate is
    // recognised; None is set only after the commit.
    refusal = InsertRefusal::Failed;
    Transaction t(db);
    if (!t.began())
        return R::failure(db);
    if (db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, picrote, cusxingbie, phonenum, "
                                  "createtime, littlepic, info, copypicrote, littlepicrote, relittlepicrote, "
                                  "filename, seletpic, issheji, importstate, packagephotos, extraprice) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 1, ?, ?)"),
                   {o.orderid, o.cusname, o.picrote, o.cusxingbie, o.phonenum, o.createtime, o.littlepic ? 1 : 0,
                    o.info, o.copypicrote, o.littlepicrote, o.relittlepicrote, o.filename, o.issheji ? 1 : 0,
                    packagePhotos(o.package), packagePrice(o.package)}) != 1) {
        // Another counter stored the same number or folder since the checks.
        if (db.lastFailureWasDuplicate(QStringLiteral("orderid"))) {
            refusal = InsertRefusal::NumberTaken;
            return R::failure(duplicateNumberText());
        }
        if (db.lastFailureWasDuplicate(QStringLiteral("filename"))) {
            refusal = InsertRefusal::FolderTaken;
            return R::failure(duplicateFolderText());
        }
        return R::failure(db);
    }
    // Read on the same connection inside the transaction, right after the insert.
    const qlonglong id = db.lastInsertId();
    // The importing counter holds the new order until it is ready and opened: the next start of
    // another counter leaves it alone.
    const DbResult<std::optional<Leases::Holder>> lease = Leases::take(db, QString::number(id));
    // A failed take or any other holder ends the insert before commit, so the order row is not
    // kept.
    if (!lease || *lease)
        return R::failure(db);
    for (int i = 0; i < photos.size(); ++i) {
        const QString& f = photos.at(i);
        // The pool shows a new order in import order: its display positions are already right.
        if (db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, mbname, littlename, picindex, "
                                      "isselect, picorder, bitmapindex, isyasuo) values (?, ?, ?, ?, ?, 1, ?, ?, 0)"),
                       {id, f, f, f, i, i, i}) != 1)
            return R::failure(db);
    }
    if (!t.commit())
        return R::failure(db);
    refusal = InsertRefusal::None;
    return id;
}

DbResult<bool> removeLeased(DbOP& db, const QString& orderId) {
    using R = DbResult<bool>;
    Transaction t(db);
    if (!t.began() || db.ExecSql(QStringLiteral("delete from picmeasure where cusinfoID = ?"), {orderId}) != 1 ||
        db.ExecSql(QStringLiteral("delete from picsave where cusinfoID = ?"), {orderId}) != 1 ||
        db.ExecSql(QStringLiteral("delete from customerinfo where cusinfoID = ?"), {orderId}) != 1)
        return R::failure(db);
    // From the last delete, the one on customerinfo: false when the order was already gone.
    const bool existed = db.rowsAffected() > 0;
    // The lease last: while it is there the writes above are this run's to make.
    if (db.ExecSql(QStringLiteral("delete from orderlease where cusinfoID = ? and holder = ?"),
                   {orderId.toLongLong(), Leases::runId()}) != 1)
        return R::failure(db);
    // No lease row of this run: nothing is committed, so the photos and order stay.
    if (db.rowsAffected() != 1)
        return R::failure(notLeasedText());
    if (!t.commit())
        return R::failure(db);
    return existed;
}

DbResult<bool> remove(DbOP& db, const QString& orderId) {
    using R = DbResult<bool>;
    Transaction t(db);
    // Unlike removeLeased, deletes the order's lease whoever holds it.
    if (!t.began() || db.ExecSql(QStringLiteral("delete from picmeasure where cusinfoID = ?"), {orderId}) != 1 ||
        db.ExecSql(QStringLiteral("delete from picsave where cusinfoID = ?"), {orderId}) != 1 ||
        db.ExecSql(QStringLiteral("delete from orderlease where cusinfoID = ?"), {orderId}) != 1 ||
        db.ExecSql(QStringLiteral("delete from customerinfo where cusinfoID = ?"), {orderId}) != 1)
        return R::failure(db);
    const bool existed = db.rowsAffected() > 0;
    if (!t.commit())
        return R::failure(db);
    return existed;
}

DbStatus finishImport(DbOP& db, const QString& orderId, const QStringList& copied, const QStringList& dropped) {
    Transaction t(db);
    if (!t.began())
        return DbStatus::failure(db);
    for (const QString& f : copied) {
        // Copied photos are matched by littlename and get the same name as relittlename.
        if (db.ExecSql(QStringLiteral("update picsave set relittlename = ? where cusinfoID = ? and littlename = ?"),
                       {f, orderId, f}) != 1)
            return DbStatus::failure(db);
    }
    for (const QString& f : dropped) {
        // Dropped photos are matched by yname and their rows deleted.
        if (db.ExecSql(QStringLiteral("delete from picsave where cusinfoID = ? and yname = ?"), {orderId, f}) != 1)
            return DbStatus::failure(db);
    }
    // filenum is the count of copied photos, stored as text.
    if (db.ExecSql(QStringLiteral("update customerinfo set filenum = ?, importstate = 0 where cusinfoID = ?"),
                   {QString::number(copied.size()), orderId}) != 1)
        return DbStatus::failure(db);
    // Removed meanwhile (the records window): nothing is ready.
    if (db.rowsAffected() != 1)
        return DbStatus::failure(DbOP::execFailedText());
    FaultPoint::hit("import.ready");
    if (!t.commit())
        return DbStatus::failure(db);
    return Done{};
}

DbResult<QList<Unfinished>> unfinishedImports(DbOP& db) {
    DbRows rows =
        db.query(QStringLiteral("select cusinfoID, orderid, cusname from customerinfo where importstate = 1 "
                                "order by cusinfoID"));
    if (!rows)
        return DbResult<QList<Unfinished>>::failure(db);
    QList<Unfinished> list;
    for (; !rows.atEnd(); rows.next())
        list.push_back({rows.field(QStringLiteral("cusinfoID")), rows.field(QStringLiteral("orderid")),
                        rows.field(QStringLiteral("cusname"))});
    return list;
}

} // namespace Orders
