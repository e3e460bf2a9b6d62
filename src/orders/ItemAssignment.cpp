#include "orders/ItemAssignment.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "platform/RemoveToken.h"

namespace ItemAssignment {

namespace {

struct Photo {
    QString orderId;
    qlonglong id = 0;
    QString name;
    QString products;
    QString categories;
    QString retouches;
    QStringList folders; // display, copy, small copy
};

// The shown photo, found by its order's id and its name.
bool findPhoto(DbOP& db, const QString& orderId, const QString& fileName, Photo* p, QString* message) {
    DbRows rows =
        db.query(QStringLiteral("select relittlepicrote, copypicrote, littlepicrote from customerinfo where "
                                "cusinfoID = ?"),
                 {orderId});
    if (!rows) {
        *message = db.lastFailureText();
        return false;
    }
    if (rows.Eof()) {
        *message = QStringLiteral("找不到照片所属的订单，项目未添加！");
        return false;
    }
    p->orderId = orderId;
    p->folders = {rows.field(QStringLiteral("relittlepicrote")), rows.field(QStringLiteral("copypicrote")),
                  rows.field(QStringLiteral("littlepicrote"))};
    rows = db.query(QStringLiteral("select * from picsave where cusinfoID = ? and littlename = ?"),
                    {p->orderId, fileName});
    if (!rows) {
        *message = db.lastFailureText();
        return false;
    }
    if (rows.Eof()) {
        *message = QStringLiteral("找不到照片“%1”的记录，项目未添加！").arg(fileName);
        return false;
    }
    p->id = rows.value(QStringLiteral("ID")).toLongLong();
    p->name = rows.field(QStringLiteral("littlename"));
    p->products = rows.field(QStringLiteral("setpicname"));
    p->categories = rows.field(QStringLiteral("picleibie"));
    p->retouches = rows.field(QStringLiteral("setxiupian"));
    return true;
}

QString token(const QString& id) {
    return QLatin1Char('[') + id + QLatin1Char(']');
}

// Puts "(item)" in front of the photo's name in its record and folders; the rest of the record
// changes with the same statement.
Result rename(DbOP& db, const Photo& p, const QString& item, const QString& setColumns, const QVariantList& values) {
    Result r;
    const QString newName = QLatin1Char('(') + item + QLatin1Char(')') + p.name;
    const QString error = PhotoRename::apply(db, p.id, p.folders, p.name, newName, [&] {
        QVariantList params{newName, newName, newName};
        params += values;
        params << p.id;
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

Result attachProduct(DbOP& db, const QString& orderId, const QString& fileName, const QString& product,
                     const QString& wantedId) {
    Result r;
    const DbRows found =
        wantedId.isEmpty()
            ? db.query(QStringLiteral("select chanpinID, lbID from cpmc where cpname = ? order by chanpinID"),
                       {product})
            : db.query(QStringLiteral("select chanpinID, lbID from cpmc where chanpinID = ? and cpname = ?"),
                       {wantedId, product});
    if (!found) {
        r.status = Status::Failed;
        r.message = db.lastFailureText();
        return r;
    }
    if (found.Eof()) {
        r.message = QStringLiteral("产品“%1”不存在！").arg(product);
        return r;
    }
    const QString productId = found.field(QStringLiteral("chanpinID"));
    const QString categoryId = found.field(QStringLiteral("lbID"));
    Photo p;
    if (!findPhoto(db, orderId, fileName, &p, &r.message))
        return r;
    if (HasToken(p.products, productId)) {
        r.status = Status::AlreadyPresent;
        r.message = alreadyPresentText();
        return r;
    }
    const QString products = p.products + token(productId);
    const QString categories =
        categoryId.isEmpty() || HasToken(p.categories, categoryId) ? p.categories : p.categories + token(categoryId);
    return rename(db, p, product, QStringLiteral("setpicname = ?, picleibie = ?, isselect = 1"), {products, categories});
}

Result attachRetouch(DbOP& db, const QString& orderId, const QString& fileName, const QString& item) {
    Result r;
    const DbRows rows = db.query(
        QStringLiteral("select changeID from changepicset where changepicset = ? order by changeID"), {item});
    if (!rows) {
        r.status = Status::Failed;
        r.message = db.lastFailureText();
        return r;
    }
    if (rows.Eof()) {
        r.message = QStringLiteral("修片项目“%1”不存在！").arg(item);
        return r;
    }
    const QString itemId = rows.field(QStringLiteral("changeID"));
    Photo p;
    if (!findPhoto(db, orderId, fileName, &p, &r.message))
        return r;
    if (HasToken(p.retouches, itemId)) {
        r.status = Status::AlreadyPresent;
        r.message = alreadyPresentText();
        return r;
    }
    const QString retouches = p.retouches + token(itemId);
    return rename(db, p, item, QStringLiteral("setxiupian = ?"), {retouches});
}

} // namespace ItemAssignment
