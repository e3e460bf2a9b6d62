/*
 * Reads and writes the picsave rows behind the workspace lists. pool and filedUnder select photo
 * sets. The name, bitmap index and order writers update many rows through updateEach, in one
 * transaction. file and takeBack change one photo's category list. Categories are stored in
 * picleibie as bracketed tokens such as "[1][12]", and every match and edit uses the bracketed
 * form. takeBack also strips the category's products from the photo's product list and name, and
 * hands the row update to PhotoRename::apply.
 */
#include "orders/PhotoRecords.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "data/Transaction.h"
#include "platform/RemoveToken.h"

#include <QDir>
#include <algorithm>

namespace {

// SQL fragment: a null or empty category list means the photo is in the pool.
const QString unfiled = QStringLiteral("coalesce(picleibie, '') = ''");

// A null bitmapindex becomes -1, the value a new PhotoRow starts with.
std::vector<PhotoRow> rowsOf(DbRows db) {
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

QString token(const QString& id) {
    return QLatin1Char('[') + id + QLatin1Char(']');
}

} // namespace

namespace PhotoRecords {

QString categoryIdOf(DbOP& db, const QString& categoryName) {
    const DbRows rows = db.query(QStringLiteral("select lbID from cplb where lbname = ?"), {categoryName});
    // Empty when the query fails.
    if (!rows)
        return QString();
    return rows.field(QStringLiteral("lbID"));
}

QStringList foldersOf(DbOP& db, const QString& orderId) {
    const DbRows rows =
        db.query(QStringLiteral("select littlepicrote, copypicrote, relittlepicrote from customerinfo "
                                "where cusinfoID = ?"),
                 {orderId});
    // An empty list when the order has no row, so callers can tell it from three empty folder
    // names.
    if (!rows || rows.Eof())
        return {};
    return {rows.field(QStringLiteral("littlepicrote")), rows.field(QStringLiteral("copypicrote")),
            rows.field(QStringLiteral("relittlepicrote"))};
}

std::vector<PhotoRow> pool(DbOP& db, const QString& orderId, bool picked) {
    const DbRows rows =
        db.query(QStringLiteral("select * from picsave where cusinfoID = ? and isselect = ? and ") + unfiled +
                     QStringLiteral(" order by picorder asc, ID asc"),
                 {orderId, picked ? 1 : 0});
    // A failed query gives an empty list, the same as an empty pool.
    if (!rows)
        return {};
    return rowsOf(rows);
}

std::vector<PhotoRow> filedUnder(DbOP& db, const QString& orderId, const QString& categoryId) {
    if (categoryId.isEmpty())
        return {};
    // The brackets make the match whole-token: category 1 does not find "[12]".
    const DbRows rows = db.query(
        QStringLiteral("select * from picsave where cusinfoID = ? and picleibie like ? and isselect = 1 "
                       "order by ID"),
        {orderId, QLatin1Char('%') + token(categoryId) + QLatin1Char('%')});
    if (!rows)
        return {};
    return rowsOf(rows);
}

namespace {
// One statement per row in one transaction: all rows or none.
template <class Params>
bool updateEach(DbOP& db, const QString& sql, size_t n, Params params) {
    // Nothing to write, so no transaction is opened.
    if (n == 0)
        return true;
    Transaction t(db);
    if (!t.began())
        return false;
    for (size_t i = 0; i < n; ++i) {
        // Each statement must touch one row; returning leaves t uncommitted, so none of the rows
        // are kept.
        if (db.ExecSql(sql, params(i)) != 1)
            return false;
    }
    return t.commit();
}
} // namespace

bool tryNormalizeNames(DbOP& db, std::vector<PhotoRow>& rows) {
    std::vector<PhotoRow*> stale;
    for (PhotoRow& r : rows) {
        // Only rows whose mbname or relittlename differs from littlename are written; with three
        // rows and one differing, one update runs.
        if (r.mbname != r.littlename || r.relittlename != r.littlename)
            stale.push_back(&r);
    }
    const bool ok = updateEach(db, QStringLiteral("update picsave set mbname = ?, relittlename = ? where ID = ?"),
                               stale.size(), [&](size_t i) {
                                   const PhotoRow& r = *stale[i];
                                   return QVariantList{r.littlename, r.littlename, r.id};
                               });
    // The rows shown follow the database: unchanged when the update was rolled back.
    if (ok) {
        for (PhotoRow* r : stale)
            r->mbname = r->relittlename = r->littlename;
    }
    return ok;
}

void normalizeNames(DbOP& db, std::vector<PhotoRow>& rows) {
    // The result is dropped; on failure the rows keep the names they had.
    tryNormalizeNames(db, rows);
}

bool tryRecordBitmapIndex(DbOP& db, const std::vector<PhotoRow>& rows) {
    return updateEach(db, QStringLiteral("update picsave set bitmapindex = ? where ID = ?"), rows.size(),
                      [&](size_t i) { return QVariantList{rows[i].bitmapindex, rows[i].id}; });
}

void recordBitmapIndex(DbOP& db, const std::vector<PhotoRow>& rows) {
    tryRecordBitmapIndex(db, rows);
}

bool tryWriteOrders(DbOP& db, const std::vector<std::pair<qlonglong, int>>& orders) {
    // Pairs are (photo id, picorder), bound as picorder first to match the statement.
    return updateEach(db, QStringLiteral("update picsave set picorder = ? where ID = ?"), orders.size(),
                      [&](size_t i) { return QVariantList{orders[i].second, orders[i].first}; });
}

bool file(DbOP& db, const QString& orderId, qlonglong recordId, const QString& categoryId) {
    // The order id in the query makes sure the photo belongs to this order before anything is
    // written.
    const DbRows rows = db.query(
        QStringLiteral("select picleibie from picsave where ID = ? and cusinfoID = ?"), {recordId, orderId});
    if (!rows || rows.Eof())
        return false;
    const QString current = rows.field(QStringLiteral("picleibie"));
    const QString t = token(categoryId);
    // The category goes in front only when absent: "[3]" filed under 5 becomes "[5][3]", and filed
    // under 3 again it stays "[3]".
    const QString list = HasToken(current, categoryId) ? current : t + current;
    return db.ExecSql(QStringLiteral("update picsave set picleibie = ?, isselect = 1 where ID = ?"), {list, recordId}) ==
           1;
}

TakeBack takeBack(DbOP& db, const QString& orderId, qlonglong recordId, const QString& categoryId, bool unpick) {
    TakeBack result;
    const DbRows rows =
        db.query(QStringLiteral("select * from picsave where ID = ? and cusinfoID = ?"), {recordId, orderId});
    if (!rows || rows.Eof()) {
        result.error = QStringLiteral("照片记录不存在！");
        return result;
    }
    QString categories = rows.field(QStringLiteral("picleibie"));
    QString products = rows.field(QStringLiteral("setpicname"));
    const QString oldName = rows.field(QStringLiteral("littlename"));
    QString name = oldName;
    const bool picked = rows.flag(QStringLiteral("isselect"));

    // For each product token in setpicname, looks up the names that product has in this category.
    // Each name found comes off the file name as "(name)", and the product's token comes off the
    // list.
    for (const QString& productId : TokensOf(products)) {
        DbRows names = db.query(QStringLiteral("select cpname from cpmc where chanpinID = ? and lbID = ?"),
                                {productId, categoryId});
        // A failed lookup leaves that product and the name as they were.
        if (!names)
            continue;
        for (; !names.atEnd(); names.next()) {
            products = RemoveToken(products, token(productId));
            name = RemoveToken(name,
                               QLatin1Char('(') + names.field(QStringLiteral("cpname")) + QLatin1Char(')'));
        }
    }
    categories = RemoveToken(categories, token(categoryId));

    const QStringList folders = foldersOf(db, orderId);
    const bool nowPicked = unpick ? false : picked;
    // apply gets the order's folders, the old and new names and the row update as a callback; the
    // text it returns is the error, empty on success.
    result.error = PhotoRename::apply(db, recordId, folders, oldName, name, [&] {
        // The update counts only when it reports one row both by its return and by rowsAffected.
        return db.ExecSql(QStringLiteral("update picsave set picleibie = ?, setpicname = ?, littlename = ?, "
                                         "relittlename = ?, mbname = ?, isselect = ? where ID = ?"),
                          {categories, products, name, name, name, nowPicked ? 1 : 0, recordId}) == 1 &&
               db.rowsAffected() == 1;
    });
    // On failure the old name stands, since nothing was changed.
    result.newName = result.error.isEmpty() ? name : oldName;
    // Back in the pool only when no category is left once this one is removed.
    result.backInPool = result.error.isEmpty() && categories.isEmpty();
    return result;
}

} // namespace PhotoRecords
