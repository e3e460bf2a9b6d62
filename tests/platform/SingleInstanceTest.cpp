/*
 * Checks SingleInstance: a lock file lets one holder acquire it and refuses a second. Once the
 * first object is destroyed, a third acquires it again.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString lock = QDir(dir.path()).filePath(QStringLiteral("澄枫选片伴侣.lock"));
    auto first = std::make_unique<SingleInstance>(lock);
    ASSERT_TRUE(first->acquire());
    SingleInstance second(lock);
    EXPECT_FALSE(second.acquire());
    // Destroying the first holder is what must free the lock; no explicit release is called.
    first.reset();
    SingleInstance third(lock);
    EXPECT_TRUE(third.acquire());
    EXPECT_EQ(SingleInstance::alreadyRunningText(), QStringLiteral("本系统已在运行中!"));
}
