#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// A delivery or design folder belongs to one order: the split or export that makes it writes a
// small mark into it (the order's id and number), and only a split of that order replaces it.
// Two orders of the same customer name on the same day get two folders: the second is written
// beside the first under the name followed by its order number.
namespace OwnedFolder {
struct Owner {
    QString orderId; // cusinfoID
    QString number;  // orderid, the 选片单号
};

// The mark's file name inside the folder (hidden on Linux and macOS).
QString markName();
QByteArray markBytes(const Owner& o);
// The order whose mark the folder carries; nothing without a readable mark.
std::optional<Owner> ownerOf(const QString& folder);
bool isOwnedBy(const QString& folder, const Owner& o);

// The order's folder for name in dayFolder: the first of name, name_<number>, name_<number>_<id>,
// name_<number>_<id>_2 ... that carries the order's mark, else the first that does not exist.
// A folder of another order or without a mark is never chosen.
QString resolve(const QString& dayFolder, const QString& name, const Owner& o);
// resolve(), and the folder made with the order's mark when it is not there yet; empty when it
// cannot be made.
QString claim(const QString& dayFolder, const QString& name, const Owner& o);
} // namespace OwnedFolder
