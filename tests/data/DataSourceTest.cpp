/*
 * Exercises the registry of named data sources and the parser for the server command-line option.
 * DataSource::lookup, add, remove and registerDefault all work on the entry stored under
 * DataSource::Name, which is kept in the file that Folders::dataSourceFile names. Each test builds
 * a fresh TestEnv, so entries do not carry over between tests. The tests check four things:
 * registerDefault rebuilds the embedded SQLite entry from the current working folder, it keeps a
 * stored password or a server entry, the file stays unreadable to group and others, and DbOP opens
 * what the entry names. ServerOption::parse is checked on its own, and a refused server connection
 * must surface as DbOpenError with a readable message.
 */
#include "data/DataSource.h"
#include "data/ServerOption.h"
#include "platform/Folders.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(DataSource, EveryStartPointsAtTheWorkingFoldersFile) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    // The default entry uses the SQLite driver, with chengfeng.db placed inside the current
    // working folder.
    const DataSourceEntry first = DataSource::lookup(DataSource::Name);
    EXPECT_EQ(first.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(first.database, QDir(env.workingFolder()).filePath(QStringLiteral("chengfeng.db")));

    // Another working folder: the entry follows it and a new database file is made there.
    const QString other = QDir(env.root()).filePath(QStringLiteral("其他目录"));
    QDir().mkpath(other);
    Folders::setWorkingFolder(other);
    // registerDefault recomputes the entry, so it is called after setWorkingFolder for the lookup
    // below to see the new folder.
    DataSource::registerDefault();
    EXPECT_EQ(DataSource::lookup(DataSource::Name).database, QDir(other).filePath(QStringLiteral("chengfeng.db")));
    {
        // Opening a DbOP with the default source creates the database file; the scope ends the
        // connection before the test environment goes away.
        DbOP db;
        EXPECT_TRUE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("chengfeng.db"))));
    }
}

TEST(DataSource, ReregisteringKeepsTheConnectionPasswordAndHidesTheFile) {
    TestEnv env;
    DataSourceEntry e = DataSource::lookup(DataSource::Name);
    e.password = QStringLiteral("s3cret");
    // An entry is replaced by removing it and adding it again; the later registerDefault must not
    // drop the password set here.
    DataSource::remove(DataSource::Name);
    DataSource::add(DataSource::Name, e);
    DataSource::registerDefault();
    EXPECT_EQ(DataSource::lookup(DataSource::Name).password, QStringLiteral("s3cret"));
    // The file that now holds a password must be unreadable by group and others after
    // re-registration.
    const QFile::Permissions perms = QFile::permissions(Folders::dataSourceFile());
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther));
}

TEST(DataSource, RemoveTellsWhetherTheEntryExisted) {
    TestEnv env;
    // remove returns true only while the entry exists; a lookup of a missing name yields an entry
    // with an empty driver.
    EXPECT_TRUE(DataSource::remove(DataSource::Name));
    EXPECT_FALSE(DataSource::remove(DataSource::Name));
    EXPECT_TRUE(DataSource::lookup(DataSource::Name).driver.isEmpty());
}

TEST(DataSource, AServerEntryIsKeptAtStartAndTheFileIsOwnerOnlyFromItsFirstByte) {
    TestEnv env;
    // A fresh configuration: the file is made owner-only before the entry is written into it.
    QFile::remove(Folders::dataSourceFile());
    DataSourceEntry server;
    server.driver = QStringLiteral("QPSQL");
    server.host = QStringLiteral("192.168.1.20");
    server.port = 5432;
    server.database = QStringLiteral("chengfeng");
    server.user = QStringLiteral("xuanpian");
    server.password = QStringLiteral("s3cret");
    DataSource::add(DataSource::Name, server);
    EXPECT_FALSE(QFile::permissions(Folders::dataSourceFile()) & (QFile::ReadGroup | QFile::ReadOther));

    // Unlike the embedded entry, whose path follows the working folder, a server entry must keep
    // every field through registerDefault.
    DataSource::registerDefault();
    const DataSourceEntry kept = DataSource::lookup(DataSource::Name);
    EXPECT_EQ(kept.driver, QStringLiteral("QPSQL"));
    EXPECT_EQ(kept.host, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(kept.port, 5432);
    EXPECT_EQ(kept.database, QStringLiteral("chengfeng"));
    EXPECT_EQ(kept.user, QStringLiteral("xuanpian"));
    EXPECT_EQ(kept.password, QStringLiteral("s3cret"));
}

TEST(ServerOption, TheCommandLineNamesTheServerAndTheUser) {
    // Each case gives the arguments, the host, port and database of an accepted address, and the
    // refusal text; an empty refusal means accepted. With no port the default 5432 is used, port
    // 70000 is out of range, an address with no /database or with a ';' in it is refused, and a
    // missing --user is refused.
    struct Case {
        QStringList args;
        const char* host;
        int port;
        const char* database;
        const char* refusal;
    } cases[] = {
        {{"xuanpian", "--server", "192.168.1.20:5433/chengfeng", "--user", "xuanpian"}, "192.168.1.20", 5433,
         "chengfeng", ""},
        {{"xuanpian", "--server", "studio-db/xp", "--user", "staff"}, "studio-db", 5432, "xp", ""},
        {{"xuanpian", "--server", "192.168.1.20:5432", "--user", "x"}, "", 0, "",
         "服务器地址格式应为 主机[:端口]/数据库，例如 192.168.1.20:5432/chengfeng"},
        {{"xuanpian", "--server", "host;rm -rf/db", "--user", "x"}, "", 0, "",
         "服务器地址格式应为 主机[:端口]/数据库，例如 192.168.1.20:5432/chengfeng"},
        {{"xuanpian", "--server", "h:70000/db", "--user", "x"}, "", 0, "", "端口必须是 1 到 65535 之间的整数！"},
        {{"xuanpian", "--server", "h/db"}, "", 0, "", "请用 --user 给出数据库用户名！"},
    };
    // Every case passes --server, so given is true even when refused; the entry is compared only
    // when there is no refusal.
    for (const Case& c : cases) {
        const ServerOption::Parsed p = ServerOption::parse(c.args);
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_TRUE(p.given);
        EXPECT_EQ(p.refusal, QString::fromUtf8(c.refusal));
        if (p.refusal.isEmpty()) {
            EXPECT_EQ(p.entry.driver, QStringLiteral("QPSQL"));
            EXPECT_EQ(p.entry.host, QString::fromUtf8(c.host));
            EXPECT_EQ(p.entry.port, c.port);
            EXPECT_EQ(p.entry.database, QString::fromUtf8(c.database));
            // The password never comes from the command line.
            EXPECT_TRUE(p.entry.password.isEmpty());
        }
    }
    // Without --server the option counts as not given.
    EXPECT_FALSE(ServerOption::parse({QStringLiteral("xuanpian")}).given);
}

TEST(ServerOption, AServerThatCannotBeReachedIsNamedWithWhatToCheck) {
    TestEnv env;
    DataSourceEntry e;
    e.driver = QStringLiteral("QPSQL");
    e.host = QStringLiteral("127.0.0.1");
    e.port = 1; // nothing listens there
    e.database = QStringLiteral("chengfeng");
    e.user = QStringLiteral("xuanpian");
    DataSource::remove(DataSource::Name);
    DataSource::add(DataSource::Name, e);
    // Port 1 on the loopback host should refuse the connection, so constructing DbOP must throw;
    // reaching FAIL means it connected.
    try {
        DbOP db;
        FAIL() << "connected";
    } catch (const DbOpenError& error) {
        const QString text = QString::fromUtf8(error.what());
        // The message names host:port and the database, then lists what to check.
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接数据库服务器 127.0.0.1:1（数据库 chengfeng）。\n请检查：服务器是否已开启"))) << text;
    }
}
