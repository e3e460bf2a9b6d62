#include "OrderFixture.h"
#include "orders/Leases.h"
#include "orders/OpenOrder.h"
#include "orders/PhotoRecords.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// The workspace and the order's lease: given up the moment the order is no longer worked on here,
// and every write refused once another counter has taken the order over.
namespace {

struct Leased : OrderFixture {
    Leased() : OrderFixture(3) {}
    ~Leased() { Leases::setCounterName(QString()); }

    int leases() {
        const DbRows rows = env.db().query(
            QStringLiteral("select count(*) as n from orderlease where cusinfoID = ?"), {id.toLongLong()});
        EXPECT_TRUE(rows.ok());
        return rows.intField(QStringLiteral("n"));
    }
    // Another counter opens the order on its own connection.
    bool openedElsewhere() {
        Leases::setCounterName(QStringLiteral("柜台二"));
        DbOP second;
        OpenOrder other;
        const bool opened = other.open(second, id);
        other.close();
        Leases::setCounterName(QString());
        return opened;
    }
    int picked() {
        const DbRows rows = env.db().query(
            QStringLiteral("select count(*) as n from picsave where cusinfoID = ? and isselect = 1"), {id});
        return rows.intField(QStringLiteral("n"));
    }
};

} // namespace

TEST(OrderLease, TheLeaseGoesAtOnceWhenTheOrderIsNoLongerWorkedOnHere) {
    const struct {
        const char* how;
        std::function<void(Leased&)> act;
    } cases[] = {
        {"结束", [](Leased& f) { f.w->endSelection(); }},
        {"closing the program", [](Leased& f) { EXPECT_TRUE(f.w->close()); }},
        {"a failed open", [](Leased& f) { EXPECT_FALSE(f.w->order().open(f.env.db(), QStringLiteral("99999"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Leased f;
        ASSERT_EQ(f.leases(), 1);
        EXPECT_FALSE(f.openedElsewhere());
        c.act(f);
        EXPECT_EQ(f.leases(), 0);
        EXPECT_FALSE(f.w->order().isOpen());
        EXPECT_TRUE(f.openedElsewhere());
    }
}

TEST(OrderLease, AfterATakeOverNothingIsWrittenAndTheCounterIsNamed) {
    Leased f;
    // The network was away longer than a lease lasts; 柜台二 took the order over meanwhile.
    ASSERT_EQ(f.env.db().ExecSql(QStringLiteral("update orderlease set heartbeat = heartbeat - 600")), 1);
    Leases::setCounterName(QStringLiteral("柜台二"));
    ASSERT_FALSE(Leases::take(f.env.db(), f.id, true)->has_value());
    Leases::setCounterName(QString());

    // The next pick here is refused, whichever way it is written, and changes nothing.
    const QString lost = Leases::lostText(QStringLiteral("1"), QStringLiteral("柜台二"));
    DbOP& db = *f.w->dbMain;
    EXPECT_EQ(db.ExecSql(QStringLiteral("update picsave set isselect = 0 where cusinfoID = ?"), {f.id}), 0);
    EXPECT_EQ(db.lastFailureText(), lost);
    const DbRows rows = db.query(QStringLiteral("select ID from picsave where cusinfoID = ?"), {f.id});
    const qlonglong photo = rows.value(QStringLiteral("ID")).toLongLong();
    EXPECT_FALSE(PhotoRecords::file(db, f.id, photo, QStringLiteral("1")));
    EXPECT_EQ(f.picked(), 3);
    EXPECT_EQ(f.column(QStringLiteral("picleibie"), OrderFixture::photo(0)), QString());

    // The workspace empties at once and says who has the order; nothing claims it was saved.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.w->order().isOpen(); }));
    EXPECT_EQ(f.prompter.texts(), QStringList{lost});
    EXPECT_FALSE(lost.contains(QStringLiteral("都已保存")));
    EXPECT_FALSE(f.w->workspace().orderLoaded());
    EXPECT_EQ(f.w->lv1->count(), 0);
    EXPECT_EQ(db.ExecSql(QStringLiteral("update picsave set isselect = 0 where cusinfoID = ?"), {f.id}), 0);
    EXPECT_EQ(f.picked(), 3);
}
