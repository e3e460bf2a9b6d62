/*
 * Checks SafeName::isSafe against a table, expecting ordinary names in any script to pass and
 * empty, blank, dotted, separator, drive, wildcard, control or trailing-space names to fail.
 */
#include "shared/SafeName.h"

#include <gtest/gtest.h>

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
    // Each name is streamed into the expectation, so a failure shows its case.
    for (const Case& c : cases)
        EXPECT_EQ(SafeName::isSafe(QString::fromUtf8(c.name)), c.safe) << c.name;
}
