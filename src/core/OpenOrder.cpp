/*
 * Loads one order's row from customerinfo into fields and emits changed whenever an order is
 * opened or the open order is closed.
 */
#include "OpenOrder.h"

#include "DbOP.h"

bool OpenOrder::open(DbOP& db, const QString& id) {
    // An empty id, a failed query or a missing row returns before any field is touched, so the
    // order open before stays open.
    if (id.isEmpty() ||
        !db.OpenSql(QStringLiteral("select orderid, cusname, filename, littlepicrote, copypicrote, relittlepicrote, "
                                   "issheji from customerinfo where cusinfoID = ?"),
                    {id}) ||
        db.Eof())
        return false;
    id_ = id;
    number_ = db.field(QStringLiteral("orderid"));
    customer_ = db.field(QStringLiteral("cusname"));
    folderName_ = db.field(QStringLiteral("filename"));
    littleFolder_ = db.field(QStringLiteral("littlepicrote"));
    copyFolder_ = db.field(QStringLiteral("copypicrote"));
    displayFolder_ = db.field(QStringLiteral("relittlepicrote"));
    design_ = db.flag(QStringLiteral("issheji"));
    // Emitted even when the same order is opened again.
    emit changed();
    return true;
}

void OpenOrder::close() {
    // Closing when nothing is open emits nothing.
    if (!isOpen())
        return;
    id_.clear();
    number_.clear();
    customer_.clear();
    folderName_.clear();
    littleFolder_.clear();
    copyFolder_.clear();
    displayFolder_.clear();
    design_ = false;
    emit changed();
}
