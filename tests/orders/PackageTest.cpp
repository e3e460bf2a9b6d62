/*
 * Checks Package: parse turns the typed photo count and over-package price into either a package
 * or a refusal text, and summary and priceText turn a package back into the words shown at the
 * counter. Each table row is run through the real functions and compared field by field.
 */
#include "orders/Package.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(Package, TypedCountAndPriceAreTakenOrRefused) {
    // An empty refusal means the input was taken. Two blank boxes give no package and no refusal.
    // A price without a count is refused. So is a count that is not a whole number from 0 up, such
    // as "3.5", "-1" or "1234567". A price with three decimals, a sign, an exponent, a currency
    // mark or no digit before the point is refused too.
    const struct {
        const char* photos;
        const char* price;
        int wantPhotos; // -1: no package
        qint64 wantCents;
        const char* refusal;
    } cases[] = {
        {"", "", -1, 0, ""},
        {"  ", " ", -1, 0, ""},
        {"30", "", 30, 0, ""},
        {" 30 ", "50", 30, 5000, ""},
        {"0", "12.5", 0, 1250, ""},
        {"30", "12.05", 30, 1205, ""},
        {"30", "0.99", 30, 99, ""},
        {"", "50", -1, 0, "请先输入套餐张数，再输入超出单价！"},
        {"3.5", "50", -1, 0, "套餐张数必须是不小于 0 的整数！"},
        {"-1", "", -1, 0, "套餐张数必须是不小于 0 的整数！"},
        {"三十", "", -1, 0, "套餐张数必须是不小于 0 的整数！"},
        {"1234567", "", -1, 0, "套餐张数必须是不小于 0 的整数！"},
        {"30", "12.345", -1, 0, "超出单价必须是数字，最多两位小数！"},
        {"30", "-5", -1, 0, "超出单价必须是数字，最多两位小数！"},
        {"30", "1e3", -1, 0, "超出单价必须是数字，最多两位小数！"},
        {"30", "¥50", -1, 0, "超出单价必须是数字，最多两位小数！"},
        {"30", ".5", -1, 0, "超出单价必须是数字，最多两位小数！"},
    };
    for (const auto& c : cases) {
        const PackageInput p = Package::parse(QString::fromUtf8(c.photos), QString::fromUtf8(c.price));
        EXPECT_EQ(p.refusal, QString::fromUtf8(c.refusal)) << c.photos << " / " << c.price;
        // ASSERT rather than EXPECT, because the field checks below would read an empty optional.
        // A wrong presence ends the test here.
        ASSERT_EQ(p.package.has_value(), c.wantPhotos >= 0) << c.photos << " / " << c.price;
        if (p.package) {
            EXPECT_EQ(p.package->photos, c.wantPhotos);
            // Prices are held as whole cents: "12.5" gives 1250, "0.99" gives 99, and a count with
            // an empty price gives 0.
            EXPECT_EQ(p.package->extraCents, c.wantCents);
        }
    }
}

// Only photos past the package are charged. For example, 33 picked of 30 at 5000 cents is 3 × ¥50
// = ¥150, and 3 picked of 0 at 1205 cents is ¥36.15. At or under the package no charge is written.
TEST(Package, SummaryCountsThePhotosPastThePackage) {
    const struct {
        int photos;
        qint64 cents;
        int picked;
        const char* text;
    } cases[] = {
        {30, 5000, 12, "已选 12 张 / 套餐 30 张"},
        {30, 5000, 30, "已选 30 张 / 套餐 30 张"},
        {30, 5000, 33, "已选 33 张 / 套餐 30 张，超出 3 张，加收 ¥150"},
        {30, 1250, 31, "已选 31 张 / 套餐 30 张，超出 1 张，加收 ¥12.50"},
        {0, 1205, 3, "已选 3 张 / 套餐 0 张，超出 3 张，加收 ¥36.15"},
        {10, 0, 11, "已选 11 张 / 套餐 10 张，超出 1 张，加收 ¥0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Package{c.photos, c.cents}.summary(c.picked)), QString::fromUtf8(c.text));
    // Whole amounts drop their decimals, as with "50"; others keep two digits, as with "12.50".
    EXPECT_EQ((Package{30, 1250}.priceText()), QStringLiteral("12.50"));
    EXPECT_EQ((Package{30, 5000}.priceText()), QStringLiteral("50"));
}
