#include "orders/ViewerPhotos.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "imaging/PhotoImage.h"

#include <QDir>

namespace ViewerPhotos {

namespace {
Order readOrder(DbOP& db) {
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

QStringList pathsOf(DbOP& db, const QString& displayFolder) {
    QStringList paths;
    for (; !db.atEnd(); db.next())
        paths << QDir(displayFolder).filePath(db.field(QStringLiteral("littlename")));
    return paths;
}
} // namespace

Order orderById(DbOP& db, const QString& orderId) {
    if (!db.OpenSql(QStringLiteral("select * from customerinfo where cusinfoID = ?"), {orderId}))
        return Order();
    return readOrder(db);
}

QStringList orderPhotos(DbOP& db, const QString& orderId, const QString& displayFolder, bool picked) {
    if (!db.OpenSql(QStringLiteral("select littlename from picsave where cusinfoID = ? and isselect = ? and "
                                   "coalesce(picleibie, '') = '' order by picorder asc, ID asc"),
                    {orderId, picked ? 1 : 0}))
        return {};
    return pathsOf(db, displayFolder);
}

QStringList categoryPhotos(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& category) {
    if (!db.OpenSql(QStringLiteral("select lbID from cplb where lbname = ?"), {category}) || db.Eof())
        return {};
    const QString token = QLatin1Char('[') + db.field(QStringLiteral("lbID")) + QLatin1Char(']');
    if (!db.OpenSql(QStringLiteral("select littlename from picsave where cusinfoID = ? and picleibie like ? and "
                                   "isselect = 1 order by ID"),
                    {orderId, QLatin1Char('%') + token + QLatin1Char('%')}))
        return {};
    return pathsOf(db, displayFolder);
}

PickState pickState(DbOP& db, const QString& orderId, const QString& name) {
    if (!db.OpenSql(QStringLiteral("select isselect from picsave where cusinfoID = ? and littlename = ?"),
                    {orderId, name}) ||
        db.Eof())
        return PickState::NoRecord;
    return db.intField(QStringLiteral("isselect")) != 0 ? PickState::Picked : PickState::NotPicked;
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
    if (!db.OpenSql(QStringLiteral("select ID, yname from picsave where littlename = ? and cusinfoID = ?"),
                    {name, order.id}) ||
        db.Eof()) {
        u.error = db.Eof() ? QString() : db.lastFailureText();
        return u;
    }
    const QString importName = db.field(QStringLiteral("yname"));
    const qlonglong id = db.value(QStringLiteral("ID")).toLongLong();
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
    if (!db.OpenSql(QStringLiteral("select suofang from picsave where cusinfoID = ? and littlename = ?"),
                    {orderId, name}) ||
        db.Eof())
        return false;
    bool ok = false;
    const double z = db.field(QStringLiteral("suofang")).toDouble(&ok);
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
    if (db.OpenSql(QStringLiteral("select suofang, suofang1 from picsave where cusinfoID = ? and littlename = ?"),
                   {orderId, name}) &&
        !db.Eof() && db.field(QStringLiteral("suofang")) == db.field(QStringLiteral("suofang1")))
        return;
    db.ExecSql(QStringLiteral("update picsave set suofang = suofang1 where cusinfoID = ? and littlename = ?"),
               {orderId, name});
}

} // namespace ViewerPhotos
