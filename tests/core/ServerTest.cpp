#include "core/DataSource.h"
#include "core/DbOP.h"
#include "core/Schema.h"
#include "support/ServerDb.h"
#include "support/TestEnv.h"

#include <QSqlQuery>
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
    ASSERT_TRUE(db.OpenSql(QStringLiteral("select count(*) as n from xtgnset")));
    EXPECT_EQ(db.intField(QStringLiteral("n")), 1);

    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values (?, ?)"),
                         {QStringLiteral("A001"), QStringLiteral("张三")}),
              1);
    const qlonglong first = db.lastInsertId();
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values (?, ?)"),
                         {QStringLiteral("A002"), QStringLiteral("李四")}),
              1);
    EXPECT_GT(first, 0);
    EXPECT_EQ(db.lastInsertId(), first + 1);
    ASSERT_TRUE(db.OpenSql(QStringLiteral("select cusname from customerinfo where cusinfoID = ?"), {first}));
    EXPECT_EQ(db.field(QStringLiteral("cusname")), QStringLiteral("张三"));
    // A table without an engine-made id takes its rows as before.
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into filename (filename) values ('x')")), 1);
}
