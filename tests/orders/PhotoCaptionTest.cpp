/*
 * Checks PhotoCaption, which shortens photo file names to fit a tile. sharedOf first measures how
 * much of the beginning and end every name of an order shares. caption then gives up those shared
 * parts before the part that differs. Widths come from a simple rule (units) wrapped as the Fits
 * callback caption asks of each candidate text, so every expected caption can be counted by hand.
 */
#include "orders/PhotoCaption.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// A width as a caption font has it, in steps: a Latin letter, digit or mark 1, a Chinese character
// (and the ellipsis) 2.
int units(const QString& text) {
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() < 0x2000 ? 1 : 2;
    return n;
}

PhotoCaption::Fits within(int width) {
    // The predicate caption calls on each text it tries: true when the text's units are at most
    // the width.
    return [width](const QString& text) { return units(text) <= width; };
}

QStringList shoot(const QString& pattern, const QStringList& parts) {
    QStringList names;
    for (const QString& p : parts)
        names << pattern.arg(p);
    return names;
}

// Everything around %1 is common to a shoot: a long shared beginning ending in "_DSC" and a long
// shared end after the number.
const QString kCamera = QStringLiteral("2026-12-14_儿童写真_公园秋叶_午后逆光特写_DSC_%1_精修候选版本_final.jpg");

} // namespace

// What the names of an order share, cut where the differing part begins with its separator and no
// number is split.
TEST(PhotoCaption, SharedPartsEndAtBoundaries) {
    // Boundaries fall before a separator and never inside a number. For "DSC_001" against
    // "DSC_0010" the common "DSC_00" is not left out at all. For "IMG_1234_a" against "IMG_1299_b"
    // the common "IMG_12" is kept, and only ".jpg" is shared at the end. With one name or none,
    // nothing counts as shared.
    const struct {
        const char* what;
        QStringList names;
        QString head; // the shared beginning as left out
        QString tail; // the shared end as left out
    } cases[] = {
        {"camera names with a shared theme and version",
         shoot(kCamera, {"0012", "0013", "0200"}),
         QStringLiteral("2026-12-14_儿童写真_公园秋叶_午后逆光特写_DSC"), QStringLiteral("_精修候选版本_final.jpg")},
        {"one name the start of another", {"DSC_001.jpg", "DSC_0010.jpg", "DSC_0011.jpg"}, QString(),
         QStringLiteral(".jpg")},
        {"no common part", {"春天.jpg", "IMG_7788.png", "holiday-photo-2026.jpeg"}, QString(), QString()},
        {"a single photo", {kCamera.arg("0012")}, QString(), QString()},
        {"mixed lengths", {"婚纱照_A_01_海边.jpg", "婚纱照_A_0102_海边.jpg", "婚纱照_A_7_海边.jpg"},
         QStringLiteral("婚纱照_A"), QStringLiteral("_海边.jpg")},
        {"Chinese only, numbers inside", {"宝宝百天照第一组001号.jpg", "宝宝百天照第一组012号.jpg"},
         QStringLiteral("宝宝百天照第一组"), QStringLiteral("号.jpg")},
        {"numbers that share digits", {"IMG_1234_a.jpg", "IMG_1299_b.jpg"}, QString(), QStringLiteral(".jpg")},
        {"no photo", {}, QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // head and tail are lengths in characters. The loop then checks every name really begins
        // and ends with the expected texts.
        const PhotoCaption::Shared s = PhotoCaption::sharedOf(c.names);
        EXPECT_EQ(s.head, c.head.size());
        EXPECT_EQ(s.tail, c.tail.size());
        for (const QString& name : c.names) {
            EXPECT_EQ(name.left(s.head), c.head);
            EXPECT_EQ(name.right(s.tail), c.tail);
        }
    }
}

// What a caption keeps of one name of an order at a given width.
TEST(PhotoCaption, KeepsWhatDiffersAtEachWidth) {
    const QStringList camera = shoot(kCamera, {"0012", "0013", "0200"});
    const QStringList prefixed = {"DSC_001.jpg", "DSC_0010.jpg", "DSC_0011.jpg"};
    const QStringList apart = {"春天.jpg", "IMG_7788.png", "holiday-photo-2026.jpeg"};
    const QStringList mixed = {"婚纱照_A_01_海边.jpg", "婚纱照_A_0102_海边.jpg", "婚纱照_A_7_海边.jpg"};
    const QStringList described = {"2026-12-14_儿童写真_公园秋叶_第一组甲乙丙丁戊己庚辛壬癸.jpg",
                                   "2026-12-14_儿童写真_公园秋叶_第二组子丑寅卯辰巳午未申酉.jpg"};
    // The cases follow the order in which parts are given up. The whole name is kept if it fits.
    // Otherwise the shared beginning becomes an ellipsis, then the shared end is cut from its end,
    // then only the differing part stays between ellipses, and if even that is too long its middle
    // goes. A lone name has nothing shared, so its own middle goes.
    const struct {
        const char* what;
        QStringList names;
        int index;
        int width;
        QString caption;
    } cases[] = {
        {"room for the whole name", camera, 0, 80, kCamera.arg("0012")},
        {"the shared beginning goes first", camera, 0, 40, QStringLiteral("…_0012_精修候选版本_final.jpg")},
        {"then the shared end, from its end", camera, 1, 20, QStringLiteral("…_0013_精修候选版…")},
        {"the differing part alone", camera, 2, 9, QStringLiteral("…_0200…")},
        {"short names show as today", prefixed, 0, 12, QStringLiteral("DSC_001.jpg")},
        {"a name the start of another keeps its number whole", prefixed, 1, 10, QStringLiteral("DSC_0010…")},
        {"the shorter one too", prefixed, 0, 10, QStringLiteral("DSC_001…")},
        {"nothing shared: the middle goes", apart, 2, 10, QStringLiteral("holi…jpeg")},
        {"nothing shared, room enough", apart, 0, 10, QStringLiteral("春天.jpg")},
        {"mixed lengths, the long one", mixed, 1, 12, QStringLiteral("…_0102_海…")},
        {"mixed lengths, a short one", mixed, 2, 12, QStringLiteral("…_7_海边…")},
        {"a single photo is cut as today", {kCamera.arg("0012")}, 0, 20, QStringLiteral("2026-12-1…final.jpg")},
        {"the differing part itself too long: its middle goes", described, 1, 20,
         QStringLiteral("…_第二组…未申酉…")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PhotoCaption::Shared s = PhotoCaption::sharedOf(c.names);
        // The shared lengths are worked out once for the whole list and passed with each name, as
        // a view showing many tiles would do.
        const QString shown = PhotoCaption::caption(c.names.at(c.index), s, within(c.width));
        EXPECT_EQ(shown, c.caption);
        // Whatever is kept, the caption must fit the width it was given.
        EXPECT_LE(units(shown), c.width);
    }
}

// A shoot of 200 long camera names: at every tile width from the narrowest the captions of all
// photos differ, each fits, and each holds the photo's number.
TEST(PhotoCaption, TwoHundredPhotosAllDifferAtEveryWidth) {
    QStringList numbers;
    for (int i = 1; i <= 200; ++i)
        numbers << QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    const QStringList names = shoot(kCamera, numbers);
    const PhotoCaption::Shared s = PhotoCaption::sharedOf(names);
    // 9 is the narrowest width tried, since "…_0001…" needs 2 + 5 + 2 units.
    for (int width = 9; width <= 80; ++width) {
        SCOPED_TRACE(width);
        QSet<QString> seen;
        for (int i = 0; i < names.size(); ++i) {
            const QString shown = PhotoCaption::caption(names.at(i), s, within(width));
            EXPECT_LE(units(shown), width);
            EXPECT_TRUE(shown.contains(numbers.at(i))) << shown.toStdString();
            seen.insert(shown);
        }
        // The set holds one entry per distinct caption, so its size equals the name count only
        // when no two photos share a caption.
        EXPECT_EQ(seen.size(), names.size());
    }
}
