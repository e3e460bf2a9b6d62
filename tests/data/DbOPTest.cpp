/*
 * Tests DbOP, the connection wrapper, and Transaction, its scoped transaction. DbOP returns DbRows
 * results and keeps the last failure text and raw error for the caller. It shows nothing itself,
 * which the ScriptedPrompter confirms by recording no box; showDbFailure and reportFailure turn
 * the stored failure into a box. Each DbRows holds its own rows, so nested queries and writes on
 * one connection leave a walk in progress undisturbed. Transaction commits explicitly, rolls back
 * on destruction or on a refused commit, and fails within about the busy timeout when a WriteLock
 * blocks writing.
 */
#include "data/Transaction.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"
#include "ui/common/DbFailureBox.h"

#include <QThread>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Values are bound as parameters, never spliced into the SQL text; the new row id is returned for
// later lookups.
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

    DbRows rows = db.query(QStringLiteral("select * from customerinfo order by orderid"));
    ASSERT_TRUE(rows.ok());
    EXPECT_FALSE(rows.Eof());
    QStringList names;
    // Rows come in orderid order and are read by advancing with next until atEnd.
    for (; !rows.atEnd(); rows.next())
        names << rows.field(QStringLiteral("cusname"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));

    rows = db.query(QStringLiteral("select * from customerinfo where orderid = ?"), {QStringLiteral("x")});
    ASSERT_TRUE(rows.ok());
    EXPECT_TRUE(rows.Eof());
    EXPECT_TRUE(rows.atEnd());
    // On an empty result, field and intField return an empty string and 0 rather than failing.
    EXPECT_EQ(rows.field(QStringLiteral("cusname")), QString());
    EXPECT_EQ(rows.intField(QStringLiteral("cusinfoID")), 0);
    EXPECT_TRUE(prompter.shown.empty());
}

// A failure is returned with the text the window will show; DbOP itself shows nothing. The failed
// result is empty; rows read before are left as they were.
TEST(DbOP, FailedQueryIsReturnedNotShownAndLeavesEarlierRows) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    insertOrder(db, QStringLiteral("1"), QStringLiteral("张三"), QString());

    // Runs once with an empty earlier result and once with a filled one, to show that a later
    // failure touches neither.
    for (const bool emptyBefore : {true, false}) {
        prompter.clear();
        const DbRows before = db.query(QStringLiteral("select * from customerinfo where orderid = ?"),
                                       {emptyBefore ? QStringLiteral("none") : QStringLiteral("1")});
        ASSERT_TRUE(before.ok());
        ASSERT_EQ(before.Eof(), emptyBefore);
        const DbRows failed = db.query(QStringLiteral("select * from nosuchtable"));
        EXPECT_FALSE(failed.ok());
        // A failed result converts to false and reads as empty and at its end, with rowCount 0.
        EXPECT_FALSE(failed);
        EXPECT_TRUE(failed.Eof());
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_TRUE(failed.atEnd());
        EXPECT_EQ(failed.rowCount(), 0);
        EXPECT_EQ(failed.field(QStringLiteral("cusname")), QString());
        EXPECT_EQ(before.Eof(), emptyBefore);
        EXPECT_EQ(before.field(QStringLiteral("cusname")), emptyBefore ? QString() : QStringLiteral("张三"));
        // A missing table gives the same query-failure text as a statement that returns no rows.
        EXPECT_EQ(db.lastFailureText(), QStringLiteral("不是查询语句"));
        EXPECT_FALSE(db.lastError().isEmpty());
        EXPECT_TRUE(prompter.shown.empty());
    }
    // A statement that returns no rows is not a query.
    EXPECT_FALSE(db.query(QStringLiteral("update customerinfo set info = ''")).ok());
    EXPECT_EQ(db.lastFailureText(), QStringLiteral("不是查询语句"));
    // The next success clears the failure.
    EXPECT_TRUE(db.query(QStringLiteral("select * from customerinfo")).ok());
    EXPECT_TRUE(db.lastFailureText().isEmpty());
    EXPECT_TRUE(prompter.shown.empty());
    // The caption that failure boxes use, checked again in the lock test below.
    EXPECT_EQ(DbOP::failureCaption(), QStringLiteral("警告!"));
}

// Each query has its own rows: a query (and a write) on the same connection while walking the rows
// of another leaves the outer rows and their position as they were. With one cursor per connection
// the inner query replaced the rows being walked and the walk stopped after the first order.
TEST(DbOP, ANestedQueryWhileWalkingRowsLeavesTheOuterRows) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    const int first = insertOrder(db, QStringLiteral("1001"), QStringLiteral("张三"), QString());
    const int second = insertOrder(db, QStringLiteral("1002"), QStringLiteral("李四"), QString());
    const int third = insertOrder(db, QStringLiteral("1003"), QStringLiteral("王五"), QString());
    // Each order gets exactly one picsave row keyed by its id, so every inner query must return
    // one row.
    for (const int id : {first, second, third})
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, littlename) values (?, ?)"),
                             {id, QStringLiteral("%1.jpg").arg(id)}),
                  1);

    DbRows orders = db.query(QStringLiteral("select cusinfoID, cusname from customerinfo order by orderid"));
    ASSERT_TRUE(orders.ok());
    ASSERT_EQ(orders.rowCount(), 3);
    QStringList walked;
    for (; !orders.atEnd(); orders.next()) {
        const int id = orders.intField(QStringLiteral("cusinfoID"));
        const DbRows photos =
            db.query(QStringLiteral("select littlename from picsave where cusinfoID = ?"), {id});
        ASSERT_TRUE(photos.ok());
        ASSERT_EQ(photos.rowCount(), 1);
        // The update runs on the same connection as the outer query while that query's rows are
        // being walked.
        ASSERT_EQ(db.ExecSql(QStringLiteral("update customerinfo set info = ? where cusinfoID = ?"),
                             {photos.field(QStringLiteral("littlename")), id}),
                  1);
        // The inner query and the write changed nothing of the outer rows.
        walked << orders.field(QStringLiteral("cusname")) + QLatin1Char('/') +
                      photos.field(QStringLiteral("littlename"));
    }
    EXPECT_EQ(walked, (QStringList{QStringLiteral("张三/%1.jpg").arg(first),
                                   QStringLiteral("李四/%1.jpg").arg(second),
                                   QStringLiteral("王五/%1.jpg").arg(third)}));
    // After the walk the outer rows are at their end and still number 3.
    EXPECT_TRUE(orders.atEnd());
    EXPECT_EQ(orders.rowCount(), 3);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(DbOP, ExecReportsFailureAndSucceedsOnNoRows) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();

    // An update matching no row still succeeds: ExecSql returns 1 for success, while rowsAffected
    // separately reports 0.
    EXPECT_EQ(db.ExecSql(QStringLiteral("update customerinfo set info = ? where orderid = ?"),
                         {QStringLiteral("x"), QStringLiteral("missing")}),
              1);
    EXPECT_EQ(db.rowsAffected(), 0);
    EXPECT_TRUE(prompter.shown.empty());

    // A failing statement returns 0; lastError keeps the driver's text, which names the table,
    // while lastFailureText is the fixed line for the user.
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into nosuchtable values (1)")), 0);
    EXPECT_EQ(db.lastFailureText(), QStringLiteral("执行SQL语句错误!"));
    EXPECT_TRUE(db.lastError().contains(QStringLiteral("nosuchtable")));
    EXPECT_TRUE(prompter.shown.empty());
}

// A worker's connection fails the same way, without any message.
TEST(DbOP, FailureOnAWorkerThreadIsOnlyReturned) {
    TestEnv env;
    ScriptedPrompter prompter;
    QString failure;
    QThread* t = QThread::create([&] {
        // The DbOP is built inside the thread so the connection belongs to it, and the failure
        // text is copied out before the lambda ends.
        DbOP worker;
        worker.ExecSql(QStringLiteral("insert into nosuchtable values (1)"));
        failure = worker.lastFailureText();
    });
    t->start();
    // The wait makes sure the thread has written failure before it is read; 30 s bounds a hang.
    ASSERT_TRUE(t->wait(30000));
    delete t;
    EXPECT_EQ(failure, QStringLiteral("执行SQL语句错误!"));
    EXPECT_TRUE(prompter.shown.empty());
}

namespace {
// Returns -1 when the count fails, so a failed read is not mistaken for an empty table.
int categories(DbOP& db) {
    const DbRows rows = db.query(QStringLiteral("select count(*) as n from cplb"));
    return rows.ok() ? rows.intField(QStringLiteral("n")) : -1;
}
} // namespace

TEST(Transaction, CommitKeepsAndDestructionRollsBack) {
    TestEnv env;
    DbOP& db = env.db();
    {
        Transaction t(db);
        ASSERT_TRUE(t.began());
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("放大")}), 1);
        EXPECT_TRUE(t.commit());
    }
    {
        Transaction t(db);
        ASSERT_TRUE(t.began());
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("相册")}), 1);
    } // left without commit
    // The second transaction was destroyed without commit, so only the first insert remains.
    EXPECT_EQ(categories(db), 1);
    // The connection is usable again: nothing stays open.
    Transaction again(db);
    EXPECT_TRUE(again.began());
}

// Another program holds the write lock: the transaction waits about the busy timeout, then fails
// and changes nothing. SQLite fails at the begin, which takes the write lock; a server at the first
// write.
TEST(Transaction, BeginFailsWithinSecondsWhileAnotherConnectionWrites) {
    TestEnv env;
    DbOP& db = env.db();
    // Holds the write lock from outside this connection until release.
    WriteLock lock;
    ASSERT_TRUE(lock.held());
    bool began = true;
    bool wrote = false;
    // millisecondsOf times the whole attempt; commit must fail whether the failure came at begin
    // or at the write.
    const qint64 ms = millisecondsOf([&] {
        Transaction t(db);
        began = t.began();
        if (began)
            wrote = db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("相册")}) == 1;
        EXPECT_FALSE(t.commit());
    });
    EXPECT_EQ(began, db.isServer());
    // With SQLite, began is false and no write is attempted; on a server the write itself fails,
    // so wrote is false either way.
    EXPECT_FALSE(wrote);
    // The locked failure adds a second line naming the other program under the statement-failure
    // text.
    EXPECT_EQ(db.lastFailureText(), QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。"));
    // The wait lasts at least half of DbOP::busyTimeoutMs and ends well under 15 s: the busy
    // timeout applies, and nothing hangs.
    EXPECT_GE(ms, DbOP::busyTimeoutMs / 2);
    EXPECT_LT(ms, 15000);
    lock.release();
    // After release, nothing of the failed transaction remains and a new one can begin.
    EXPECT_EQ(categories(db), 0);
    Transaction t(db);
    EXPECT_TRUE(t.began());
}

// A commit the database refuses (a deferred constraint checked at COMMIT) is a failure, and the
// changes are rolled back.
// Another program holding the write lock is named on a second line of the box, under the
// action's own text; other failures keep their one line.
TEST(DbOP, ALockHeldElsewhereIsNamedOnASecondLine) {
    const QString locked = QStringLiteral("数据库正被其他程序占用，请稍后再试。");
    // Each case says whether a WriteLock is held, which action to run, and the one text the
    // prompter must show.
    const struct {
        const char* what;
        bool lock;
        std::function<void(DbOP&)> act;
        QString shown;
    } cases[] = {
        {"insert while locked", true,
         [](DbOP& db) {
             db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("相册")});
             showDbFailure(nullptr, db);
         },
         QStringLiteral("执行SQL语句错误!\n") + locked},
        {"transaction while locked", true,
         [](DbOP& db) {
             Transaction t(db);
             db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("相册")});
             t.commit();
             showDbFailure(nullptr, db);
         },
         QStringLiteral("执行SQL语句错误!\n") + locked},
        {"the action's own text while locked", true,
         [](DbOP& db) {
             db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("相册")});
             reportFailure(nullptr, DbStatus::failure(QStringLiteral("保存失败！"), db.lastError()));
         },
         QStringLiteral("保存失败！\n") + locked},
        {"a statement the database refuses", false,
         [](DbOP& db) {
             db.ExecSql(QStringLiteral("insert into no_such_table (x) values (?)"), {1});
             showDbFailure(nullptr, db);
         },
         QStringLiteral("执行SQL语句错误!")},
        {"a query the database refuses", false,
         [](DbOP& db) {
             EXPECT_FALSE(db.query(QStringLiteral("select x from no_such_table")).ok());
             showDbFailure(nullptr, db);
         },
         QStringLiteral("不是查询语句")},
        {"the action's own text", false,
         [](DbOP& db) {
             db.ExecSql(QStringLiteral("insert into no_such_table (x) values (?)"), {1});
             reportFailure(nullptr, DbStatus::failure(QStringLiteral("保存失败！"), db.lastError()));
         },
         QStringLiteral("保存失败！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        ScriptedPrompter prompter;
        // The lock is optional so that unlocked cases take none; it is released before the row
        // count is queried.
        std::optional<WriteLock> lock;
        if (c.lock) {
            lock.emplace();
            ASSERT_TRUE(lock->held());
        }
        c.act(env.db());
        // lastFailureWasLocked must be true exactly in the locked cases.
        EXPECT_EQ(env.db().lastFailureWasLocked(), c.lock);
        lock.reset();
        // Exactly one box is shown; reportFailure keeps the action's own first line and gains the
        // lock line only when the lock was held.
        EXPECT_EQ(prompter.texts(), QStringList{c.shown});
        ASSERT_FALSE(prompter.shown.empty());
        EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("警告!"));
        // No case leaves a category row, whether the lock blocked the insert or the table was
        // missing.
        EXPECT_EQ(env.db().query(QStringLiteral("select count(*) as n from cplb")).intField(QStringLiteral("n")), 0);
    }
}

TEST(Transaction, RefusedCommitIsAFailureAndRollsBack) {
    TestEnv env;
    DbOP& db = env.db();
    // From here on, a commit after an insert into cplb is refused, as a deferred constraint would
    // refuse it.
    ASSERT_TRUE(refuseCommitsAfterInsertInto(db, QStringLiteral("cplb")));
    {
        Transaction t(db);
        ASSERT_TRUE(t.began());
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("放大")}), 1);
        // The insert itself succeeded, but the commit fails, committed stays false, and the
        // failure text is the statement one.
        EXPECT_FALSE(t.commit());
        EXPECT_FALSE(t.committed());
        EXPECT_EQ(db.lastFailureText(), QStringLiteral("执行SQL语句错误!"));
    }
    // The rollback removed the row and left no transaction open, so a new one begins.
    EXPECT_EQ(categories(db), 0);
    EXPECT_TRUE(Transaction(db).began());
}

TEST(DbOP, ChineseTextAndApostrophesAreStoredAsTyped) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    const QString orderid = QStringLiteral("A'1");
    const QString name = QStringLiteral("O'Brien 张'三");
    // Apostrophes and SQL-like text are bound as values, so they come back unchanged and no table
    // is dropped.
    const QString info = QStringLiteral("'); drop table customerinfo; --");
    insertOrder(db, orderid, name, info);
    const DbRows rows = db.query(QStringLiteral("select * from customerinfo where orderid = ?"), {orderid});
    ASSERT_TRUE(rows.ok());
    ASSERT_FALSE(rows.Eof());
    EXPECT_EQ(rows.field(QStringLiteral("cusname")), name);
    EXPECT_EQ(rows.field(QStringLiteral("info")), info);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(DbOP, ConnectionsAreIndependent) {
    TestEnv env;
    ScriptedPrompter prompter;
    // A second DbOP on the default source opens its own connection under a distinct name but sees
    // rows the test's connection wrote.
    DbOP other;
    insertOrder(env.db(), QStringLiteral("7"), QStringLiteral("王五"), QString());
    const DbRows rows = other.query(QStringLiteral("select cusname from customerinfo"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.field(QStringLiteral("cusname")), QStringLiteral("王五"));
    EXPECT_NE(other.connectionName(), env.db().connectionName());
}

TEST(DbOP, UnregisteredDataSourceCannotBeOpened) {
    TestEnv env;
    // A name that was never registered makes the constructor throw DbOpenError instead of yielding
    // a connection.
    EXPECT_THROW(DbOP(QStringLiteral("nosuchsource")), DbOpenError);
}
