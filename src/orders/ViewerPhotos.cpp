#include "orders/ViewerPhotos.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "imaging/PhotoImage.h"

#include <QDir>

namespace ViewerPhotos {

namespace {
Order readOrder(const DbRows& db) {
    Order o;
    if (db.Eof())
        return o;
    o.found = true;
    o.id = db.field(QStringLiteral("cusinfoID"));
    o.copyFolder = db.field(QStringLiteral("copypicrote"));
    o.littleFolder = db.field(QStringLiteral("littlepicrote"));
    o.displayFolder = db.field(QStringLiteral("relittlepicrote"));
    return o;
}

QStringList pathsOf(DbRows db, const QString& displayFolder) {
    QStringList paths;
    for (; !db.atEnd(); db.next())
        paths << QDir(displayFolder).filePath(db.field(QStringLiteral("littlename")));
    return paths;
}
} // namespace

Order orderById(DbOP& db, const QString& orderId) {
    const DbRows rows = db.query(QStringLiteral("select * from customerinfo where cusinfoID = ?"), {orderId});
    if (!rows)
        return Order();
    return readOrder(rows);
}

QStringList orderPhotos(DbOP& db, const QString& orderId, const QString& displayFolder, bool picked) {
    const DbRows rows =
        db.query(QStringLiteral("select littlename from picsave where cusinfoID = ? and isselect = ? and "
                                "coalesce(picleibie, '') = '' order by picorder asc, ID asc"),
                 {orderId, picked ? 1 : 0});
    if (!rows)
        return {};
    return pathsOf(rows, displayFolder);
}

QStringList categoryPhotos(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& category) {
    const DbRows rows = db.query(QStringLiteral("select lbID from cplb where lbname = ?"), {category});
    if (!rows || rows.Eof())
        return {};
    const QString token = QLatin1Char('[') + rows.field(QStringLiteral("lbID")) + QLatin1Char(']');
    const DbRows photos =
        db.query(QStringLiteral("select littlename from picsave where cusinfoID = ? and picleibie like ? and "
                                "isselect = 1 order by ID"),
                 {orderId, QLatin1Char('%') + token + QLatin1Char('%')});
    if (!photos)
        return {};
    return pathsOf(photos, displayFolder);
}

PickState pickState(DbOP& db, const QString& orderId, const QString& name) {
    const DbRows rows =
        db.query(QStringLiteral("select isselect from picsave where cusinfoID = ? and littlename = ?"),
                 {orderId, name});
    if (!rows || rows.Eof())
        return PickState::NoRecord;
    return rows.intField(QStringLiteral("isselect")) != 0 ? PickState::Picked : PickState::NotPicked;
}

bool pick(DbOP& db, const QString& orderId, const QString& name) {
    if (pickState(db, orderId, name) != PickState::NotPicked)
        return false;
    return db.ExecSql(QStringLiteral("update picsave set isselect = 1 where littlename = ? and cusinfoID = ?"),
                      {name, orderId}) == 1;
}

Unpick unpick(DbOP& db, const Order& order, const QString& name) {
    Unpick u;
    if (pickState(db, order.id, name) != PickState::Picked)
        return u;
    const DbRows rows =
        db.query(QStringLiteral("select ID, yname from picsave where littlename = ? and cusinfoID = ?"),
                 {name, order.id});
    if (!rows || rows.Eof()) {
        u.error = rows.Eof() ? QString() : db.lastFailureText();
        return u;
    }
    const QString importName = rows.field(QStringLiteral("yname"));
    const qlonglong id = rows.value(QStringLiteral("ID")).toLongLong();
    u.error = PhotoRename::apply(db, id, order.folders(), name, importName, [&] {
        return db.ExecSql(QStringLiteral("update picsave set isselect = 0, setpicname = '', picleibie = '', "
                                         "mbname = ?, littlename = ?, relittlename = ? where ID = ?"),
                          {importName, importName, importName, id}) == 1 &&
               db.rowsAffected() == 1;
    });
    u.changed = u.error.isEmpty();
    u.newName = u.changed ? importName : name;
    return u;
}

bool storedZoom(DbOP& db, const QString& orderId, const QString& name, float* factor) {
    const DbRows rows =
        db.query(QStringLiteral("select suofang from picsave where cusinfoID = ? and littlename = ?"),
                 {orderId, name});
    if (!rows || rows.Eof())
        return false;
    bool ok = false;
    const double z = rows.field(QStringLiteral("suofang")).toDouble(&ok);
    if (ok)
        *factor = float(z);
    return ok;
}

void storeZoom(DbOP& db, const QString& orderId, const QString& name, float factor) {
    db.ExecSql(QStringLiteral("update picsave set suofang = ? where cusinfoID = ? and littlename = ?"),
               {factorText(factor), orderId, name});
}

void resetZoom(DbOP& db, const QString& orderId, const QString& name) {
    // Read first: a step that changed no zoom writes nothing, so it never waits behind the worker's writes.
    const DbRows rows = db.query(
        QStringLiteral("select suofang, suofang1 from picsave where cusinfoID = ? and littlename = ?"),
        {orderId, name});
    if (rows && !rows.Eof() &&
        rows.field(QStringLiteral("suofang")) == rows.field(QStringLiteral("suofang1")))
        return;
    db.ExecSql(QStringLiteral("update picsave set suofang = suofang1 where cusinfoID = ? and littlename = ?"),
               {orderId, name});
}

} // namespace ViewerPhotos
