/*
 * Turns the texts of the two package boxes into a Package, with the extra price held as whole fen,
 * and formats it back as text. It also reads an order's stored package from customerinfo and its
 * count of picked photos from picsave.
 */
#include "orders/Package.h"

#include "data/DbOP.h"

#include <QRegularExpression>

PackageInput Package::parse(const QString& photosText, const QString& priceText) {
    const QString photos = photosText.trimmed();
    const QString price = priceText.trimmed();
    PackageInput r;
    // Both boxes empty: no package and no refusal.
    if (photos.isEmpty() && price.isEmpty())
        return r;
    if (photos.isEmpty()) {
        r.refusal = priceWithoutPhotosText();
        return r;
    }
    // One to six digits and no sign, so toInt below always succeeds and fits an int.
    static const QRegularExpression whole(QStringLiteral("^\\d{1,6}$"));
    if (!whole.match(photos).hasMatch()) {
        r.refusal = badPhotosText();
        return r;
    }
    // Yuan with at most two decimals, below a hundred million.
    static const QRegularExpression money(QStringLiteral("^(\\d{1,8})(?:\\.(\\d{1,2}))?$"));
    qint64 cents = 0;
    if (!price.isEmpty()) {
        const QRegularExpressionMatch m = money.match(price);
        if (!m.hasMatch()) {
            r.refusal = badPriceText();
            return r;
        }
        // Example: "12.5" gives 12 * 100 + "50" = 1250 fen; "3" has no decimals, leftJustified
        // turns the empty capture into "00", giving 300.
        cents = m.captured(1).toLongLong() * 100 + m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    }
    r.package = Package{photos.toInt(), cents};
    return r;
}

QString Package::moneyText(qint64 cents) {
    // Example: 1250 gives "12" and 50, shown as "12.50"; 300 shows as "3"; 5 shows as "0.05".
    const QString yuan = QString::number(cents / 100);
    const qint64 fen = cents % 100;
    return fen == 0 ? yuan : yuan + QLatin1Char('.') + QStringLiteral("%1").arg(fen, 2, 10, QLatin1Char('0'));
}

QString Package::priceText() const {
    return moneyText(extraCents);
}

QString Package::summary(int picked) const {
    QString s = QStringLiteral("已选 %1 张 / 套餐 %2 张").arg(picked).arg(photos);
    // Nothing is added at or below the package count. Example: 15 picked of 12 at 1250 fen gives 3
    // extra and 3750 fen, shown as 37.50.
    const int extra = picked - photos;
    if (extra > 0)
        s += QStringLiteral("，超出 %1 张，加收 ¥%2").arg(extra).arg(moneyText(extra * extraCents));
    return s;
}

DbResult<std::optional<Package>> packageOfOrder(DbOP& db, const QString& orderId) {
    using R = DbResult<std::optional<Package>>;
    const DbRows rows = db.query(
        QStringLiteral("select packagephotos, extraprice from customerinfo where cusinfoID = ?"), {orderId});
    if (!rows)
        return R::failure(db);
    // No row and a null count both read as no package.
    if (rows.Eof() || rows.isNull(QStringLiteral("packagephotos")))
        return std::optional<Package>();
    // Stored by this program, so it parses; a text edited elsewhere counts as no extra price.
    const PackageInput p =
        Package::parse(rows.field(QStringLiteral("packagephotos")), rows.field(QStringLiteral("extraprice")));
    if (p.package)
        return p.package;
    // The count is read as a number, with no extra price.
    return std::optional<Package>(Package{rows.intField(QStringLiteral("packagephotos")), 0});
}

DbResult<int> pickedCount(DbOP& db, const QString& orderId) {
    const DbRows rows = db.query(
        QStringLiteral("select count(*) as n from picsave where cusinfoID = ? and isselect = 1"), {orderId});
    if (!rows)
        return DbResult<int>::failure(db);
    // Only rows with isselect = 1 count.
    return rows.intField(QStringLiteral("n"));
}
