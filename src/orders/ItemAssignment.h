#pragma once
#include <QString>

class DbOP;

// Attaching a product or a retouch item to the photo shown in the viewer: its id goes into the
// photo's record, its name in front of the photo's file name (record and three folders, all or
// nothing); a product also picks the photo and files it under the product's category.
namespace ItemAssignment {
enum class Status { Attached, AlreadyPresent, NotFound, Failed };

struct Result {
    Status status = Status::NotFound;
    QString newName;  // the photo's name with the item in front
    QString message;  // what to tell the user when not attached
};

// The photo shown: its record, found by its id within its order; the name it is shown under only
// goes into the messages.
struct ShownPhoto {
    QString orderId;
    qlonglong id = 0;
    QString name;
};

// The item attached: a product (table cpmc) or a retouch item (changepicset), by name.
struct Item {
    enum class Kind { Product, Retouch };
    Kind kind = Kind::Product;
    QString name;
    // A product's id picks one of several products of the same name (their categories differ);
    // empty: the first of that name.
    QString productId;

    static Item product(const QString& name, const QString& productId = QString()) {
        return {Kind::Product, name, productId};
    }
    static Item retouch(const QString& name) { return {Kind::Retouch, name, QString()}; }
};

Result attach(DbOP& db, const ShownPhoto& photo, const Item& item);

QString alreadyPresentText();
} // namespace ItemAssignment
