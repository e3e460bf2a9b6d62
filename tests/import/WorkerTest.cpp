#include "orders/DisplayCopyOnDemand.h"
#include "orders/PhotoRename.h"
#include "platform/FaultPoint.h"
#include "orders/Compression.h"
#include "orders/DisplayCopyWorker.h"
#include "orders/PhotoMeasures.h"
#include "support/Eventually.h"
#include "support/Photos.h"
#include "support/QtMessages.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An order whose copy folder holds n photos with records, none compressed yet.
struct Order {
    TestEnv env;
    ScriptedPrompter prompter;
    CompressionOrder order;
    QStringList names;

    explicit Order(int n, QSize size = QSize(2400, 1600)) {
        const QDir root(env.root());
        order.copyFolder = root.filePath(QStringLiteral("copypic/单"));
        order.displayFolder = root.filePath(QStringLiteral("smallpic/单"));
        order.screen = QSize(1920, 1080);
        QDir().mkpath(order.copyFolder);
        env.db().ExecSql(QStringLiteral("insert into customerinfo (orderid) values ('1')"));
        order.orderId = QString::number(env.db().lastInsertId());
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            Photos::write(QDir(order.copyFolder).filePath(name), size.width(), size.height(), i);
            env.db().ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, isyasuo) values (?, ?, ?, 0)"),
                             {order.orderId, name, name});
            names << name;
        }
    }
    int compressed() {
        const DbRows rows =
            env.db().query(QStringLiteral("select count(*) as n from picsave where isyasuo = 1"));
        return rows.intField(QStringLiteral("n"));
    }
    int displayCopies() {
        return static_cast<int>(QDir(order.displayFolder).entryList(QDir::Files).size());
    }
    // Every file of the display folder, hidden ones too.
    QStringList displayFiles() {
        return QDir(order.displayFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    int compressed(const QString& name) {
        const DbRows rows =
            env.db().query(QStringLiteral("select isyasuo from picsave where littlename = ?"), {name});
        return rows.intField(QStringLiteral("isyasuo"));
    }
};

// Makes folder the current one while it lives.
struct InFolder {
    const QString before = QDir::currentPath();
    explicit InFolder(const QString& folder) { EXPECT_TRUE(QDir::setCurrent(folder)); }
    ~InFolder() { QDir::setCurrent(before); }
};

} // namespace

TEST(Worker, MakesEveryDisplayCopyAndStoresTheFactor) {
    Order o(3, QSize(4000, 3000));
    // A temporary copy of a run the program's end cut off.
    ASSERT_TRUE(QDir().mkpath(o.order.displayFolder));
    ASSERT_TRUE(Photos::write(QDir(o.order.displayFolder).filePath(".7.yasuo"), QByteArray("half")));
    DisplayCopyWorker worker;
    worker.setStopped(true);
    Compression::resume(worker, o.order);
    EXPECT_FALSE(worker.stopped());
    worker.waitIdle();
    EXPECT_EQ(o.compressed(), 3);
    EXPECT_EQ(Photos::sizeOf(QDir(o.order.displayFolder).filePath(o.names[0])), QSize(1440, 1080));
    const DbRows rows = o.env.db().query(QStringLiteral("select suofang, suofang1 from picsave"));
    EXPECT_EQ(rows.field(QStringLiteral("suofang")), QStringLiteral("0.360000014305115"));
    EXPECT_EQ(rows.field(QStringLiteral("suofang1")), QStringLiteral("0.360000014305115"));
    // The run that made the last copy marks compression finished.
    EXPECT_TRUE(worker.done());
    EXPECT_TRUE(worker.stopped());
    EXPECT_EQ(o.displayFiles(), o.names);
    // Finished compression is not resumed.
    const int runs = worker.runsDone();
    Compression::resume(worker, o.order);
    worker.waitIdle();
    EXPECT_EQ(worker.runsDone(), runs);
}

TEST(Worker, AllDoneBeforehandMakesNoCopy) {
    Order o(2);
    o.env.db().ExecSql(QStringLiteral("update picsave set isyasuo = 1"));
    DisplayCopyWorker worker;
    worker.makeDisplayCopies(o.order);
    EXPECT_TRUE(worker.done());
    EXPECT_TRUE(worker.stopped());
    EXPECT_EQ(o.displayCopies(), 0);
}

TEST(Worker, StopLetsThePhotoInHandFinishAndStopsBeforeTheNext) {
    Order o(12);
    DisplayCopyWorker worker;
    worker.setStopped(true);
    Compression::resume(worker, o.order);
    XP_WAIT_TRUE(o.compressed() >= 1, 30000);
    Compression::settle(worker);
    // Whatever was in hand is complete: its file and its record.
    const int made = o.compressed();
    EXPECT_EQ(o.displayCopies(), made);
    worker.waitIdle();
    EXPECT_EQ(o.compressed(), made);
    EXPECT_LT(made, 12);
    EXPECT_TRUE(worker.stopped());
    // Resuming finishes the rest.
    Compression::resume(worker, o.order);
    worker.waitIdle();
    EXPECT_EQ(o.compressed(), 12);
}

TEST(Worker, ClosingEndsARun) {
    Order o(12);
    DisplayCopyWorker worker;
    worker.setStopped(true);
    Compression::resume(worker, o.order);
    XP_WAIT_TRUE(o.compressed() >= 1, 30000);
    worker.setClosing(true);
    worker.waitIdle();
    EXPECT_LT(o.compressed(), 12);
    worker.setClosing(false);
}

TEST(Worker, QuickStopsAndResumesFinishTheOrderOnce) {
    Order o(6, QSize(1200, 800));
    DisplayCopyWorker worker;
    worker.setStopped(true);
    for (int i = 0; i < 20; ++i) {
        Compression::resume(worker, o.order);
        Compression::stop(worker);
    }
    Compression::resume(worker, o.order);
    worker.waitIdle();
    EXPECT_EQ(o.compressed(), 6);
    EXPECT_EQ(o.displayCopies(), 6);
    EXPECT_TRUE(o.prompter.shown.empty());
}

TEST(Worker, AnUnreadablePhotoIsSkippedAndTheOrderKept) {
    Order o(3);
    // The second photo is cut short.
    const QString bad = QDir(o.order.copyFolder).filePath(o.names[1]);
    QByteArray bytes = Photos::read(bad);
    bytes.truncate(bytes.size() / 3);
    Photos::write(bad, bytes);

    DisplayCopyWorker worker;
    worker.makeDisplayCopies(o.order);
    EXPECT_EQ(o.compressed(), 2);
    EXPECT_TRUE(worker.isUnreadable(bad));
    EXPECT_FALSE(QFile::exists(QDir(o.order.displayFolder).filePath(o.names[1])));
    const DbRows rows = o.env.db().query(QStringLiteral("select count(*) as n from customerinfo"));
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 1);
    EXPECT_TRUE(QFile::exists(bad));
    // It is not tried again: the run counts it as handled and finishes.
    EXPECT_TRUE(worker.done());
}

namespace {
// Counts the photos whose measures are taken while it lives.
struct MeasureCount {
    std::mutex mutex;
    QList<qint64> ids;
    MeasureCount() {
        DisplayCopyWorker::measuring = [this](qint64 id) {
            std::lock_guard l(mutex);
            ids << id;
        };
    }
    ~MeasureCount() { DisplayCopyWorker::measuring = nullptr; }
    int count() {
        std::lock_guard l(mutex);
        return int(ids.size());
    }
};

int measuredRows(DbOP& db) {
    return db.query(QStringLiteral("select count(*) as n from picmeasure")).intField(QStringLiteral("n"));
}
} // namespace

// After the display copies, the culling measures of every photo that has one, taken once: not again
// in the next run, nor by another worker, and the unreadable photo has none and stops nothing.
TEST(Worker, MeasuresEveryPhotoOnceAfterItsDisplayCopy) {
    Order o(4);
    const QString bad = QDir(o.order.copyFolder).filePath(o.names[2]);
    Photos::write(bad, QByteArray("not a photo"));
    MeasureCount measured;
    std::vector<std::pair<QString, bool>> told;
    DisplayCopyWorker worker;
    worker.setMeasuresRecorded([&](const QString& orderId, bool complete) { told.push_back({orderId, complete}); });
    worker.makeDisplayCopies(o.order);
    EXPECT_EQ(o.compressed(), 3);
    EXPECT_EQ(measured.count(), 3);
    EXPECT_EQ(measuredRows(o.env.db()), 3);
    // Three photos recorded, then the run's end with the order complete.
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told.back(), std::make_pair(o.order.orderId, true));
    EXPECT_TRUE(worker.done());
    // The broken photo keeps the order waiting (it has neither copy nor measures), so the next
    // opening runs again: nothing is measured twice.
    EXPECT_EQ(PhotoMeasures::waiting(o.env.db(), o.order.orderId), std::optional<int>(1));
    DisplayCopyWorker again;
    again.makeDisplayCopies(o.order);
    EXPECT_EQ(measured.count(), 3);
    EXPECT_EQ(measuredRows(o.env.db()), 3);
    const std::optional<std::vector<PhotoMeasure>> stored = PhotoMeasures::ofOrder(o.env.db(), o.order.orderId);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    for (const PhotoMeasure& m : *stored) {
        EXPECT_GT(m.measures.sharpness, 0.0f);
        EXPECT_NE(m.measures.hash, 0u);
        EXPECT_GT(m.takenMs, 0);
        EXPECT_EQ(m.hidden, -1);
    }
}

// An order whose display copies were made before the measures existed gets them at its next run;
// a copy recorded but gone has none to give and does not keep the order unfinished.
TEST(Worker, AnOrderCopiedBeforeGetsItsMeasuresWithoutNewCopies) {
    Order o(3);
    QDir().mkpath(o.order.displayFolder);
    for (int i = 0; i < 2; ++i)
        Photos::write(QDir(o.order.displayFolder).filePath(o.names[i]), 1440, 960, i);
    o.env.db().ExecSql(QStringLiteral("update picsave set isyasuo = 1"));
    MeasureCount measured;
    DisplayCopyWorker worker;
    worker.makeDisplayCopies(o.order);
    EXPECT_EQ(o.displayCopies(), 2);
    EXPECT_EQ(measuredRows(o.env.db()), 2);
    EXPECT_TRUE(worker.done());
}

// An order row without its folders: an empty folder name means the current folder to QDir, where
// nothing is to be read or written.
TEST(Worker, DisplayCopiesNeedBothFolders) {
    Order o(1);
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const InFolder inCurrent(current.path());
    Photos::write(QDir(current.path()).filePath(o.names[0]), 2400, 1600);
    const QtMessages messages;
    const struct {
        const char* which;
        bool copy, display;
    } cases[] = {{"no copy folder", false, true}, {"no display folder", true, false}, {"neither", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        CompressionOrder order = o.order;
        if (!c.copy)
            order.copyFolder.clear();
        if (!c.display)
            order.displayFolder.clear();
        DisplayCopyWorker worker;
        worker.makeDisplayCopies(order);
        EXPECT_FALSE(DisplayCopyOnDemand::makeTemp(order.copyFolder, o.names[0],
                                                   DisplayCopyOnDemand::tempFile(order.displayFolder, 1), order.screen)
                         .ok);
        EXPECT_EQ(o.compressed(), 0);
        EXPECT_EQ(QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{o.names[0]});
        EXPECT_EQ(Photos::sizeOf(QDir(current.path()).filePath(o.names[0])), QSize(2400, 1600));
        EXPECT_FALSE(QDir(o.order.displayFolder).exists());
    }
    EXPECT_EQ(messages.containing(QStringLiteral("QDir")), QStringList());
}

namespace {

// Renames a photo of the order as the viewer does: its files in the copy and display folders and
// its record, under the rename lock.
QString rename(Order& o, const QString& from, const QString& to) {
    DbOP& db = o.env.db();
    const DbRows rows = db.query(QStringLiteral("select ID from picsave where littlename = ?"), {from});
    const qlonglong id = rows.value(QStringLiteral("ID")).toLongLong();
    return PhotoRename::apply(db, id, {o.order.copyFolder, o.order.displayFolder}, from, to, [&] {
        return db.ExecSql(QStringLiteral("update picsave set littlename = ? where littlename = ?"), {to, from}) == 1;
    });
}

} // namespace

TEST(Worker, APhotoRenamedDuringARunGetsItsCopyUnderTheNewNameOnly) {
    Order o(3);
    // One photo at a time, so the rename comes before the second photo is read.
    DisplayCopyWorker worker(1);
    int calls = 0;
    // While the first copy is being made, it and the photo after it are renamed.
    DisplayCopyWorker::copyMade = [&](qint64) {
        if (calls++ == 0) {
            EXPECT_EQ(rename(o, o.names[0], QStringLiteral("新0.jpg")), QString());
            EXPECT_EQ(rename(o, o.names[1], QStringLiteral("新1.jpg")), QString());
        }
    };
    worker.makeDisplayCopies(o.order);
    // The second photo was gone under the name the run had read: it waits for the next run.
    EXPECT_EQ(o.displayFiles(), (QStringList{o.names[2], "新0.jpg"}));
    EXPECT_EQ(o.compressed(QStringLiteral("新0.jpg")), 1);
    EXPECT_EQ(o.compressed(QStringLiteral("新1.jpg")), 0);
    EXPECT_FALSE(worker.isUnreadable(QDir(o.order.copyFolder).filePath(o.names[1])));
    EXPECT_FALSE(worker.done());

    worker.makeDisplayCopies(o.order);
    DisplayCopyWorker::copyMade = nullptr;
    EXPECT_EQ(o.displayFiles(), (QStringList{o.names[2], "新0.jpg", "新1.jpg"}));
    EXPECT_EQ(Photos::sizeOf(QDir(o.order.displayFolder).filePath("新1.jpg")), QSize(1620, 1080));
    EXPECT_EQ(o.compressed(), 3);
    EXPECT_TRUE(worker.done());
}

TEST(Worker, APhotoThatFailedForAPassingReasonIsTriedInTheNextRun) {
    const struct {
        const char* why;
        const char* fail; // from the second photo on
    } cases[] = {{"write fails", "yasuo.write:2"}, {"memory runs short", "yasuo.memory:2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Order o(3);
        DisplayCopyWorker worker(1); // the first photo is the first to reach the fault point
        FaultPoint::configure("", c.fail);
        worker.makeDisplayCopies(o.order);
        FaultPoint::configure("", "");
        EXPECT_EQ(o.displayFiles(), QStringList{o.names[0]});
        EXPECT_EQ(o.compressed(), 1);
        EXPECT_FALSE(worker.isUnreadable(QDir(o.order.copyFolder).filePath(o.names[1])));
        EXPECT_FALSE(worker.done());

        worker.makeDisplayCopies(o.order);
        EXPECT_EQ(o.displayFiles(), o.names);
        EXPECT_EQ(o.compressed(), 3);
        EXPECT_TRUE(worker.done());
    }
}
