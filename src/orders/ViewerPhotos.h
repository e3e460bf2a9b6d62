#pragma once
#include <QString>
#include <QStringList>

class DbOP;

// What the viewer reads and changes in the database: the photos it steps through, pick state,
// un-picking with the rename back to the import name, and the zoom factors.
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

// Display-copy paths of the pool (picked or not, filed nowhere) in display order.
QStringList orderPhotos(DbOP& db, const QString& orderId, const QString& displayFolder, bool picked);
// Display-copy paths of the picked photos filed under the category.
QStringList categoryPhotos(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& category);

enum class PickState { Picked, NotPicked, NoRecord };
PickState pickState(DbOP& db, const QString& orderId, const QString& name);
// Marks a not-picked photo picked; false when it was picked already or has no record.
bool pick(DbOP& db, const QString& orderId, const QString& name);

struct Unpick {
    bool changed = false; // false: not picked already, or no record
    QString newName;      // the import name
    QString error;        // the rename could not be done; nothing changed
};
// Not picked, no categories, no products, and the import name back in the record and the folders.
Unpick unpick(DbOP& db, const Order& order, const QString& name);

// The stored zoom factor; false when there is none or it is not a number.
bool storedZoom(DbOP& db, const QString& orderId, const QString& name, float* factor);
void storeZoom(DbOP& db, const QString& orderId, const QString& name, float factor);
// The zoom factor back to the fit factor.
void resetZoom(DbOP& db, const QString& orderId, const QString& name);
} // namespace ViewerPhotos
