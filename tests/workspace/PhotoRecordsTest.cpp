// The main window's reordering and record updates are all or nothing: a database locked by another
// program refuses them within seconds and leaves every row as it was.
#include "OrderFixture.h"
#include "support/WriteLock.h"
#include "orders/PhotoRecords.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Every photo's order, bitmap index and names, as one text per photo.
QStringList rowsOf(DbOP& db, const QString& orderId) {
    QStringList rows;
    DbRows found = db.query(
        QStringLiteral("select picorder, bitmapindex, mbname, relittlename from picsave where cusinfoID = ? "
                       "order by ID"),
        {orderId});
    for (; !found.atEnd(); found.next())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(found.field(QStringLiteral("picorder")), found.field(QStringLiteral("bitmapindex")),
                         found.field(QStringLiteral("mbname")), found.field(QStringLiteral("relittlename")));
    return rows;
}

} // namespace

TEST(PhotoRecords, ALockedDatabaseRefusesEachUpdateAndChangesNoRow) {
    OrderFixture f(6, false);
    DbOP& db = f.env.db();
    // Names out of step, so that putting them right would write.
    ASSERT_EQ(db.ExecSql(QStringLiteral("update picsave set mbname = 'x', relittlename = 'y' where cusinfoID = ?"),
                         {f.id}),
              1);
    const struct {
        const char* what;
        std::function<bool()> update;
    } cases[] = {
        {"display order",
         [&] {
             std::vector<std::pair<qlonglong, int>> orders;
             for (const PhotoRow& r : PhotoRecords::pool(db, f.id, true))
                 orders.emplace_back(r.id, r.picindex);
             return PhotoRecords::tryWriteOrders(db, orders);
         }},
        {"bitmap index",
         [&] {
             std::vector<PhotoRow> rows = PhotoRecords::pool(db, f.id, true);
             for (PhotoRow& r : rows)
                 r.bitmapindex = 40;
             return PhotoRecords::tryRecordBitmapIndex(db, rows);
         }},
        {"names",
         [&] {
             std::vector<PhotoRow> rows = PhotoRecords::pool(db, f.id, true);
             const bool ok = PhotoRecords::tryNormalizeNames(db, rows);
             // The rows in hand still say what the database holds.
             EXPECT_FALSE(rows.empty());
             for (const PhotoRow& r : rows)
                 EXPECT_EQ(r.mbname, QStringLiteral("x"));
             return ok;
         }},
    };
    // Reverse the order first, so that restoring it would change every row.
    ASSERT_EQ(db.ExecSql(QStringLiteral("update picsave set picorder = 10 - picindex where cusinfoID = ?"), {f.id}), 1);
    const QStringList before = rowsOf(db, f.id);
    for (const auto& c : cases) {
        WriteLock lock;
        ASSERT_TRUE(lock.held());
        bool ok = true;
        const qint64 ms = millisecondsOf([&] { ok = c.update(); });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_LT(ms, 15000) << c.what;
        EXPECT_EQ(db.lastFailureText(), QStringLiteral("执行SQL语句错误!\n数据库正被其他程序占用，请稍后再试。")) << c.what;
        lock.release();
        EXPECT_EQ(rowsOf(db, f.id), before) << c.what;
        EXPECT_TRUE(f.prompter.shown.empty()) << c.what;
    }
    // Without the lock the same updates go through.
    std::vector<std::pair<qlonglong, int>> orders;
    for (const PhotoRow& r : PhotoRecords::pool(db, f.id, true))
        orders.emplace_back(r.id, r.picindex);
    EXPECT_TRUE(PhotoRecords::tryWriteOrders(db, orders));
    EXPECT_NE(rowsOf(db, f.id), before);
}
