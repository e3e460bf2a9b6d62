#pragma once
#include "data/DbOP.h"

#include <QString>

// The record id (picsave ID) of the order's photo with this name (littlename); 0 when there is none.
// The viewer is opened on a photo by its id.
inline qlonglong photoIdOf(DbOP& db, const QString& orderId, const QString& name) {
    const DbRows rows =
        db.query(QStringLiteral("select ID from picsave where cusinfoID = ? and littlename = ?"), {orderId, name});
    if (!rows || rows.Eof())
        return 0;
    return rows.value(QStringLiteral("ID")).toLongLong();
}
