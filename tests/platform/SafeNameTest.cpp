/*
 * Checks SafeName, which decides whether a typed name may become part of a folder or file name,
 * and builds the refusal message that lists every forbidden character.
 */
#include "platform/SafeName.h"

#include <gtest/gtest.h>

// Refused: empty or blank names, "." and "..", any ".." inside, both slashes, ":" and the other
// listed characters, a tab, and a trailing dot or space. Apostrophes, Chinese text and inner
// spaces pass.
TEST(SafeName, RefusesNamesThatLeaveTheirFolder) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"张三", true},       {"O'Brien", true},  {"婚纱 2号", true}, {"", false},     {"  ", false},
        {".", false},         {"..", false},      {"a/b", false},    {"a\\b", false}, {"..\\x", false},
        {"a..b", false},      {"c:", false},      {"a*?", false},    {"x\ty", false}, {"name.", false},
        {"name ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeName::isSafe(QString::fromUtf8(c.name)), c.safe) << c.name;
}

TEST(SafeName, RefusalNamesEveryRefusedCharacter) {
    EXPECT_EQ(SafeName::refusalText(QStringLiteral("产品名称")),
              QStringLiteral("产品名称不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！"));
    // Each forbidden character must stand in the message between spaces. A character added to the
    // list but left out of the text fails here.
    for (const QChar c : SafeName::forbiddenCharacters())
        EXPECT_TRUE(SafeName::refusalText(QString()).contains(QLatin1Char(' ') + c + QLatin1Char(' '))) << int(c.unicode());
}

// An item name taken once goes in front of photo names as "(name)": the result must pass the same
// rule, or the item could never be attached.
TEST(SafeName, ItemNamesTakenStayUsableInPhotoNames) {
    const char* items[] = {"相册", "O'Neil", "v1.2 精修", " 前空格", "a.b", "(框)", "a\\b", "..", "a..", "a.", "a ", ".", ""};
    const char* photos[] = {"IMG_0001.jpg", "(相册)IMG_0001.jpg", "a.b.jpg", ".jpg"};
    for (const char* item : items) {
        const QString name = QString::fromUtf8(item);
        // Names isSafe refuses never reach the renaming, so only the accepted ones are combined.
        if (!SafeName::isSafe(name))
            continue;
        for (const char* photo : photos) {
            ASSERT_TRUE(SafeName::isSafe(QString::fromUtf8(photo))) << photo;
            // Built as "(" + item name + ")" + photo name. Each result must pass isSafe again.
            const QString renamed = QLatin1Char('(') + name + QLatin1Char(')') + QString::fromUtf8(photo);
            EXPECT_TRUE(SafeName::isSafe(renamed)) << renamed.toStdString();
        }
    }
}
