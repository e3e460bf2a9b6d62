/*
 * Checks the bracket-token helpers that strip, find and list tokens in photo names and category
 * lists. It also checks PhotoRename, which renames a photo's database record together with its
 * file in each of three folders. Folders3 builds those folders under a TestEnv root and seeds one
 * picsave row; its helpers put files, check for them, and read or overwrite the stored name. The
 * rename tests pass apply a callback that writes the record, so a test can make that write fail
 * and see the files put back. They also check that refusals from checkName or an existing target
 * leave both the files and the record untouched.
 */
#include "orders/PhotoRename.h"
#include "platform/RemoveToken.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// The cases pin down that RemoveToken matches whole tokens only. "[1]" is not taken out of "[12]",
// only the first of two equal tokens goes, and a missing token or an empty text comes back
// unchanged.
TEST(RemoveToken, TakesTheFirstWholeToken) {
    struct Case {
        const char* text;
        const char* token;
        const char* result;
    } cases[] = {
        {"[3][12][1]", "[1]", "[3][12]"}, {"[12]", "[1]", "[12]"},   {"(相册)(大图)a.jpg", "(大图)", "(相册)a.jpg"},
        {"(A)(A)a.jpg", "(A)", "(A)a.jpg"}, {"a.jpg", "(A)", "a.jpg"}, {"", "[1]", ""},
    };
    // Each failing expectation prints its input text, so the failing case can be told apart from
    // the others.
    for (const Case& c : cases)
        EXPECT_EQ(RemoveToken(QString::fromUtf8(c.text), QString::fromUtf8(c.token)), QString::fromUtf8(c.result))
            << c.text;
    // HasToken takes the bare token without brackets and also matches whole tokens only: "12" is
    // found in "[3][12]" but "1" is not.
    EXPECT_TRUE(HasToken(QStringLiteral("[3][12]"), QStringLiteral("12")));
    EXPECT_FALSE(HasToken(QStringLiteral("[3][12]"), QStringLiteral("1")));
    // TokensOf keeps the order in which tokens appear, and an empty string yields an empty list.
    EXPECT_EQ(TokensOf(QStringLiteral("[3][12][7]")), (QStringList{"3", "12", "7"}));
    EXPECT_TRUE(TokensOf(QString()).isEmpty());
}

namespace {
// Indexes 0, 1 and 2 of folders are the little, copy and display folders, in that order; the tests
// address folders by these indexes.
struct Folders3 {
    TestEnv env;
    ScriptedPrompter prompter;
    QStringList folders;
    Folders3() {
        for (const char* f : {"little", "copy", "display"}) {
            folders << QDir(env.root()).filePath(QString::fromLatin1(f));
            QDir().mkpath(folders.back());
        }
        env.db().ExecSql(QStringLiteral("insert into picsave (littlename) values ('a.jpg')"));
    }
    // An empty file named name is created in every folder whose index differs from except. The
    // default -1 matches no index, so all three folders get the file.
    void put(const QString& name, int except = -1) {
        for (int i = 0; i < folders.size(); ++i)
            if (i != except)
                QFile(QDir(folders[i]).filePath(name)).open(QIODevice::WriteOnly);
    }
    bool has(int folder, const QString& name) { return QFile::exists(QDir(folders[folder]).filePath(name)); }
    // The update has no where clause and so changes every picsave row. It reports success only
    // when exactly one row changed, which is the fixture's single row.
    bool update(const QString& name) {
        return env.db().ExecSql(QStringLiteral("update picsave set littlename = ?"), {name}) == 1;
    }
    QString stored() {
        const DbRows rows = env.db().query(QStringLiteral("select littlename from picsave"));
        return rows.field(QStringLiteral("littlename"));
    }
};
} // namespace

// Only folders 0 and 1 hold the photo. The rename must still succeed and skip the folder without a
// copy rather than create the file there.
TEST(PhotoRename, RenamesTheRecordAndEveryCopy) {
    Folders3 f;
    f.put(QStringLiteral("a.jpg"), 2); // no display copy yet
    const QString n = QStringLiteral("(相册)a.jpg");
    // apply returns an empty string on success and a message otherwise; the lambda is the record
    // write it calls.
    EXPECT_EQ(PhotoRename::apply(f.env.db(), 1, f.folders, QStringLiteral("a.jpg"), n, [&] { return f.update(n); }), QString());
    EXPECT_TRUE(f.has(0, n));
    EXPECT_TRUE(f.has(1, n));
    EXPECT_FALSE(f.has(2, n));
    EXPECT_FALSE(f.has(0, QStringLiteral("a.jpg")));
    EXPECT_EQ(f.stored(), n);
}

TEST(PhotoRename, AllOrNothing) {
    Folders3 f;
    f.put(QStringLiteral("a.jpg"));
    // A record that cannot be written puts the files back.
    EXPECT_EQ(PhotoRename::apply(f.env.db(), 1, f.folders, QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), [] { return false; }),
              QStringLiteral("照片记录无法保存，照片未改名！"));
    // After the failing record write, every folder holds a.jpg again and none holds b.jpg.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(f.has(i, QStringLiteral("a.jpg")));
        EXPECT_FALSE(f.has(i, QStringLiteral("b.jpg")));
    }
    // A name already taken in one folder is refused before anything moves.
    QFile(QDir(f.folders[2]).filePath(QStringLiteral("c.jpg"))).open(QIODevice::WriteOnly);
    bool called = false;
    const QString msg = PhotoRename::apply(f.env.db(), 1, f.folders, QStringLiteral("a.jpg"), QStringLiteral("c.jpg"),
                                           [&] { return called = true; });
    EXPECT_EQ(msg, QStringLiteral("文件“%1”已存在，照片未改名！").arg(QDir::toNativeSeparators(QDir(f.folders[2]).filePath(QStringLiteral("c.jpg")))));
    EXPECT_FALSE(called);
    EXPECT_TRUE(f.has(0, QStringLiteral("a.jpg")));
    // Names too long for the file system or not usable as a file name.
    EXPECT_EQ(PhotoRename::checkName(f.folders, QStringLiteral("a.jpg"), QString(90, QChar(0x76f8)) + QStringLiteral(".jpg")),
              QStringLiteral("文件名“%1”太长，照片未改名！").arg(QString(90, QChar(0x76f8)) + QStringLiteral(".jpg")));
    // A slash inside the new name makes it unusable as a file name.
    EXPECT_EQ(PhotoRename::checkName(f.folders, QStringLiteral("a.jpg"), QStringLiteral("(x/y)a.jpg")),
              QStringLiteral("文件名“(x/y)a.jpg”不能使用，照片未改名！"));
    // After every refused attempt, the record still holds the original name.
    EXPECT_EQ(f.stored(), QStringLiteral("a.jpg"));
}
