#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class DbOP;

// What the viewer reads and changes in the database: the photos it steps through, pick state,
// un-picking with the rename back to the import name, and the zoom factors. Photos are known by
// their record's id (picsave ID) within their order.
namespace ViewerPhotos {
struct Order {
    QString id;
    QString copyFolder;
    QString littleFolder;
    QString displayFolder;
    bool found = false;
    QStringList folders() const { return {copyFolder, littleFolder, displayFolder}; }
};
// The order with this id.
Order orderById(DbOP& db, const QString& orderId);

// The pool (picked or not, filed nowhere) in display order.
QList<qlonglong> orderPhotos(DbOP& db, const QString& orderId, bool picked);
// The picked photos filed under the category.
QList<qlonglong> categoryPhotos(DbOP& db, const QString& orderId, const QString& category);

enum class PickState { Picked, NotPicked, NoRecord };
PickState pickState(DbOP& db, const QString& orderId, qlonglong photo);
// Marks a not-picked photo picked; false when it was picked already or has no record.
bool pick(DbOP& db, const QString& orderId, qlonglong photo);

struct Unpick {
    bool changed = false; // false: not picked already, or no record
    QString newName;      // the import name
    QString error;        // the rename could not be done; nothing changed
};
// Not picked, no categories, no products, and the import name back in the record and the folders.
Unpick unpick(DbOP& db, const Order& order, qlonglong photo);

// The stored zoom factor; false when there is none or it is not a number.
bool storedZoom(DbOP& db, const QString& orderId, qlonglong photo, float* factor);
void storeZoom(DbOP& db, const QString& orderId, qlonglong photo, float factor);
// The zoom factor back to the fit factor.
void resetZoom(DbOP& db, const QString& orderId, qlonglong photo);
} // namespace ViewerPhotos
