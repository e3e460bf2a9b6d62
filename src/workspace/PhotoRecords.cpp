/*
 * Reads and updates the photo records of an order in the picsave table through a DbOP connection.
 * Queries go through OpenSql, and rowsOf reads their rows one by one into PhotoRow values; the
 * functions that write several rows do so in one transaction. A photo's categories live in
 * picleibie as a run of bracketed ids, so a photo with nothing there sits in the pool, and filing
 * or taking back edits that run. takeBack also strips the category's products from the photo's
 * name and hands PhotoRename::apply the old and new names together with the record update to run.
 */
#include "PhotoRecords.h"

#include "core/DbOP.h"
#include "core/PhotoRename.h"
#include "shared/RemoveToken.h"

#include <QDir>
#include <algorithm>

namespace {

// Matches a record with no category: picleibie is either null or the empty string.
const QString unfiled = QStringLiteral("coalesce(picleibie, '') = ''");

// Collects rows from the current position of db until atEnd, advancing db as it goes; a null
// bitmapindex becomes -1, outside any valid image index.
std::vector<PhotoRow> rowsOf(DbOP& db) {
    std::vector<PhotoRow> rows;
    for (; !db.atEnd(); db.next()) {
        PhotoRow r;
        r.id = db.value(QStringLiteral("ID")).toLongLong();
        r.littlename = db.field(QStringLiteral("littlename"));
        r.mbname = db.field(QStringLiteral("mbname"));
        r.relittlename = db.field(QStringLiteral("relittlename"));
        r.bitmapindex = db.isNull(QStringLiteral("bitmapindex")) ? -1 : db.intField(QStringLiteral("bitmapindex"));
        r.picindex = db.intField(QStringLiteral("picindex"));
        rows.push_back(r);
    }
    return rows;
}

// Wraps an id in brackets, the form each category and product id takes inside picleibie and
// setpicname; id 7 gives "[7]".
QString token(const QString& id) {
    return QLatin1Char('[') + id + QLatin1Char(']');
}

} // namespace

namespace PhotoRecords {

// Looks a category up by its lbname; returns an empty string when the query fails.
QString categoryIdOf(DbOP& db, const QString& categoryName) {
    if (!db.OpenSql(QStringLiteral("select lbID from cplb where lbname = ?"), {categoryName}))
        return QString();
    return db.field(QStringLiteral("lbID"));
}

// Returns the order's three folders in the order littlepicrote, copypicrote, relittlepicrote, or
// an empty list when the query fails or no customerinfo row has that id.
QStringList foldersOf(DbOP& db, const QString& orderId) {
    if (!db.OpenSql(QStringLiteral("select littlepicrote, copypicrote, relittlepicrote from customerinfo "
                                   "where cusinfoID = ?"),
                    {orderId}) ||
        db.Eof())
        return {};
    return {db.field(QStringLiteral("littlepicrote")), db.field(QStringLiteral("copypicrote")),
            db.field(QStringLiteral("relittlepicrote"))};
}

// Unfiled photos of the order that are picked (isselect 1) or not (isselect 0); ties in picorder
// fall back to ID so the order is the same from call to call.
std::vector<PhotoRow> pool(DbOP& db, const QString& orderId, bool picked) {
    if (!db.OpenSql(QStringLiteral("select * from picsave where cusinfoID = ? and isselect = ? and ") + unfiled +
                        QStringLiteral(" order by picorder asc, ID asc"),
                    {orderId, picked ? 1 : 0}))
        return {};
    return rowsOf(db);
}

std::vector<PhotoRow> filedUnder(DbOP& db, const QString& orderId, const QString& categoryId) {
    // An empty category id returns nothing without running a query.
    if (categoryId.isEmpty())
        return {};
    // The brackets make the match whole-token: category 1 does not find "[12]".
    if (!db.OpenSql(QStringLiteral("select * from picsave where cusinfoID = ? and picleibie like ? and isselect = 1 "
                                   "order by ID"),
                    {orderId, QLatin1Char('%') + token(categoryId) + QLatin1Char('%')}))
        return {};
    return rowsOf(db);
}

// Makes mbname and relittlename equal littlename both in the database and in rows, so later code
// can use littlename alone. The transaction is opened only at the first row that differs, so a
// list already in step writes nothing.
void normalizeNames(DbOP& db, std::vector<PhotoRow>& rows) {
    bool any = false;
    for (PhotoRow& r : rows) {
        if (r.mbname == r.littlename && r.relittlename == r.littlename)
            continue;
        if (!any) {
            db.transaction();
            any = true;
        }
        db.ExecSql(QStringLiteral("update picsave set mbname = ?, relittlename = ? where ID = ?"),
                   {r.littlename, r.littlename, r.id});
        r.mbname = r.relittlename = r.littlename;
    }
    if (any)
        db.commit();
}

// Writes each row's bitmapindex back to its record in one transaction, for example the indexes
// ThumbLists::fill assigned.
void recordBitmapIndex(DbOP& db, const std::vector<PhotoRow>& rows) {
    db.transaction();
    for (const PhotoRow& r : rows)
        db.ExecSql(QStringLiteral("update picsave set bitmapindex = ? where ID = ?"), {r.bitmapindex, r.id});
    db.commit();
}

// Gives the picked pool a random order: after shuffling, the rows get picorder 0, 1, 2 and so on
// in their new sequence, so photos A, B, C shuffled to C, A, B get 0, 1, 2 in that order. Filed
// and unpicked photos keep their picorder.
void shuffle(DbOP& db, const QString& orderId, std::mt19937& random) {
    std::vector<PhotoRow> rows = pool(db, orderId, true);
    std::shuffle(rows.begin(), rows.end(), random);
    db.transaction();
    for (size_t j = 0; j < rows.size(); ++j)
        db.ExecSql(QStringLiteral("update picsave set picorder = ? where ID = ?"), {static_cast<int>(j), rows[j].id});
    db.commit();
}

// Sets picorder back to each picked unfiled photo's picindex, so the order shuffle changed becomes
// the import order again.
void restoreImportOrder(DbOP& db, const QString& orderId) {
    std::vector<PhotoRow> rows = pool(db, orderId, true);
    db.transaction();
    for (const PhotoRow& r : rows)
        db.ExecSql(QStringLiteral("update picsave set picorder = ? where ID = ?"), {r.picindex, r.id});
    db.commit();
}

// Files one photo of the order under a category and marks it picked; returns false when the record
// is not in this order or the update does not report exactly one row.
bool file(DbOP& db, const QString& orderId, qlonglong recordId, const QString& categoryId) {
    if (!db.OpenSql(QStringLiteral("select picleibie from picsave where ID = ? and cusinfoID = ?"), {recordId, orderId}) ||
        db.Eof())
        return false;
    const QString current = db.field(QStringLiteral("picleibie"));
    const QString t = token(categoryId);
    // New tokens go in front: filing category 5 into "[3]" gives "[5][3]"; a list in which
    // HasToken already finds the category is written back as it is.
    const QString list = HasToken(current, categoryId) ? current : t + current;
    return db.ExecSql(QStringLiteral("update picsave set picleibie = ?, isselect = 1 where ID = ?"), {list, recordId}) ==
           1;
}

// Takes a photo out of one category: that category's products leave setpicname, their "(cpname)"
// marks leave the name, and the category token leaves picleibie. On failure error holds the
// message and newName stays the old name.
TakeBack takeBack(DbOP& db, const QString& orderId, qlonglong recordId, const QString& categoryId, bool unpick) {
    TakeBack result;
    if (!db.OpenSql(QStringLiteral("select * from picsave where ID = ? and cusinfoID = ?"), {recordId, orderId}) ||
        db.Eof()) {
        result.error = QStringLiteral("照片记录不存在！");
        return result;
    }
    // Every field needed later is copied out now, because the product queries below run on the
    // same db.
    QString categories = db.field(QStringLiteral("picleibie"));
    QString products = db.field(QStringLiteral("setpicname"));
    const QString oldName = db.field(QStringLiteral("littlename"));
    QString name = oldName;
    const bool picked = db.flag(QStringLiteral("isselect"));

    // Only products whose cpmc row has this lbID are removed; a product whose query fails is
    // skipped.
    for (const QString& productId : TokensOf(products)) {
        if (!db.OpenSql(QStringLiteral("select cpname from cpmc where chanpinID = ? and lbID = ?"),
                        {productId, categoryId}))
            continue;
        for (; !db.atEnd(); db.next()) {
            products = RemoveToken(products, token(productId));
            name = RemoveToken(name, QLatin1Char('(') + db.field(QStringLiteral("cpname")) + QLatin1Char(')'));
        }
    }
    categories = RemoveToken(categories, token(categoryId));

    const QStringList folders = foldersOf(db, orderId);
    // isselect is written as 0 when unpick is set; otherwise it keeps its current value.
    const bool nowPicked = unpick ? false : picked;
    // The update counts as done only when ExecSql reports one row and rowsAffected agrees; an
    // empty error string from apply means success.
    result.error = PhotoRename::apply(db, folders, oldName, name, [&] {
        return db.ExecSql(QStringLiteral("update picsave set picleibie = ?, setpicname = ?, littlename = ?, "
                                         "relittlename = ?, mbname = ?, isselect = ? where ID = ?"),
                          {categories, products, name, name, name, nowPicked ? 1 : 0, recordId}) == 1 &&
               db.rowsAffected() == 1;
    });
    result.newName = result.error.isEmpty() ? name : oldName;
    // backInPool is true only when the rename succeeded and no category token is left, so the
    // photo matches unfiled again.
    result.backInPool = result.error.isEmpty() && categories.isEmpty();
    return result;
}

} // namespace PhotoRecords
