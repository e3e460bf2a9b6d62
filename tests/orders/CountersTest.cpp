/*
 * Plays several counters sharing one database in one process, switching the counter name through a
 * static Leases call, with one DbOP connection per counter. The tests cover order leases: an order
 * is refused while its lease is fresh, taken over after a prompt once stale, and lost at the
 * loser's next heartbeat. They also cover start-up recovery of imports left unfinished, duplicate
 * order numbers and photo names, and versioned saves that refuse a change made elsewhere.
 * Concurrent filing runs on two threads. A killed child process leaves a lease that the parent
 * then claims.
 */
#include "data/DbOP.h"
#include "orders/Leases.h"
#include "orders/OpenOrder.h"
#include "ui/common/OrderPrompts.h"
#include "orders/Orders.h"
#include "orders/Recovery.h"
#include "data/Schema.h"
#include "orders/SettingsRow.h"
#include "platform/FaultPoint.h"
#include "support/Crash.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "orders/PhotoRecords.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

// Several counters on one database, played in one process: each has its own connection and name.
namespace {

// Test fixture that owns the database and a scripted prompter, so every question a test triggers
// is recorded instead of shown.
struct Counters {
    TestEnv env;
    ScriptedPrompter prompter;

    // The counter name is set through a static call and outlives this fixture, so it is reset here
    // to keep later tests from running under the last name used.
    ~Counters() { Leases::setCounterName(QString()); }

    static void as(const QString& counter) { Leases::setCounterName(counter); }

    // An order imported by the current counter (its lease is held until the counter lets it go).
    QString importOrder(const QString& number, int photos = 3, bool finish = true) {
        // With finish false the order is inserted but its import never finished. The recovery
        // tests rely on that state: the row version reads 0, and -1 once undone.
        NewOrder o;
        o.orderid = number;
        o.cusname = QStringLiteral("客户") + number;
        o.filename = QStringLiteral("folder-") + number;
        QStringList files;
        for (int i = 0; i < photos; ++i)
            files << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        const DbResult<qlonglong> id = Orders::insertWithPhotos(env.db(), o, files);
        EXPECT_TRUE(id.ok()) << qPrintable(id.detail());
        // An empty id tells the caller the insert failed; the EXPECT above already reported why.
        if (!id)
            return QString();
        const QString s = QString::number(*id);
        if (finish) {
            EXPECT_TRUE(Orders::finishImport(env.db(), s, files, {}).ok());
        }
        return s;
    }

    // The other counter's heartbeat stopped this long ago.
    void silence(const QString& orderId, int seconds) {
        // Moving the heartbeat back by seconds makes the lease look that much older. The ASSERT
        // requires exactly one lease row for the order.
        ASSERT_EQ(env.db().ExecSql(QStringLiteral("update orderlease set heartbeat = heartbeat - ? where cusinfoID = ?"),
                                   {seconds, orderId.toLongLong()}),
                  1);
    }

    int leases(const QString& orderId) {
        const DbRows rows =
            env.db().query(QStringLiteral("select count(*) as n from orderlease where cusinfoID = ?"),
                           {orderId.toLongLong()});
        EXPECT_TRUE(rows.ok());
        return rows.intField(QStringLiteral("n"));
    }
};

} // namespace

TEST(Counters, AnOrderOpenOnOneCounterIsRefusedOnAnotherUntilItsLeaseGoesStale) {
    Counters c;
    Counters::as(QStringLiteral("柜台一"));
    const QString id = c.importOrder(QStringLiteral("A001"));
    OpenOrder first;
    ASSERT_TRUE(first.open(c.env.db(), id));
    // The spy is attached before the other counter acts, so the single leaseLost counted later can
    // only come from the takeover.
    QSignalSpy lost(&first, &OpenOrder::leaseLost);

    // The import on one counter is found on the other, which is told who has it and opens nothing.
    Counters::as(QStringLiteral("柜台二"));
    DbOP second;
    OpenOrder other;
    EXPECT_FALSE(other.open(second, id));
    ASSERT_TRUE(other.refusedBy().has_value());
    EXPECT_EQ(other.refusedBy()->counter, QStringLiteral("柜台一"));
    // With a nullptr parent the claim still reports through the prompter; it shows the
    // busy-elsewhere message once and returns false.
    EXPECT_FALSE(OrderPrompts::claim(other, second, id, nullptr));
    EXPECT_EQ(c.prompter.texts(), QStringList{QStringLiteral("该订单正在“柜台一”上选片，不能同时在两台电脑上打开。")});
    EXPECT_FALSE(other.isOpen());

    // Five minutes without a heartbeat: the question, and no answer keeps it where it is.
    c.silence(id, 300);
    c.prompter.clear();
    // The lease code itself asks nothing: the question comes back for the window to ask.
    const OpenOrder::Claim asked = other.claim(second, id);
    EXPECT_EQ(asked.outcome, OpenOrder::Claim::Outcome::NeedsTakeOver);
    EXPECT_TRUE(c.prompter.shown.empty());
    // Answering no to the takeover question leaves the lease with the first counter.
    c.prompter.answers = {false};
    EXPECT_FALSE(OrderPrompts::claim(other, second, id, nullptr));
    EXPECT_EQ(c.prompter.texts(),
              QStringList{QStringLiteral("该订单在“柜台一”上打开，\n但那台电脑已经 5 分钟没有响应（可能已死机或断网）。\n"
                                         "是否在本机接管该订单？")});
    c.prompter.answers = {true};
    ASSERT_TRUE(OrderPrompts::claim(other, second, id, nullptr));
    ASSERT_TRUE(other.open(second, id));

    // The first counter finds it lost at its next heartbeat and closes it.
    Counters::as(QStringLiteral("柜台一"));
    // The heartbeat finds the lease held by another counter, emits leaseLost once, and closes the
    // order.
    first.heartbeat();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(first.isOpen());
    // The signal carries the order number A001, not the row id held in id.
    EXPECT_EQ(lost.value(0).value(0).toString(), QStringLiteral("A001"));

    // Closing gives the lease up; the first counter may open the order again.
    Counters::as(QStringLiteral("柜台二"));
    // Closing deletes the lease row rather than leaving it to go stale, so the first counter can
    // reopen at once.
    other.close();
    EXPECT_EQ(c.leases(id), 0);
    Counters::as(QStringLiteral("柜台一"));
    EXPECT_TRUE(first.open(c.env.db(), id));
}

TEST(Counters, AFreshLeaseIsNeverTakenOverAndOnlyOneOfTwoTakeOversWins) {
    Counters c;
    Counters::as(QStringLiteral("柜台一"));
    const QString id = c.importOrder(QStringLiteral("A001"));
    Counters::as(QStringLiteral("柜台二"));
    // take returns the current holder when it refuses, and an empty optional when it wins the
    // lease.
    const DbResult<std::optional<Leases::Holder>> fresh = Leases::take(c.env.db(), id, true);
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(fresh->has_value());
    EXPECT_EQ((*fresh)->counter, QStringLiteral("柜台一"));

    // Ten minutes without a heartbeat makes the lease stale, so the next take by 柜台二 succeeds.
    c.silence(id, 600);
    const DbResult<std::optional<Leases::Holder>> won = Leases::take(c.env.db(), id, true);
    ASSERT_TRUE(won.ok());
    EXPECT_FALSE(won->has_value());
    Counters::as(QStringLiteral("柜台三"));
    // 柜台二 has just taken the lease, so it is fresh again, and a third counter is refused and shown
    // the new holder.
    const DbResult<std::optional<Leases::Holder>> late = Leases::take(c.env.db(), id, true);
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(late->has_value());
    EXPECT_EQ((*late)->counter, QStringLiteral("柜台二"));
}

TEST(Counters, StartUpLeavesAnotherCountersImportUnderWayAndUndoesAStaleOne) {
    Counters c;
    Counters::as(QStringLiteral("柜台一"));
    const QString id = c.importOrder(QStringLiteral("A001"), 3, false);

    Counters::as(QStringLiteral("柜台二"));
    // The import's lease is still fresh, so recovery on another counter leaves it under way at
    // version 0.
    Recovery::Outcome o = Recovery::atStart(c.env.db());
    EXPECT_TRUE(o.undoneImports.isEmpty());
    EXPECT_EQ(*Orders::versionOf(c.env.db(), id), 0);

    c.silence(id, 600);
    o = Recovery::atStart(c.env.db());
    // An undone import is listed as its number followed by the customer name in full-width
    // brackets.
    EXPECT_EQ(o.undoneImports, QStringList{QStringLiteral("A001（客户A001）")});
    EXPECT_EQ(*Orders::versionOf(c.env.db(), id), -1);
    EXPECT_EQ(c.leases(id), 0);
}

TEST(Counters, ADuplicateStoredByAnotherCounterSaysWhatTheCheckSays) {
    Counters c;
    c.importOrder(QStringLiteral("A001"));
    const QString second = c.importOrder(QStringLiteral("A002"));

    NewOrder o;
    o.orderid = QStringLiteral("A001");
    o.filename = QStringLiteral("folder-new");
    // A001 already exists, so the same number is refused with the duplicate-number message.
    DbResult<qlonglong> id = Orders::insertWithPhotos(c.env.db(), o, {QStringLiteral("a.jpg")});
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.message(), QStringLiteral("选片单号重复！"));
    o.orderid = QStringLiteral("A003");
    o.filename = QStringLiteral("folder-A002");
    id = Orders::insertWithPhotos(c.env.db(), o, {QStringLiteral("a.jpg")});
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.message(), QStringLiteral("导入照片名称重复，请在已导照片中确认是否已经导入！"));
    EXPECT_EQ(*Orders::countWithNumber(c.env.db(), QStringLiteral("A003")), 0);

    OrderDetails d;
    d.orderid = QStringLiteral("A001");
    d.cusname = QStringLiteral("李四");
    // Changing another order's number to one already taken is refused by updateDetails too.
    const DbResult<int> changed = Orders::updateDetails(c.env.db(), second, d);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.message(), QStringLiteral("单号重复,请确认"));
}

TEST(Counters, DuplicatesFromBeforeKeepTheFileUsableUntilTheyAreSortedOut) {
    Counters c;
    DbOP& db = c.env.db();
    // Dropping the unique index lets two rows share one order number, as old files may hold.
    ASSERT_EQ(db.ExecSql(QStringLiteral("drop index customerinfo_orderid_unique")), 1);
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, filename) values ('A001', 'f1')")), 1);
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, filename) values ('A001', 'f2')")), 1);
    // ensure succeeds despite the duplicates and leaves the index off, so a third duplicate still
    // goes in.
    ASSERT_TRUE(Schema::ensure(db));
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, filename) values ('A001', 'f3')")), 1);

    ASSERT_EQ(db.ExecSql(QStringLiteral("delete from customerinfo where filename <> 'f1'")), 1);
    // With one A001 row left, ensure restores uniqueness: the next duplicate fails and is reported
    // as a duplicate on orderid.
    ASSERT_TRUE(Schema::ensure(db));
    EXPECT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (orderid, filename) values ('A001', 'f4')")), 0);
    EXPECT_TRUE(db.lastFailureWasDuplicate(QStringLiteral("orderid")));
}

TEST(Counters, ASaveOverAnotherCountersChangeIsRefusedAndChangesNothing) {
    Counters c;
    const QString id = c.importOrder(QStringLiteral("A001"));
    DbOP second;

    // Both counters show the order; the second saves first.
    OrderDetails mine;
    mine.orderid = QStringLiteral("A001");
    mine.cusname = QStringLiteral("张三");
    // Both counters start from the same row version, which each save compares against.
    mine.rowversion = *Orders::versionOf(c.env.db(), id);
    OrderDetails theirs = mine;
    theirs.cusname = QStringLiteral("李四");
    // The second counter's save bumps the version, so the first one's older version no longer
    // matches.
    ASSERT_EQ(*Orders::updateDetails(second, id, theirs), 1);
    const DbResult<int> refused = Orders::updateDetails(c.env.db(), id, mine);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), QStringLiteral("该订单已被另一台电脑修改，本次修改未保存。请重新选择该订单后再修改。"));
    const DbRows rows =
        c.env.db().query(QStringLiteral("select cusname from customerinfo where cusinfoID = ?"), {id});
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.field(QStringLiteral("cusname")), QStringLiteral("李四"));
    // Read again, it saves; an order gone meanwhile changes nothing and is no failure.
    mine.rowversion = *Orders::versionOf(c.env.db(), id);
    EXPECT_EQ(*Orders::updateDetails(c.env.db(), id, mine), 1);
    // A missing order id updates zero rows, and that is returned as success, not as an error.
    EXPECT_EQ(*Orders::updateDetails(c.env.db(), QStringLiteral("9999"), mine), 0);

    // The settings row the same way.
    std::optional<SettingsRow> a = SettingsRow::load(c.env.db());
    std::optional<SettingsRow> b = SettingsRow::load(second);
    ASSERT_TRUE(a && b);
    b->yinglouname = QStringLiteral("柜台二的影楼");
    bool changedElsewhere = true;
    // changedElsewhere is an out flag; it is set false when the save goes through and true when it
    // is refused.
    ASSERT_TRUE(b->save(second, &changedElsewhere));
    EXPECT_FALSE(changedElsewhere);
    a->yinglouname = QStringLiteral("柜台一的影楼");
    EXPECT_FALSE(a->save(c.env.db(), &changedElsewhere));
    EXPECT_TRUE(changedElsewhere);
    EXPECT_EQ(SettingsRow::load(c.env.db())->yinglouname, QStringLiteral("柜台二的影楼"));
}

TEST(Counters, FilingOnTwoOrdersAtOnceLosesNothing) {
    Counters c;
    const QString orders[] = {c.importOrder(QStringLiteral("A001"), 40), c.importOrder(QStringLiteral("A002"), 40)};
    ASSERT_EQ(c.env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values ('相册')")), 1);
    // The new category's id is inserted as text, so later queries match picleibie against it in
    // brackets.
    const QString category = QString::number(c.env.db().lastInsertId());

    // Each counter files every photo of its own order on its own connection, at the same time.
    std::atomic<int> failures{0};
    auto fileAll = [&](const QString& orderId) {
        // Each thread opens its own DbOP, so the two threads never share a connection.
        DbOP db;
        std::vector<qlonglong> ids;
        DbRows rows =
            db.query(QStringLiteral("select ID from picsave where cusinfoID = ? order by ID"), {orderId});
        if (rows)
            for (; !rows.atEnd(); rows.next())
                ids.push_back(rows.value(QStringLiteral("ID")).toLongLong());
        // Each filing that reports failure is counted, so failures stays 0 only if all 80 succeed.
        for (qlonglong photo : ids)
            if (!PhotoRecords::file(db, orderId, photo, category))
                ++failures;
    };
    std::thread a(fileAll, orders[0]), b(fileAll, orders[1]);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    for (const QString& id : orders) {
        const DbRows rows = c.env.db().query(
            QStringLiteral("select count(*) as n from picsave where cusinfoID = ? and picleibie = ?"),
            {id, QStringLiteral("[%1]").arg(category)});
        ASSERT_TRUE(rows.ok());
        EXPECT_EQ(rows.intField(QStringLiteral("n")), 40);
    }
}

// Run by the test below in a child process: the counter 柜台一 imports an order, files a photo of it
// and is killed with the order open.
TEST(Counters, DISABLED_ChildOpensAndIsKilled) {
    // The parent passes the database folder in this variable; the child refuses to run without it.
    const QString root = qEnvironmentVariable("XP_TEST_ROOT");
    ASSERT_FALSE(root.isEmpty());
    TestEnv env(root);
    Counters::as(QStringLiteral("柜台一"));
    NewOrder o;
    o.orderid = QStringLiteral("A001");
    o.cusname = QStringLiteral("张三");
    o.filename = QStringLiteral("张三婚纱");
    const QStringList files = {QStringLiteral("DSC_0001.jpg"), QStringLiteral("DSC_0002.jpg")};
    const DbResult<qlonglong> id = Orders::insertWithPhotos(env.db(), o, files);
    ASSERT_TRUE(id.ok());
    const QString order = QString::number(*id);
    ASSERT_TRUE(Orders::finishImport(env.db(), order, files, {}).ok());
    OpenOrder open;
    ASSERT_TRUE(open.open(env.db(), order));
    ASSERT_EQ(env.db().ExecSql(QStringLiteral("update picsave set picleibie = '[1]' where cusinfoID = ? and yname = ?"),
                               {order, files.at(0)}),
              1);
    // The parent starts this child with the fault spec counter.open:1 and expects it killed. This
    // hit is where the child dies, with the order open, its lease held and one photo filed.
    FaultPoint::hit("counter.open");
}

TEST(Counters, AKilledCountersOrderIsRefusedUntilItsLeaseIsTakenOver) {
    QTemporaryDir dir;
    const Crash::Child child =
        Crash::run(QStringLiteral("Counters.DISABLED_ChildOpensAndIsKilled"), dir.path(), QStringLiteral("counter.open:1"));
    ASSERT_TRUE(child.killed) << child.output.toStdString();

    // Reopens the database the child left behind, lease row included.
    TestEnv env(dir.path());
    ScriptedPrompter prompter;
    Counters::as(QStringLiteral("柜台二"));
    DbRows rows = env.db().query(QStringLiteral("select cusinfoID from customerinfo where orderid = 'A001'"));
    ASSERT_TRUE(rows.ok());
    const QString order = rows.field(QStringLiteral("cusinfoID"));
    rows = env.db().query(QStringLiteral("select holder, holderpid from orderlease"));
    ASSERT_TRUE(rows.ok());
    const QString killedRun = rows.field(QStringLiteral("holder"));
    const qlonglong killedPid = rows.value(QStringLiteral("holderpid")).toLongLong();
    ASSERT_FALSE(Leases::processAlive(killedPid));

    // The killed run was on this computer: its process is gone, so its order is taken at once.
    OpenOrder open;
    // The holder's process on this computer is gone, so the claim succeeds without any question.
    ASSERT_TRUE(OrderPrompts::claim(open, env.db(), order, nullptr));
    EXPECT_TRUE(prompter.shown.empty());
    // letGo removes the lease row, so the lease table is empty again.
    open.letGo(order);
    rows = env.db().query(QStringLiteral("select count(*) as n from orderlease"));
    ASSERT_EQ(rows.ok(), true);
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 0);

    // On another computer its process cannot be looked at: the order is refused while the lease
    // is fresh.
    ASSERT_EQ(env.db().ExecSql(QStringLiteral("insert into orderlease (cusinfoID, holder, heartbeat, holdername, "
                                              "holderhost, holderpid) values (?, ?, %1, '柜台一', '另一台电脑', ?)")
                                   .arg(Schema::nowSecondsSql(env.db())),
                               {order.toLongLong(), killedRun, killedPid}),
              1);
    // The import was finished before the kill, and the lease is fresh, so recovery undoes nothing.
    EXPECT_TRUE(Recovery::atStart(env.db()).undoneImports.isEmpty());
    EXPECT_FALSE(OrderPrompts::claim(open, env.db(), order, nullptr));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("该订单正在“柜台一”上选片，不能同时在两台电脑上打开。")});

    // Three minutes on, it is taken over after the question, with what was filed before the kill.
    ASSERT_EQ(env.db().ExecSql(QStringLiteral("update orderlease set heartbeat = heartbeat - 180")), 1);
    prompter.clear();
    prompter.answers = {true};
    ASSERT_TRUE(OrderPrompts::claim(open, env.db(), order, nullptr));
    EXPECT_EQ(prompter.texts().size(), 1);
    ASSERT_TRUE(open.open(env.db(), order));
    // The photo filed before the kill is still filed after the takeover.
    rows = env.db().query(
        QStringLiteral("select count(*) as n from picsave where cusinfoID = ? and picleibie = '[1]'"),
        {order});
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 1);
    // There is no Counters fixture here to reset the static counter name, so it is reset by hand.
    Leases::setCounterName(QString());
}

TEST(Counters, TwoRunsOnOneComputerAreTwoCountersAndOnlyAGoneRunsImportIsUndone) {
    Counters c;
    // Two users on one computer (or two installs cloned with one name): same computer, two runs.
    Counters::as(QStringLiteral("柜台一"));
    const QString id = c.importOrder(QStringLiteral("A001"), 3, false);
    Counters::as(QStringLiteral("柜台二"));
    DbOP second;
    OpenOrder other;
    EXPECT_FALSE(other.open(second, id));
    ASSERT_TRUE(other.refusedBy().has_value());
    EXPECT_EQ(other.refusedBy()->counter, QStringLiteral("柜台一"));
    // The second run's start-up leaves the first one's import under way alone.
    EXPECT_TRUE(Recovery::atStart(second).undoneImports.isEmpty());
    EXPECT_EQ(*Orders::versionOf(c.env.db(), id), 0);

    // Once the first run's process has ended, its import is undone at the next start.
    QProcess ended;
    // A short process is started and waited for, so its pid is known to belong to a process that
    // has ended.
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    ASSERT_EQ(c.env.db().ExecSql(QStringLiteral("update orderlease set holderpid = ? where cusinfoID = ?"),
                                 {pid, id.toLongLong()}),
              1);
    // Although the heartbeat is fresh, the holder's process has ended, so recovery undoes the
    // import.
    EXPECT_EQ(Recovery::atStart(second).undoneImports, QStringList{QStringLiteral("A001（客户A001）")});
    EXPECT_EQ(*Orders::versionOf(c.env.db(), id), -1);
}

TEST(Counters, AFailedOpenClosesTheOrderBeforeAndGivesUpBothLeases) {
    Counters c;
    const QString a = c.importOrder(QStringLiteral("A001"));
    OpenOrder open;
    ASSERT_TRUE(open.open(c.env.db(), a));
    QSignalSpy changed(&open, &OpenOrder::changed);
    // Opening a missing order fails and also closes the order opened before. It emits changed once
    // and leaves no lease for either id.
    EXPECT_FALSE(open.open(c.env.db(), QStringLiteral("99999")));
    EXPECT_FALSE(open.isOpen());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(c.leases(a), 0);
    EXPECT_EQ(c.leases(QStringLiteral("99999")), 0);
}
