#pragma once
#include "data/DbResult.h"

#include <QString>
#include <optional>

class DbOP;

struct PackageInput;

// A customer's package: the photos it includes and the price of each photo picked beyond it.
struct Package {
    int photos = 0;
    qint64 extraCents = 0; // price of one extra photo, in fen

    // What the two boxes of a window hold: both empty is no package (nullopt, refusal empty); a
    // count that is not a whole number, or a price that is not a number with at most two decimals,
    // gives the refusal to show and changes nothing.
    static PackageInput parse(const QString& photos, const QString& price);

    // The texts kept in the order's row, and shown back in the boxes.
    QString priceText() const;
    static QString moneyText(qint64 cents);

    // "已选 N 张 / 套餐 M 张", and past the package "，超出 K 张，加收 ¥X".
    QString summary(int picked) const;


    static QString badPhotosText() { return QStringLiteral("套餐张数必须是不小于 0 的整数！"); }
    static QString badPriceText() { return QStringLiteral("超出单价必须是数字，最多两位小数！"); }
    static QString priceWithoutPhotosText() { return QStringLiteral("请先输入套餐张数，再输入超出单价！"); }
};

struct PackageInput {
    std::optional<Package> package;
    QString refusal;
};

// The order's package (nullopt: none) and its picked photos.
DbResult<std::optional<Package>> packageOfOrder(DbOP& db, const QString& orderId);
DbResult<int> pickedCount(DbOP& db, const QString& orderId);
