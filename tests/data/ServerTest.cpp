#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Log.h"
#include "data/Schema.h"
#include "data/Transaction.h"
#include "support/ServerDb.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// On a PostgreSQL server (XP_TEST_SERVER=host:port, a throwaway cluster the test script starts);
// skipped without one.

TEST(Server, TwoFirstStartsMakeTheSchemaOnceAndIdsComeFromTheEngine) {
    ServerDb server;
    if (!server.available())
        GTEST_SKIP() << "no server (XP_TEST_SERVER)";
    TestEnv env;
    server.useFor(DataSource::Name);

    // Two counters starting at once on the empty database.
    std::atomic<int> made{0};
    auto start = [&] {
        DbOP db;
        if (Schema::ensure(db))
            ++made;
    };
    std::thread a(start), b(start);
    a.join();
    b.join();
    EXPECT_EQ(made.load(), 2);

    DbOP db;
    EXPECT_TRUE(db.isServer());
    EXPECT_EQ(Schema::version(db), Schema::CurrentVersion);
    DbRows rows = db.query(QStringLiteral("select count(*) as n from xtgnset"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 1);

    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values (?, ?)"),
                         {QStringLiteral("A001"), QStringLiteral("张三")}),
              1);
    const qlonglong first = db.lastInsertId();
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values (?, ?)"),
                         {QStringLiteral("A002"), QStringLiteral("李四")}),
              1);
    EXPECT_GT(first, 0);
    EXPECT_EQ(db.lastInsertId(), first + 1);
    rows = db.query(QStringLiteral("select cusname from customerinfo where cusinfoID = ?"), {first});
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.field(QStringLiteral("cusname")), QStringLiteral("张三"));
    // A table without an engine-made id takes its rows as before.
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into filename (filename) values ('x')")), 1);
}

namespace {
// Ends the connection's server process from another connection, as a server restart or a network
// cut would.
bool cutOff(DbOP& db) {
    DbRows rows = db.query(QStringLiteral("select pg_backend_pid() as pid"));
    if (!rows)
        return false;
    const int pid = rows.intField(QStringLiteral("pid"));
    DbOP other;
    rows = other.query(QStringLiteral("select pg_terminate_backend(?) as done"), {pid});
    return rows.ok();
}
} // namespace

TEST(Server, AServerGoneMidActionIsSaidOnceLeavesNothingHalfWrittenAndTheNextActionConnectsAgain) {
    if (qEnvironmentVariable("XP_TEST_ENGINE") != QLatin1String("server"))
        GTEST_SKIP() << "no server (XP_TEST_ENGINE=server)";
    TestEnv env;
    DbOP& db = env.db();

    // An order and its first photo written, then the server goes away before the rest.
    {
        Transaction t(db);
        ASSERT_TRUE(t.began());
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values (?, ?)"),
                             {QStringLiteral("A001"), QStringLiteral("张三")}),
                  1);
        const qlonglong id = db.lastInsertId();
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname) values (?, ?)"),
                             {id, QStringLiteral("a.jpg")}),
                  1);
        ASSERT_TRUE(cutOff(db));
        EXPECT_EQ(db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname) values (?, ?)"),
                             {id, QStringLiteral("b.jpg")}),
                  0);
        EXPECT_EQ(db.lastFailureText(), DbOP::serverLostText());
        EXPECT_FALSE(t.commit());
    }
    EXPECT_EQ(DbOP::serverLostText(),
              QStringLiteral("与数据库服务器的连接已断开，本次操作没有保存。\n请检查网络和数据库服务器，然后再试一次。"));

    // The next action connects again and finds nothing of the cut one.
    DbRows rows = db.query(QStringLiteral("select count(*) as n from customerinfo"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 0);
    rows = db.query(QStringLiteral("select count(*) as n from picsave"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 0);

    // A refused statement is no lost connection.
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into nosuchtable values (1)")), 0);
    EXPECT_EQ(db.lastFailureText(), DbOP::execFailedText());
}

TEST(Server, ALostServerIsLoggedOnceWhenItGoesAndOnceWhenItIsBack) {
    if (qEnvironmentVariable("XP_TEST_ENGINE") != QLatin1String("server"))
        GTEST_SKIP() << "no server (XP_TEST_ENGINE=server)";
    TestEnv env;
    DbOP& db = env.db();
    QTemporaryDir logs;
    Log::setFolder(logs.path());
    Log::installQtHandler();

    // The server stays unreachable for this database: connected ones are cut, new ones refused.
    DbOP admin;
    auto allowConnections = [&admin](bool allow) {
        return admin.ExecSql(QStringLiteral("update pg_database set datallowconn = ? where datname = current_database()"),
                             {allow}) == 1 &&
               admin.rowsAffected() == 1;
    };
    ASSERT_TRUE(cutOff(db));
    ASSERT_TRUE(allowConnections(false));
    // Twenty minutes of a package line read twice a second would have been thousands of lines.
    for (int i = 0; i < 20; ++i) {
        const DbRows rows =
            db.query(QStringLiteral("select count(*) as n from picsave where cusinfoID = ?"), {i});
        EXPECT_FALSE(rows.ok());
        EXPECT_EQ(db.lastFailureText(), DbOP::serverLostText());
        EXPECT_EQ(db.ExecSql(QStringLiteral("update picsave set isselect = 1 where ID = ?"), {i}), 0);
        Transaction t(db);
        EXPECT_FALSE(t.began());
        EXPECT_EQ(db.lastFailureText(), DbOP::serverLostText());
    }
    ASSERT_TRUE(allowConnections(true));
    DbRows rows = db.query(QStringLiteral("select count(*) as n from picsave"));
    ASSERT_TRUE(rows.ok());
    rows = db.query(QStringLiteral("select count(*) as n from customerinfo"));
    ASSERT_TRUE(rows.ok());
    Log::setFolder(QString());

    QFile f(QDir(logs.path()).filePath(QStringLiteral("xuanpian.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("database server: connection lost"))) << lines[0];
    EXPECT_TRUE(lines[1].contains(QStringLiteral("database server: connected again"))) << lines[1];
}
