/*
 * Marks and finds the folder that belongs to one order. markBytes writes the order's id and number
 * as a mark file, ownerOf reads it back, and isOwnedBy compares the ids only. resolve walks a
 * fixed list of candidate names inside the day folder. It first looks for one already marked for
 * this order, then for the first name not in use at all. claim creates that folder and writes the
 * mark when it is new.
 */
#include "orders/OwnedFolder.h"

#include "platform/SafeName.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace OwnedFolder {

QString markName() {
    return QStringLiteral(".xuanpian-order");
}

// Two lines, "cusinfoID=" then the id and "orderid=" then the number, in UTF-8: exactly the
// prefixes ownerOf looks for.
QByteArray markBytes(const Owner& o) {
    return QStringLiteral("cusinfoID=%1\norderid=%2\n").arg(o.orderId, o.number).toUtf8();
}

std::optional<Owner> ownerOf(const QString& folder) {
    QFile f(QDir(folder).filePath(markName()));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Owner o;
    bool hasId = false;
    // A mark is a few bytes; anything longer is not one of ours.
    for (const QByteArray& line : f.read(4096).split('\n')) {
        const QString l = QString::fromUtf8(line).trimmed();
        if (l.startsWith(QLatin1String("cusinfoID="))) {
            // mid(10) skips the ten characters of "cusinfoID=". A later id line replaces an
            // earlier one, and an empty id leaves hasId false.
            o.orderId = l.mid(10);
            hasId = !o.orderId.isEmpty();
        } else if (l.startsWith(QLatin1String("orderid="))) {
            o.number = l.mid(8);
        }
    }
    // Only the id is required; a mark without a number line still names an owner, with an empty
    // number.
    if (!hasId)
        return std::nullopt;
    return o;
}

bool isOwnedBy(const QString& folder, const Owner& o) {
    const std::optional<Owner> owner = ownerOf(folder);
    // A mark with this id but another number still counts as the order's.
    return owner && owner->orderId == o.orderId;
}

QString resolve(const QString& dayFolder, const QString& name, const Owner& o) {
    const QDir day(dayFolder);
    QStringList names = {name};
    // A number that fails SafeName is not used in a folder name; the id stands in. Example: name
    // "Li", number "A12", id "7" gives Li, Li_A12, Li_A12_7, then Li_A12_7_2 up to Li_A12_7_99,
    // 101 names.
    const QString number = SafeName::isSafe(o.number) ? o.number : QString();
    const QString beside = number.isEmpty() ? name + QStringLiteral("_订单") + o.orderId : name + QLatin1Char('_') + number;
    names << beside << beside + QLatin1Char('_') + o.orderId;
    for (int i = 2; i <= 99; ++i)
        names << beside + QLatin1Char('_') + o.orderId + QLatin1Char('_') + QString::number(i);
    // A folder already marked for this order wins over an earlier free name.
    for (const QString& n : names)
        if (isOwnedBy(day.filePath(n), o))
            return day.filePath(n);
    for (const QString& n : names) {
        const QFileInfo f(day.filePath(n));
        // A dangling link reports exists() false, so isSymLink keeps its name from being taken.
        if (!f.exists() && !f.isSymLink())
            return f.filePath();
    }
    return QString();
}

QString claim(const QString& dayFolder, const QString& name, const Owner& o) {
    const QString folder = resolve(dayFolder, name, o);
    if (folder.isEmpty())
        return QString();
    if (isOwnedBy(folder, o))
        return folder;
    // If the mark cannot be written, the folder just made stays without a mark and the result is
    // empty.
    if (!QDir().mkpath(folder) || !WholeFile::write(QDir(folder).filePath(markName()), markBytes(o)))
        return QString();
    return folder;
}

} // namespace OwnedFolder
