/*
 * Attaches a product or retouch item to one photo. attach resolves the item's id in its catalogue
 * table (lookUp), loads the order's three folders and the photo's record (findPhoto), and stops if
 * the id is already in the photo's list. It then hands the file rename and the record update to
 * PhotoRename::apply as one step. Ids are kept in text columns as bracketed tokens appended one
 * after another.
 */
#include "orders/ItemAssignment.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "platform/RemoveToken.h"

namespace ItemAssignment {

namespace {

// What findPhoto reads: the record's id, current file name and token lists, plus the order's
// folders that the rename needs.
struct Photo {
    QString orderId;
    qlonglong id = 0;
    QString name;
    QString products;
    QString categories;
    QString retouches;
    QStringList folders; // display, copy, small copy
};

// The shown photo, found by its order's id and its own.
bool findPhoto(DbOP& db, const ShownPhoto& shown, Photo* p, QString* message) {
    // The order row comes first because the three folders are stored there, not on the photo's
    // record.
    DbRows rows = db.query(QStringLiteral("select relittlepicrote, copypicrote, littlepicrote from customerinfo where "
                                          "cusinfoID = ?"),
                           {shown.orderId});
    if (!rows) {
        *message = db.lastFailureText();
        return false;
    }
    if (rows.Eof()) {
        *message = QStringLiteral("找不到照片所属的订单，项目未添加！");
        return false;
    }
    p->orderId = shown.orderId;
    p->folders = {rows.field(QStringLiteral("relittlepicrote")), rows.field(QStringLiteral("copypicrote")),
                  rows.field(QStringLiteral("littlepicrote"))};
    // Matching on both the order's id and the photo's id means a photo id from another order is
    // never found.
    rows = db.query(QStringLiteral("select * from picsave where cusinfoID = ? and ID = ?"), {p->orderId, shown.id});
    if (!rows) {
        *message = db.lastFailureText();
        return false;
    }
    if (rows.Eof()) {
        *message = QStringLiteral("找不到照片“%1”的记录，项目未添加！").arg(shown.name);
        return false;
    }
    p->id = rows.value(QStringLiteral("ID")).toLongLong();
    // littlename is the name rename puts the item in front of, so repeated attachments stack
    // prefixes.
    p->name = rows.field(QStringLiteral("littlename"));
    p->products = rows.field(QStringLiteral("setpicname"));
    p->categories = rows.field(QStringLiteral("picleibie"));
    p->retouches = rows.field(QStringLiteral("setxiupian"));
    return true;
}

// For example, id 12 gives "[12]", the form the token lists store and HasToken looks for.
QString token(const QString& id) {
    return QLatin1Char('[') + id + QLatin1Char(']');
}

// Puts "(item)" in front of the photo's name in its record and folders; the rest of the record
// changes with the same statement.
Result rename(DbOP& db, const Photo& p, const QString& item, const QString& setColumns, const QVariantList& values) {
    Result r;
    // For example, item "Frame" on photo "a.jpg" gives "(Frame)a.jpg".
    const QString newName = QLatin1Char('(') + item + QLatin1Char(')') + p.name;
    const QString error = PhotoRename::apply(db, p.id, p.folders, p.name, newName, [&] {
        // The parameters follow the placeholder order: the three name columns, then the caller's
        // setColumns values, then the record id for the where clause.
        QVariantList params{newName, newName, newName};
        params += values;
        params << p.id;
        // The step counts as done only when the statement ran and changed exactly one row;
        // otherwise the lambda returns false.
        return db.ExecSql(QStringLiteral("update picsave set mbname = ?, relittlename = ?, littlename = ?, ") +
                              setColumns + QStringLiteral(" where ID = ?"),
                          params) == 1 &&
               db.rowsAffected() == 1;
    });
    if (!error.isEmpty()) {
        r.status = Status::Failed;
        r.message = error;
        return r;
    }
    r.status = Status::Attached;
    r.newName = newName;
    return r;
}

} // namespace

QString alreadyPresentText() {
    return QStringLiteral("该项目已添加过！");
}

namespace {

// The item's row: its id, and a product's category.
struct Listed {
    QString id;
    QString categoryId;
};

// Returns false when the item cannot be used; if the row is simply missing, r's status stays at
// its default NotFound and only the message is set.
bool lookUp(DbOP& db, const Item& item, Listed* listed, Result* r) {
    const bool product = item.kind == Item::Kind::Product;
    // Without a productId, the first product of that name by ascending chanpinID is used; with
    // one, both the id and the name must match.
    const DbRows rows =
        !product ? db.query(QStringLiteral("select changeID from changepicset where changepicset = ? order by changeID"),
                            {item.name})
        : item.productId.isEmpty()
            ? db.query(QStringLiteral("select chanpinID, lbID from cpmc where cpname = ? order by chanpinID"),
                       {item.name})
            : db.query(QStringLiteral("select chanpinID, lbID from cpmc where chanpinID = ? and cpname = ?"),
                       {item.productId, item.name});
    if (!rows) {
        r->status = Status::Failed;
        r->message = db.lastFailureText();
        return false;
    }
    if (rows.Eof()) {
        r->message = (product ? QStringLiteral("产品“%1”不存在！") : QStringLiteral("修片项目“%1”不存在！")).arg(item.name);
        return false;
    }
    listed->id = rows.field(product ? QStringLiteral("chanpinID") : QStringLiteral("changeID"));
    if (product)
        listed->categoryId = rows.field(QStringLiteral("lbID"));
    return true;
}

} // namespace

Result attach(DbOP& db, const ShownPhoto& photo, const Item& item) {
    Result r;
    Listed listed;
    if (!lookUp(db, item, &listed, &r))
        return r;
    Photo p;
    if (!findPhoto(db, photo, &p, &r.message))
        return r;
    const bool product = item.kind == Item::Kind::Product;
    // The photo's list of such items: setpicname for products, setxiupian for retouch items.
    const QString& items = product ? p.products : p.retouches;
    // An item already attached writes nothing and reports AlreadyPresent.
    if (HasToken(items, listed.id)) {
        r.status = Status::AlreadyPresent;
        r.message = alreadyPresentText();
        return r;
    }
    const QString withItem = items + token(listed.id);
    if (!product)
        return rename(db, p, item.name, QStringLiteral("setxiupian = ?"), {withItem});
    // A product also picks the photo and files it under the product's category.
    const QString categories = listed.categoryId.isEmpty() || HasToken(p.categories, listed.categoryId)
                                   ? p.categories
                                   : p.categories + token(listed.categoryId);
    return rename(db, p, item.name, QStringLiteral("setpicname = ?, picleibie = ?, isselect = 1"),
                  {withItem, categories});
}

} // namespace ItemAssignment
