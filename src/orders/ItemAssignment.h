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

// orderId and fileName name the shown photo.
// productId picks one of several products of the same name (their categories differ); empty: by name.
Result attachProduct(DbOP& db, const QString& orderId, const QString& fileName, const QString& product,
                     const QString& productId = QString());
Result attachRetouch(DbOP& db, const QString& orderId, const QString& fileName, const QString& item);

QString alreadyPresentText();
} // namespace ItemAssignment
