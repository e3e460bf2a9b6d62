/*
 * Checks how DbOP runs parameter-bound queries and statements on the test database. It covers how
 * its result cursor behaves on rows, on no rows and after a failed query, and what warning it
 * shows through the prompter when something fails. insertOrder adds one customerinfo row with its
 * values bound to placeholders, filling littlepicrote with "L-" plus the order id, and returns the
 * id the insert produced.
 */
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

int insertOrder(DbOP& db, const QString& orderid, const QString& name, const QString& info) {
    db.ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, info, littlepicrote) values (?, ?, ?, ?)"),
               {orderid, name, info, QStringLiteral("L-") + orderid});
    return static_cast<int>(db.lastInsertId());
}

} // namespace

TEST(DbOP, QueryRowsAndEmptyResults) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    insertOrder(db, QStringLiteral("1001"), QStringLiteral("张三"), QString());
    insertOrder(db, QStringLiteral("1002"), QStringLiteral("李四"), QString());

    ASSERT_TRUE(db.OpenSql(QStringLiteral("select * from customerinfo order by orderid")));
    EXPECT_FALSE(db.Eof());
    QStringList names;
    // atEnd ends the loop and next moves the cursor, so the names come out in orderid order.
    for (; !db.atEnd(); db.next())
        names << db.field(QStringLiteral("cusname"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));

    ASSERT_TRUE(db.OpenSql(QStringLiteral("select * from customerinfo where orderid = ?"), {QStringLiteral("x")}));
    EXPECT_TRUE(db.Eof());
    EXPECT_TRUE(db.atEnd());
    // On an empty result, field gives an empty string and intField gives 0, and no warning is
    // shown.
    EXPECT_EQ(db.field(QStringLiteral("cusname")), QString());
    EXPECT_EQ(db.intField(QStringLiteral("cusinfoID")), 0);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(DbOP, FailedQueryShowsItsMessageAndKeepsEof) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    insertOrder(db, QStringLiteral("1"), QStringLiteral("张三"), QString());

    // Run once with an empty result and once with a row before the failing query: Eof keeps its
    // earlier value, while atEnd is true and field is empty in both runs.
    for (const bool emptyBefore : {true, false}) {
        prompter.clear();
        db.OpenSql(QStringLiteral("select * from customerinfo where orderid = ?"),
                   {emptyBefore ? QStringLiteral("none") : QStringLiteral("1")});
        ASSERT_EQ(db.Eof(), emptyBefore);
        EXPECT_FALSE(db.OpenSql(QStringLiteral("select * from nosuchtable")));
        EXPECT_EQ(db.Eof(), emptyBefore);
        EXPECT_TRUE(db.atEnd());
        EXPECT_EQ(db.field(QStringLiteral("cusname")), QString());
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, QStringLiteral("不是查询语句"));
        EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("警告!"));
    }
    // A statement that returns no rows is not a query.
    prompter.clear();
    EXPECT_FALSE(db.OpenSql(QStringLiteral("update customerinfo set info = ''")));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("不是查询语句")});
}

TEST(DbOP, ExecReportsFailureAndSucceedsOnNoRows) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();

    // ExecSql returns 1 for a statement that ran even when no row matched, so rowsAffected is what
    // tells 0 rows; a failing statement returns 0 and shows a warning.
    EXPECT_EQ(db.ExecSql(QStringLiteral("update customerinfo set info = ? where orderid = ?"),
                         {QStringLiteral("x"), QStringLiteral("missing")}),
              1);
    EXPECT_EQ(db.rowsAffected(), 0);
    EXPECT_TRUE(prompter.shown.empty());

    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into nosuchtable values (1)")), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("执行SQL语句错误!"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("警告!"));
}

TEST(DbOP, ChineseTextAndApostrophesAreStoredAsTyped) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    const QString orderid = QStringLiteral("A'1");
    const QString name = QStringLiteral("O'Brien 张'三");
    // Text shaped like SQL is stored and read back unchanged, because it reaches the database as a
    // bound value and not as part of the statement.
    const QString info = QStringLiteral("'); drop table customerinfo; --");
    insertOrder(db, orderid, name, info);
    ASSERT_TRUE(db.OpenSql(QStringLiteral("select * from customerinfo where orderid = ?"), {orderid}));
    ASSERT_FALSE(db.Eof());
    EXPECT_EQ(db.field(QStringLiteral("cusname")), name);
    EXPECT_EQ(db.field(QStringLiteral("info")), info);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(DbOP, ConnectionsAreIndependent) {
    TestEnv env;
    ScriptedPrompter prompter;
    // A second DbOP opens its own connection to the same data source and sees the row written
    // through env.db().
    DbOP other;
    insertOrder(env.db(), QStringLiteral("7"), QStringLiteral("王五"), QString());
    ASSERT_TRUE(other.OpenSql(QStringLiteral("select cusname from customerinfo")));
    EXPECT_EQ(other.field(QStringLiteral("cusname")), QStringLiteral("王五"));
    EXPECT_NE(other.connectionName(), env.db().connectionName());
}

TEST(DbOP, UnregisteredDataSourceCannotBeOpened) {
    TestEnv env;
    // Constructing a DbOP with a name that was never registered throws DbOpenError instead of
    // giving back an unopened object.
    EXPECT_THROW(DbOP(QStringLiteral("nosuchsource")), DbOpenError);
}
