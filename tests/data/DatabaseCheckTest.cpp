/*
 * Checks DatabaseCheck, which classifies an SQLite database file as sound or damaged, and
 * DatabaseFiles, which recognises the open database under other paths. A helper builds a real
 * database in a temporary folder through TestEnv. It fills the database with enough rows to span
 * several pages, then drops the environment so the write-ahead log is merged into the main file
 * before the file is harmed. The damage cases overwrite a page, truncate the file, or replace all
 * of it. At start-up a damaged file and its -wal companion are moved aside under a time-stamped
 * name, and the clock is fixed so that name can be predicted.
 */
#include "data/DatabaseCheck.h"
#include "platform/Clock.h"
#include "data/DataSource.h"
#include "data/DatabaseFiles.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "data/Transaction.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT failure here returns from this helper only, not from the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A database of the program's schema with enough rows to span many pages, closed again.
QString database(const QTemporaryDir& dir) {
    // TestEnv is held by pointer so it can be destroyed before returning, while the temporary
    // folder outlives it and keeps the file.
    std::unique_ptr<TestEnv> env = std::make_unique<TestEnv>(dir.path());
    DbOP& db = env->db();
    {
        Transaction t(db);
        EXPECT_TRUE(t.began());
        // 400 rows, each a category name repeated 8 times, make the file larger than four
        // 4096-byte pages, which the page-overwrite case asserts.
        for (int i = 0; i < 400; ++i)
            db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"),
                       {QStringLiteral("类别%1").arg(i).repeated(8)});
        EXPECT_TRUE(t.commit());
    }
    const QString file = Folders::databaseFile();
    env.reset(); // the last connection folds the log into the file
    return file;
}

} // namespace

TEST(DatabaseCheck, TellsSoundFromDamagedFiles) {
    XP_EMBEDDED_ONLY();
    struct Case {
        const char* what;
        std::function<void(const QString&)> harm;
        DatabaseCheck::Outcome expected;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const QString&) {}, DatabaseCheck::Outcome::Sound},
        {"not a database",
         [](const QString& f) { writeAll(f, QByteArray("这不是数据库文件").repeated(200)); },
         DatabaseCheck::Outcome::Damaged},
        {"a page overwritten",
         [](const QString& f) {
             QByteArray b = readAll(f);
             // The size check ensures the third page, at offset 2 * 4096 = 8192, lies wholly
             // inside the file before it is filled with one repeated byte.
             ASSERT_GT(b.size(), 4 * 4096);
             b.replace(2 * 4096, 4096, QByteArray(4096, '\x5a'));
             writeAll(f, b);
         },
         DatabaseCheck::Outcome::Damaged},
        {"cut short",
         [](const QString& f) {
             QByteArray b = readAll(f);
             // Keeping half the file plus 100 bytes leaves the end of the database missing.
             b.truncate(b.size() / 2 + 100);
             writeAll(f, b);
         },
         DatabaseCheck::Outcome::Damaged},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = database(dir);
        c.harm(file);
        EXPECT_EQ(DatabaseCheck::check(file).outcome, c.expected) << c.what;
    }
    // A path with no file counts as Sound: there is nothing to be damaged, and a new database is
    // made later.
    QTemporaryDir none;
    EXPECT_EQ(DatabaseCheck::check(QDir(none.path()).filePath("chengfeng.db")).outcome,
              DatabaseCheck::Outcome::Sound);
}

TEST(DatabaseCheck, DamagedFileIsKeptAsideUntouchedAndTheStartEnds) {
    XP_EMBEDDED_ONLY();
    QTemporaryDir dir;
    const QString file = database(dir);
    QByteArray b = readAll(file);
    b.replace(2 * 4096, 4096, QByteArray(4096, '\x5a'));
    writeAll(file, b);
    writeAll(file + "-wal", QByteArray("log"));
    // Points the data-source file into the temporary folder, so atStart works on this database and
    // no shared configuration is touched.
    Folders::setDataSourceFile(QDir(dir.path()).filePath("config/datasources.ini"));
    // A fixed clock makes the kept file's time stamp predictable; it is reset right after atStart
    // so later code sees the real time.
    Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 3)));

    ScriptedPrompter prompter;
    // atStart returns the text to show rather than prompting, so the prompter must stay unused.
    const QString told = DatabaseCheck::atStart();
    Clock::setFixed(QDateTime());
    // The kept name puts a damaged marker and the date-time stamp between the base name and .db,
    // in the original's folder.
    const QString kept = QDir(QFileInfo(file).path()).filePath("chengfeng-损坏-20261213-090503.db");
    EXPECT_EQ(told,
              DatabaseCheck::damagedText(QDir::toNativeSeparators(file), QDir::toNativeSeparators(kept)));
    EXPECT_EQ(DatabaseCheck::caption(), QStringLiteral("数据库文件已损坏"));
    EXPECT_TRUE(prompter.shown.empty());
    // The original file and its log are gone, but their bytes survive unchanged under the kept
    // names.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    EXPECT_EQ(readAll(kept), b);
    EXPECT_EQ(readAll(kept + "-wal"), QByteArray("log"));

    // The next start finds no file and goes on to make a new one; the kept file is left alone.
    EXPECT_TRUE(DatabaseCheck::atStart().isEmpty());
    EXPECT_EQ(readAll(kept), b);
    Folders::setDataSourceFile(QString());
}

TEST(DatabaseFiles, KnowsTheOpenDatabaseUnderEveryName) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    const QString db = Folders::databaseFile();
    const QString link = QDir(env.root()).filePath("照片.jpg");
    // A symbolic link with an unrelated name and a path that climbs out with .. still reach the
    // database, so isDatabaseFile compares the files themselves, while hasDatabaseName looks at
    // the name alone and rejects the link.
    ASSERT_TRUE(QFile::link(db, link));
    const QString other = QDir(env.root()).filePath("其他.jpg");
    writeAll(other, "jpg");
    for (const QString& p :
         {db, db + "-wal", db + "-shm", QDir(env.workingFolder()).filePath("../work/chengfeng.db"), link})
        EXPECT_TRUE(DatabaseFiles::isDatabaseFile(p)) << p;
    EXPECT_FALSE(DatabaseFiles::isDatabaseFile(other));
    EXPECT_FALSE(DatabaseFiles::hasDatabaseName(link));
}
