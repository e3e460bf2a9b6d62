/*
 * Checks delivery splitting. DeliverySplit::plan reads an order's photos, categories and settings
 * into a DeliveryPlan, and DeliverySplit::copy writes that plan under a dated folder of the
 * delivery root. MainWindow's splitForDelivery and exportDesign handlers run this on the open
 * order, mark it done and offer to open the folder. The Split fixture builds a six-photo order on
 * a fixed clock, sets both roots, files each photo into categories, and swaps
 * DeliverySplit::openFolder for a recorder that is restored on destruction. Expected layouts are
 * built with withFolders and compared against tree, so every folder, mark and list file must
 * match. Further tests cover refused names, failed and killed copies (through FaultPoint and
 * Crash), recovery of leftovers, lab lists and folders owned by another order.
 */
#include "OrderFixture.h"
#include "platform/Clock.h"
#include "orders/LabLists.h"
#include "orders/ReportBuilder.h"
#include "ui/report/ReportWindow.h"
#include "orders/OwnedFolder.h"
#include "support/Eventually.h"
#include "support/Crash.h"
#include "orders/DeliverySplit.h"
#include "orders/DesignExport.h"

#include <QDirIterator>
#include "platform/FaultPoint.h"
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An order of six photos on 9 March 2015, filed as the comments say, with the delivery root
// "<temp>/分片" and the design root "<temp>/设计".
struct Split : OrderFixture {
    // root and designRoot are written into xtgnset by the constructor; opened records the last
    // folder a handler asked to open.
    QString root, designRoot;
    QString opened;
    // Keeps the previous opener so the destructor can restore it. Without that, a later test would
    // still call a lambda that captures a destroyed fixture.
    std::function<void(const QString&)> hadOpener = DeliverySplit::openFolder;

    // The clock is fixed so that plan and the handlers choose the same dated folder that the day
    // and customer constants name.
    Split() : OrderFixture(6) {
        Clock::setFixed(QDateTime(QDate(2015, 3, 9), QTime(16, 45)));
        root = QDir(env.root()).filePath(QStringLiteral("分片"));
        designRoot = QDir(env.root()).filePath(QStringLiteral("设计"));
        db().ExecSql(QStringLiteral("update xtgnset set fenpianrote = ?, shejirote = ? where ID = 1"), {root, designRoot});
        // Category lists are bracketed ids. Whole-token matching is why "[12]" does not put photo
        // 5 into category 1.
        file(0, true, "[1]");     // 相册
        file(1, true, "[1][2]");  // 相册 and 放大
        file(2, false, "[2]");    // 放大, not picked
        file(3, true, "");        // picked, filed nowhere
        file(4, false, "");       // neither
        file(5, true, "[12]");    // 水晶 only: category 1 does not take it
        // The opener only records the folder, so no real folder window is shown during the tests.
        DeliverySplit::openFolder = [this](const QString& f) { opened = f; };
    }
    ~Split() { DeliverySplit::openFolder = hadOpener; }

    DbOP& db() { return env.db(); }
    // Sets the picked flag and the category list on the row matching this order's id and the i-th
    // photo's name.
    void file(int i, bool picked, const QString& categories) {
        db().ExecSql(QStringLiteral("update picsave set isselect = ?, picleibie = ? where cusinfoID = ? and littlename = ?"),
                     {picked ? 1 : 0, categories, id, photo(i)});
    }
    // With weixuan on, unpicked photos are delivered too; the first test expects them under
    // "未选照片".
    void setUnpickedToo(bool on) { db().ExecSql(QStringLiteral("update xtgnset set weixuan = ? where ID = 1"), {on ? 1 : 0}); }
    // The column name is spliced into the SQL text, so only fixed column names from the tests may
    // be passed.
    void setOrder(const QString& column, const QVariant& value) {
        db().ExecSql(QStringLiteral("update customerinfo set ") + column + QStringLiteral(" = ? where cusinfoID = ?"),
                     {value, id});
    }
    // seletpic is the order's done flag: the tests expect 1 after a successful handler run and 0
    // otherwise.
    int done() {
        const DbRows rows =
            db().query(QStringLiteral("select seletpic from customerinfo where cusinfoID = ?"), {id});
        return rows.intField(QStringLiteral("seletpic"));
    }
    DeliveryPlan plan() { return DeliverySplit::plan(db(), id, QDate(2015, 3, 9)); }

    // Every folder and file below dir, relative, sorted.
    static QStringList tree(const QString& dir) {
        QStringList out;
        // Hidden is included so that dot-prefixed leftover folders show up. Sorting makes
        // comparisons independent of iteration order.
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    static bool isList(const QString& f) {
        const QString n = QFileInfo(f).fileName();
        return n == LabLists::namesFileName() || n == LabLists::sheetFileName();
    }
    // The files of the tree hold the bytes of the working copies of the same name.
    void expectCopiesOfTheWorkingFiles(const QString& dir) {
        // Lists and the report are generated rather than copied, so they are skipped. Every other
        // file is compared by its bare name with the working copy, so the same photo in several
        // category folders checks against one source.
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (isList(f) || QFileInfo(f).fileName() == QStringLiteral("选片报告.txt"))
                continue;
            EXPECT_EQ(Photos::read(f), Photos::read(QDir(copy).filePath(QFileInfo(f).fileName()))) << f;
        }
    }
    // Runs a handler and waits for its copy to end (the window is disabled meanwhile).
    void run(const std::function<void(MainWindow&)>& handler) {
        // The handler disables the window while the copy runs. XP_WAIT_TRUE polls for up to 30000
        // ms, and the ASSERT stops the test if the window never comes back.
        handler(*w);
        XP_WAIT_TRUE(w->isEnabled(), 30000);
        ASSERT_TRUE(w->isEnabled());
    }
};

// The delivery of the order with "weixuan" off.
const QStringList delivered = {"已选照片/p00.jpg", "已选照片/p01.jpg", "已选照片/p02.jpg", "已选照片/p03.jpg",
                               "已选照片/p05.jpg", "相册/p00.jpg",     "相册/p01.jpg",     "放大/p01.jpg",
                               "放大/p02.jpg",     "水晶/p05.jpg"};

// day is the dated folder relative to the root, and customer is the order's folder inside it.
const QString day = QStringLiteral("03月份/20150309");
const QString customer = QStringLiteral("03月份/20150309/张三");

// The split's tree: the photos, their folders, the order's mark and (not for a design export) the
// lists for the lab and the report.
QStringList withFolders(const QStringList& files, bool lists = true, const QString& folder = customer) {
    // Every split tree holds the month, day and customer folders and the order's mark file.
    QStringList all = {"03月份", day, folder, folder + "/" + OwnedFolder::markName()};
    // Design exports pass lists as false, because they write neither the lab lists nor the report.
    if (lists)
        all << folder + "/" + LabLists::namesFileName() << folder + "/" + LabLists::sheetFileName()
            << folder + "/选片报告.txt";
    // A file in a subfolder adds that subfolder once: "相册/p00.jpg" adds folder + "/相册" the first
    // time only.
    for (const QString& f : files) {
        all << folder + "/" + f;
        const QString sub = folder + "/" + f.section(QLatin1Char('/'), 0, 0);
        if (f.contains(QLatin1Char('/')) && !all.contains(sub))
            all << sub;
    }
    all.sort();
    return all;
}

} // namespace

// The two cases differ only in weixuan. p02 is unpicked yet already in delivered, so turning
// weixuan on adds only p04 under "未选照片".
TEST(Split, DeliversCategoriesPickedAndUnpickedPhotos) {
    struct Case {
        bool unpickedToo;
        QStringList files;
    } cases[] = {
        {false, delivered},
        {true, delivered + QStringList{"未选照片/p04.jpg"}},
    };
    for (const Case& c : cases) {
        Split s;
        s.setUnpickedToo(c.unpickedToo);
        const DeliveryPlan plan = s.plan();
        ASSERT_TRUE(plan.refusal.isEmpty());
        EXPECT_EQ(plan.customerFolder, QDir(s.root).filePath(customer));

        // copy reports progress once per copied file, in non-decreasing order, ending at 100.
        std::vector<int> progress;
        const DeliverySplit::Outcome o = DeliverySplit::copy(plan, [&](int p) { progress.push_back(p); });
        EXPECT_TRUE(o.ok());
        EXPECT_EQ(o.copied, c.files.size());
        EXPECT_EQ(progress.size(), static_cast<size_t>(c.files.size()));
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 100);
        EXPECT_EQ(Split::tree(s.root), withFolders(c.files)) << "weixuan " << c.unpickedToo;
        s.expectCopiesOfTheWorkingFiles(s.root);
        EXPECT_EQ(s.done(), 0); // the plain copy leaves the mark to the handler
    }
}

// A second copy on the same day overwrites the earlier one. The retouched bytes of p01 must reach
// all three places it is delivered.
TEST(Split, SecondSplitOnTheSameDayOverwritesTheCopies) {
    Split s;
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    Photos::write(QDir(s.copy).filePath(Split::photo(1)), QByteArray("retouched"));
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    for (const QString f : {"已选照片/p01.jpg", "相册/p01.jpg", "放大/p01.jpg"})
        EXPECT_EQ(Photos::read(QDir(s.root).filePath(customer + "/" + f)), QByteArray("retouched")) << f;
}

// Photo 0 is filed under ids 1 to 12 and 99, photo 1 under 77, and photos 2 and 5 under nothing.
// Named categories get folders by name; ids such as 99 and 77 get folders named by their number.
TEST(Split, CategoryListsOfAnyLengthAndCategoriesGoneSince) {
    Split s;
    s.file(0, true, "[1][2][3][4][5][6][7][8][9][10][11][12][99]");
    s.file(1, true, "[77]");
    s.file(2, true, "");
    s.file(5, true, "");
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    const QStringList folders = QDir(QDir(s.root).filePath(customer)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()),
              (QSet<QString>{"相册", "放大", "摆台", "3", "4", "5", "6", "7", "8", "9", "10", "水晶", "99", "77", "已选照片"}));
    EXPECT_TRUE(QFile::exists(QDir(s.root).filePath(customer + "/99/p00.jpg")));
    EXPECT_TRUE(QFile::exists(QDir(s.root).filePath(customer + "/77/p01.jpg")));
    // The customer folder holds only the two lab lists and the report as loose files.
    QStringList files = QDir(QDir(s.root).filePath(customer)).entryList(QDir::Files);
    QStringList expected = {LabLists::namesFileName(), LabLists::sheetFileName(), QStringLiteral("选片报告.txt")};
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
}

// Each name would lead away from its own folder through a parent step, a separator, a drive prefix
// or emptiness. Each is tried as the customer's name and as category 1's name.
TEST(Split, FolderNamesThatWouldLeadElsewhereAreRefused) {
    struct Case {
        const char* table;
        const char* name;
    } cases[] = {{"customer", "../张三"}, {"customer", "张/三"}, {"customer", ".."}, {"customer", "张三\\.."},
                 {"customer", ""},        {"category", "../相册"}, {"category", "a/b"}, {"category", "C:相册"}};
    for (const Case& c : cases) {
        Split s;
        const QString name = QString::fromUtf8(c.name);
        QString text;
        if (QByteArray(c.table) == "customer") {
            s.setOrder(QStringLiteral("cusname"), name);
            text = DeliverySplit::unsafeCustomerText(name);
        } else {
            s.db().ExecSql(QStringLiteral("update cplb set lbname = ? where lbID = 1"), {name});
            text = DeliverySplit::unsafeCategoryText(name);
        }
        s.prompter.clear();
        // The refusal comes before any copy starts, so no wait is needed. The window stays
        // enabled, no root is made, only env's three folders remain, and the order is not marked.
        s.w->splitForDelivery();
        EXPECT_EQ(s.prompter.texts(), QStringList{text}) << c.name;
        EXPECT_TRUE(s.w->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(s.root)) << c.name;
        EXPECT_EQ(QDir(s.env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{"config", "prog", "work"}))
            << c.name;
        EXPECT_EQ(s.done(), 0);
    }
}

TEST(Split, RunMarksTheOrderAsksAndOpensTheFolder) {
    Split s;
    // A non-numeric file count must not stop the split.
    s.setOrder(QStringLiteral("filenum"), QStringLiteral("abc")); // the count no longer matters
    s.prompter.clear();
    s.prompter.answers = {true};
    s.w->splitForDelivery();
    // The window is disabled right after the call while the copy runs. run with an empty handler
    // only waits for it to end.
    EXPECT_FALSE(s.w->isEnabled());
    s.run([](SelectionHost&) {});
    EXPECT_TRUE(s.w->sprgrsbr1->isHidden());
    ASSERT_EQ(s.prompter.shown.size(), 1u);
    EXPECT_EQ(s.prompter.shown[0].kind, QStringLiteral("question"));
    EXPECT_EQ(s.prompter.shown[0].text, QStringLiteral("是否打开分片目录？"));
    EXPECT_EQ(s.prompter.shown[0].caption, QStringLiteral("分片成功是否打开分片目录？"));
    // The opener receives the customer folder in native separators.
    EXPECT_EQ(s.opened, QDir::toNativeSeparators(QDir(s.root).filePath(customer)));
    EXPECT_EQ(s.done(), 1);
    EXPECT_EQ(Split::tree(s.root), withFolders(delivered));

    // Declining leaves the folder closed but the order done.
    s.opened.clear();
    s.prompter.answers = {false};
    // Running the split again with a "no" answer opens nothing, and the order stays done.
    s.run(&MainWindow::splitForDelivery);
    EXPECT_TRUE(s.opened.isEmpty());
    EXPECT_EQ(s.done(), 1);
}

// p01 is delivered in three places and p03 in one, so removing their working copies leaves 10 - 4
// copies made. Each failed photo is listed once.
TEST(Split, FailedCopiesAreListedAndTheOrderIsNotMarked) {
    Split s;
    QFile::remove(QDir(s.copy).filePath(Split::photo(1)));
    QFile::remove(QDir(s.copy).filePath(Split::photo(3)));
    const DeliverySplit::Outcome o = DeliverySplit::copy(s.plan());
    EXPECT_EQ(o.failed, (QStringList{"p01.jpg", "p03.jpg"}));
    EXPECT_EQ(o.copied, 10 - 4);
    EXPECT_EQ(DeliverySplit::failedText(o),
              QStringLiteral("有 2 张照片未能复制：p01.jpg、p03.jpg\n请检查后重新操作！"));

    // The handler shows that same failure text, opens nothing and leaves the order unmarked.
    s.prompter.clear();
    s.run(&MainWindow::splitForDelivery);
    EXPECT_EQ(s.prompter.texts(), QStringList{DeliverySplit::failedText(o)});
    EXPECT_TRUE(s.opened.isEmpty());
    EXPECT_EQ(s.done(), 0);
}

// A stored name with parent steps stays in the plan, as its last copy, with an empty target. copy
// then counts that copy as failed.
TEST(Split, PhotoNameThatIsNoFileNameIsNotWritten) {
    Split s;
    const QString escape = QStringLiteral("../../../../../p05.jpg");
    s.db().ExecSql(QStringLiteral("update picsave set littlename = ? where littlename = ?"), {escape, Split::photo(5)});
    const DeliveryPlan plan = s.plan();
    ASSERT_EQ(plan.copies.size(), 9);
    EXPECT_EQ(plan.copies.back().photo, escape);
    EXPECT_TRUE(plan.copies.back().target.isEmpty());
    const DeliverySplit::Outcome o = DeliverySplit::copy(plan);
    EXPECT_EQ(o.failed, QStringList{escape});
    // A delivery short of a photo is not put in place; the dated folders made for it go again.
    EXPECT_EQ(Split::tree(s.root), QStringList());
    // Only the delivery root itself is left beside env's three folders.
    EXPECT_EQ(QDir(s.env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"config", "prog", "work", "分片"}));
}

// The outcome is built by hand with 25 failures and one folder. The text names 0.jpg to 19.jpg,
// then "等", then the folder in native separators; 20.jpg does not appear.
TEST(Split, ManyFailuresNameTheFirstTwenty) {
    DeliverySplit::Outcome o;
    for (int i = 0; i < 25; ++i)
        o.failed << QStringLiteral("%1.jpg").arg(i);
    o.failedFolders << QStringLiteral("/x/分片");
    const QString text = DeliverySplit::failedText(o);
    EXPECT_TRUE(text.startsWith(QStringLiteral("有 25 张照片未能复制：0.jpg、1.jpg、"))) << text;
    EXPECT_TRUE(text.contains(QStringLiteral("、19.jpg 等\n无法创建文件夹：") + QDir::toNativeSeparators("/x/分片") +
                              QStringLiteral("\n请检查后重新操作！")))
        << text;
    EXPECT_FALSE(text.contains(QStringLiteral("20.jpg")));
}

TEST(Split, NothingHappensWithoutAnOpenOrder) {
    struct Case {
        void (MainWindow::*handler)();
        QString text;
    } cases[] = {{&MainWindow::splitForDelivery, "没有要分片的项目，请选择一组要分片的客户"},
                 {&MainWindow::exportDesign, "没有要导出的项目，请选择一组要看设计的客户"}};
    for (const Case& c : cases) {
        Split s;
        // With no order open, each handler shows its own notice and creates neither root.
        s.w->workspace().closeOrder();
        s.prompter.clear();
        (s.w.get()->*c.handler)();
        EXPECT_EQ(s.prompter.texts(), QStringList{c.text});
        EXPECT_FALSE(QFileInfo::exists(s.root));
        EXPECT_FALSE(QFileInfo::exists(s.designRoot));
    }
}

TEST(Split, DesignSetIsLeftAloneBySplitAndExportedByExport) {
    Split s;
    // issheji set to 1 makes the order a design set. The split skips it silently and plan reports
    // skip.
    s.setOrder(QStringLiteral("issheji"), 1);
    s.prompter.clear();
    s.w->splitForDelivery();
    EXPECT_TRUE(s.w->isEnabled());
    EXPECT_TRUE(s.prompter.shown.empty());
    EXPECT_FALSE(QFileInfo::exists(s.root));
    EXPECT_TRUE(s.plan().skip);

    s.prompter.answers = {true};
    // The export copies all six photos, picked or not, with no lists or report, asks its own
    // question, opens the folder and marks the order done.
    s.run(&MainWindow::exportDesign);
    EXPECT_EQ(Split::tree(s.designRoot),
              withFolders({"p00.jpg", "p01.jpg", "p02.jpg", "p03.jpg", "p04.jpg", "p05.jpg"}, false));
    s.expectCopiesOfTheWorkingFiles(s.designRoot);
    EXPECT_FALSE(QFileInfo::exists(s.root));
    ASSERT_EQ(s.prompter.shown.size(), 1u);
    EXPECT_EQ(s.prompter.shown[0].text, QStringLiteral("是否打开目录？"));
    EXPECT_EQ(s.prompter.shown[0].caption, QStringLiteral("导出成功是否打开目录？"));
    EXPECT_EQ(s.opened, QDir::toNativeSeparators(QDir(s.designRoot).filePath(customer)));
    EXPECT_EQ(s.done(), 1);
}

TEST(Split, ExportLeavesAPhotoSetAloneAndRefusesUnsafeNames) {
    Split s;
    s.prompter.clear();
    // Without issheji, the export does nothing and shows nothing.
    s.w->exportDesign();
    EXPECT_TRUE(s.prompter.shown.empty());
    EXPECT_FALSE(QFileInfo::exists(s.designRoot));

    s.setOrder(QStringLiteral("issheji"), 1);
    s.setOrder(QStringLiteral("cusname"), QStringLiteral("../李四"));
    // For a design set, an unsafe customer name gets DesignExport's refusal text; no root is made
    // and the order stays unmarked.
    s.w->exportDesign();
    EXPECT_EQ(s.prompter.texts(), QStringList{DesignExport::unsafeCustomerText(QStringLiteral("../李四"))});
    EXPECT_FALSE(QFileInfo::exists(s.designRoot));
    EXPECT_EQ(s.done(), 0);
}

namespace {

// The order as re-selected after its first split: p03 un-picked, p02 renamed to "新p02.jpg" and
// un-filed from 放大, p04 picked and filed under 相册, p05 moved from 水晶 to 摆台.
void reselect(Split& s) {
    s.file(3, false, "");
    s.file(2, true, "[1]");
    // The working file is renamed along with the record so the new name still has a source to
    // copy.
    ASSERT_TRUE(QFile::rename(QDir(s.copy).filePath(Split::photo(2)), QDir(s.copy).filePath("新p02.jpg")));
    s.db().ExecSql(QStringLiteral("update picsave set littlename = '新p02.jpg' where littlename = ?"), {Split::photo(2)});
    s.file(4, true, "[1]");
    s.file(5, true, "[3]");
}
// The tree expected after reselect has 11 entries: p03 is gone, 新p02 replaces p02, p04 joins 相册
// and p05 sits under 摆台.
const QStringList reselected = {"已选照片/p00.jpg", "已选照片/p01.jpg", "已选照片/新p02.jpg", "已选照片/p04.jpg",
                                "已选照片/p05.jpg", "相册/p00.jpg",     "相册/p01.jpg",       "相册/新p02.jpg",
                                "相册/p04.jpg",     "放大/p01.jpg",     "摆台/p05.jpg"};

} // namespace

// The second copy replaces the first delivery rather than merging with it.
TEST(Split, SecondSplitHoldsExactlyTheNewSelection) {
    Split s;
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    ASSERT_EQ(Split::tree(s.root), withFolders(delivered));
    reselect(s);
    const DeliverySplit::Outcome o = DeliverySplit::copy(s.plan());
    EXPECT_TRUE(o.ok());
    EXPECT_EQ(o.copied, reselected.size());
    // Nothing of the first split is left: no dropped photo, old name, old category or work folder.
    EXPECT_EQ(Split::tree(s.root), withFolders(reselected));
    s.expectCopiesOfTheWorkingFiles(s.root);
}

// Each case breaks a second split that follows a successful first one: through a failing write, a
// missing source, or a failing flush.
TEST(Split, AFailedCopyKeepsTheEarlierDeliveryAndNamesThePhoto) {
    const struct {
        const char* why;
        const char* fail;   // the last copy (已选照片/p05.jpg) cannot be written
        bool sourceMissing; // p03.jpg is gone from the working copies
        QString text;
    } cases[] = {
        {"write fails", "split.write:10", false, QStringLiteral("有 1 张照片未能复制：p05.jpg\n请检查后重新操作！")},
        {"source missing", "", true, QStringLiteral("有 1 张照片未能复制：p03.jpg\n请检查后重新操作！")},
        {"not flushed to the disk", "split.sync:1", false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Split s;
        ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
        const QByteArray first = Photos::read(QDir(s.root).filePath(customer + "/相册/p00.jpg"));
        // Retouched since: the new copy would differ from the delivered one.
        Photos::write(QDir(s.copy).filePath(Split::photo(0)), QByteArray("retouched"));
        if (c.sourceMissing)
            QFile::remove(QDir(s.copy).filePath(Split::photo(3)));
        // The fault point is armed only around the handler run and cleared straight after, so
        // later checks and the next case run normally.
        FaultPoint::configure("", c.fail);
        s.prompter.clear();
        s.run(&MainWindow::splitForDelivery);
        FaultPoint::configure("", "");
        // The flush case has no fixed text because its message holds the customer folder's native
        // path, so it is built here.
        const QString text = !c.text.isEmpty() ? c.text
                                               : QStringLiteral("无法把照片写入磁盘，原有的分片照片未改动：") +
                                                     QDir::toNativeSeparators(QDir(s.root).filePath(customer)) +
                                                     QStringLiteral("\n请检查后重新操作！");
        EXPECT_EQ(s.prompter.texts(), QStringList{text});
        // The earlier delivery is left whole, including p00's old bytes even though the working
        // copy was retouched.
        EXPECT_EQ(Split::tree(s.root), withFolders(delivered));
        EXPECT_EQ(Photos::read(QDir(s.root).filePath(customer + "/相册/p00.jpg")), first);
        EXPECT_TRUE(s.opened.isEmpty());
        EXPECT_EQ(s.done(), 0);
    }
}

TEST(Split, LeftoversOfAnInterruptedSplitAreSortedOutFirst) {
    Split s;
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    const QString folder = QDir(s.root).filePath(customer);
    const QString dayFolder = QDir(s.root).filePath(day);
    // Another process's half-built folder and an earlier delivery moved aside, the folder missing.
    ASSERT_TRUE(QDir().rename(folder, QDir(dayFolder).filePath(".张三.旧-99999")));
    ASSERT_TRUE(QDir().mkpath(QDir(dayFolder).filePath(".张三.新建-99998/已选照片")));
    // Folders of another customer whose name starts alike are not this one's.
    ASSERT_TRUE(QDir().mkpath(QDir(dayFolder).filePath(".张三丰.新建-1")));
    ASSERT_TRUE(QDir().mkpath(QDir(dayFolder).filePath(".张三.新建-x")));
    // A run still at work on a shared root keeps its half-built folder.
    ASSERT_TRUE(QDir().mkpath(QDir(dayFolder).filePath(".张三.新建-abc123")));
    // The callback tells whether the run named in a leftover folder has ended; only abc123 is
    // reported as still running.
    DeliverySplit::recover(s.root, folder, [](const QString& run) { return run != QStringLiteral("abc123"); });
    // The delivery is back in place and the 99998 folder is removed. The "-x" folder, the longer
    // customer's folder and the live run's folder all stay.
    QStringList kept = withFolders(delivered) + QStringList{day + "/.张三.新建-x", day + "/.张三丰.新建-1",
                                                            day + "/.张三.新建-abc123"};
    kept.sort();
    EXPECT_EQ(Split::tree(s.root), kept);
}

// Run by AKilledSplitLeavesTheEarlierOrTheNewDeliveryWhole in a child process, which XP_KILL ends.
TEST(SplitKilled, DISABLED_Child) {
    // The parent passes the env root through XP_TEST_ROOT, so the child opens the same database
    // and folders.
    const QString root = qEnvironmentVariable("XP_TEST_ROOT");
    ASSERT_FALSE(root.isEmpty());
    TestEnv env(root);
    // The fixture's one order.
    const DbRows rows = env.db().query(QStringLiteral("select cusinfoID from customerinfo"));
    ASSERT_TRUE(rows.ok());
    // The outcome is ignored, because the child is expected to be killed at the configured point
    // before it ends.
    DeliverySplit::copy(
        DeliverySplit::plan(env.db(), rows.field(QStringLiteral("cusinfoID")), QDate(2015, 3, 9)));
}

TEST(Split, AKilledSplitLeavesTheEarlierOrTheNewDeliveryWhole) {
    const struct {
        const char* kill;
        bool earlier; // an earlier delivery of the day is there
        bool newOne;  // what the folder holds once the leftovers are sorted out
    } cases[] = {
        {"split.copy:1", true, false}, {"split.copy:11", true, false}, {"split.aside:1", true, false},
        {"split.swap:1", true, true},  {"split.cleared:1", true, true}, {"split.copy:5", false, false},
        {"split.swap:1", false, true},
    };
    // Each case kills the child at a named point of copy, after reselect, with or without an
    // earlier delivery of the day.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kill) + (c.earlier ? " after an earlier split" : " first split"));
        Split s;
        if (c.earlier) {
            ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
        }
        reselect(s);
        const Crash::Child child = Crash::run(QStringLiteral("SplitKilled.DISABLED_Child"), s.env.root(),
                                              QString::fromLatin1(c.kill));
        // The child must really have been killed, and its output must show no gtest "Failure".
        ASSERT_TRUE(child.killed) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains(QStringLiteral("Failure"))) << child.output.toStdString();

        // What the next start does for every day (and the next split for its own folder).
        DeliverySplit::recoverAll(s.root, QDate(2015, 4, 2), DeliverySplit::runsGone(s.db()));
        // Without an earlier delivery, the dated folders made on the way may stay, empty.
        const QStringList none = {"03月份", day};
        // Kills before the swap leave the earlier delivery, or only empty dated folders; kills at
        // or after the swap leave the new one.
        EXPECT_EQ(Split::tree(s.root), c.newOne ? withFolders(reselected) : c.earlier ? withFolders(delivered) : none);
        if (c.newOne)
            s.expectCopiesOfTheWorkingFiles(s.root);
        // And the next split goes through.
        EXPECT_TRUE(DeliverySplit::copy(s.plan()).ok());
        EXPECT_EQ(Split::tree(s.root), withFolders(reselected));
    }
}

TEST(Split, ADatedFolderLeadingOutsideTheRootIsNotWrittenThrough) {
    Split s;
    const QString outside = QDir(s.env.root()).filePath(QStringLiteral("外面"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(s.root));
    // The month folder under the root is a link to a folder outside the root.
    ASSERT_TRUE(QFile::link(outside, QDir(s.root).filePath(QStringLiteral("03月份"))));
    s.prompter.clear();
    s.run(&MainWindow::splitForDelivery);
    // No copy is written through the link: all five delivered photos fail, folder creation is
    // reported, the outside folder stays empty and the order is not marked.
    EXPECT_EQ(s.prompter.texts(),
              QStringList{QStringLiteral("有 5 张照片未能复制：p00.jpg、p01.jpg、p02.jpg、p03.jpg、p05.jpg\n无法创建文件夹：") +
                          QDir::toNativeSeparators(QDir(s.root).filePath(customer)) +
                          QStringLiteral("\n请检查后重新操作！")});
    EXPECT_EQ(Split::tree(outside), QStringList());
    EXPECT_EQ(s.done(), 0);
}

TEST(Split, ListsForTheLabNameEveryPickedPhotoWithWhatItCarries) {
    Split s;
    DbOP& db = s.db();
    db.ExecSql(QStringLiteral("update customerinfo set orderid = 'A-001' where cusinfoID = ?"), {s.id});
    // Product 5 is added under category 1, and retouch items 3 and 4 are added to changepicset.
    db.ExecSql(QStringLiteral("insert into cpmc (chanpinID, lbID, cpname) values (5, 1, '水晶相册')"));
    db.ExecSql(QStringLiteral("insert into changepicset (changeID, changepicset) values (3, '瘦脸'), (4, '磨皮')"));
    // p01 carries a product and two retouch items under its new name; p03's name holds a comma and a
    // quote, p05's starts like a formula.
    db.ExecSql(QStringLiteral("update picsave set littlename = '(水晶相册)(瘦脸)p01.jpg', setpicname = '[5]', "
                              "setxiupian = '[3][4]' where yname = 'p01.jpg'"));
    db.ExecSql(QStringLiteral("update picsave set yname = 'a,\"b\".jpg' where littlename = 'p03.jpg'"));
    db.ExecSql(QStringLiteral("update picsave set yname = '=1+2.jpg' where littlename = 'p05.jpg'"));
    Photos::write(QDir(s.copy).filePath(QStringLiteral("(水晶相册)(瘦脸)p01.jpg")), QByteArray("photo p01"));
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());

    const QDir c(QDir(s.root).filePath(customer));
    // The names list holds each delivered photo's original name, CRLF-terminated, with no header
    // and no quoting.
    EXPECT_EQ(Photos::read(c.filePath(LabLists::namesFileName())),
              QByteArray("p00.jpg\r\np01.jpg\r\np02.jpg\r\na,\"b\".jpg\r\n=1+2.jpg\r\n"));
    const QByteArray sheet = Photos::read(c.filePath(LabLists::sheetFileName()));
    // A byte-order mark first, so a spreadsheet takes the file as UTF-8.
    EXPECT_TRUE(sheet.startsWith("\xEF\xBB\xBF"));
    // After the header there is one row per photo. A field holding a comma or quote is quoted with
    // doubled quotes, one starting with "=" gets a leading apostrophe, and multiple values are
    // joined with "、".
    EXPECT_EQ(QString::fromUtf8(sheet.mid(3)),
              QStringLiteral("选片单号,客户姓名,原文件名,交付文件名,放大类型,产品,修片项目\r\n"
                             "A-001,张三,p00.jpg,p00.jpg,相册,,\r\n"
                             "A-001,张三,p01.jpg,(水晶相册)(瘦脸)p01.jpg,相册、放大,水晶相册,瘦脸、磨皮\r\n"
                             "A-001,张三,p02.jpg,p02.jpg,放大,,\r\n"
                             "A-001,张三,\"a,\"\"b\"\".jpg\",p03.jpg,,,\r\n"
                             "A-001,张三,'=1+2.jpg,p05.jpg,水晶,,\r\n"));
}

TEST(Split, ARepeatSplitMakesEverythingAnewFromTheSelectionNow) {
    Split s;
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    const QDir folder(QDir(s.root).filePath(customer));
    // The report of the first selection (p03 picked) as the report window saved it, a PDF of it,
    // and a file put there by hand.
    const QByteArray firstReport = Photos::read(folder.filePath(QStringLiteral("选片报告.txt")));
    ASSERT_FALSE(firstReport.isEmpty());
    ASSERT_TRUE(Photos::write(folder.filePath(QStringLiteral("选片报告.pdf")), QByteArray("old pdf")));
    ASSERT_TRUE(Photos::write(folder.filePath(QStringLiteral("旧文件.txt")), QByteArray("old")));
    reselect(s);
    // A "no" answer keeps the opener quiet.
    s.prompter.answers = {false};
    s.run(&MainWindow::splitForDelivery);
    // The hand-made file is gone and the PDF kept. The report is rewritten from the current plan,
    // differs from the first one, and the PDF is regenerated because it now starts with "%PDF".
    EXPECT_EQ(Split::tree(s.root), withFolders(reselected + QStringList{"选片报告.pdf"}));
    const DeliveryPlan now = s.plan();
    EXPECT_EQ(Photos::read(folder.filePath(QStringLiteral("选片报告.txt"))), ReportBuilder::fileBytes(now.reportLines));
    EXPECT_NE(Photos::read(folder.filePath(QStringLiteral("选片报告.txt"))), firstReport);
    EXPECT_TRUE(Photos::read(folder.filePath(QStringLiteral("选片报告.pdf"))).startsWith("%PDF"));
}

TEST(Split, AFolderOfTheSameNameThatIsNotTheOrdersIsNeverReplaced) {
    const struct {
        const char* why;
        QByteArray mark; // empty: no mark (made by hand or by an earlier version)
    } cases[] = {
        {"another order of the same customer name", OwnedFolder::markBytes({QStringLiteral("999"), QStringLiteral("A1024")})},
        {"a folder without a mark", QByteArray()},
    };
    // The folder at the customer path carries either another order's mark or no mark at all.
    // Neither case is ever replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Split s;
        const QDir theirs(QDir(s.root).filePath(customer));
        ASSERT_TRUE(QDir().mkpath(theirs.filePath(QStringLiteral("已选照片"))));
        ASSERT_TRUE(Photos::write(theirs.filePath(QStringLiteral("已选照片/他们的.jpg")), QByteArray("theirs")));
        if (!c.mark.isEmpty()) {
            ASSERT_TRUE(Photos::write(theirs.filePath(OwnedFolder::markName()), c.mark));
        }
        const QStringList before = Split::tree(theirs.path());
        const QString mine = customer + QStringLiteral("_1");
        // Both splits go to the customer name with "_1" appended. The other folder stays byte for
        // byte unchanged, and the new folder's mark names this order with number "1".
        for (int split = 0; split < 2; ++split) {
            s.prompter.clear();
            s.prompter.answers = {true};
            s.run(&MainWindow::splitForDelivery);
            // Written beside it, under the name and the order number, and said so.
            ASSERT_EQ(s.prompter.shown.size(), 1u);
            EXPECT_EQ(s.prompter.shown[0].text,
                      QStringLiteral("文件夹“%1”属于另一个订单，本订单的照片已放在“%2”。\n是否打开分片目录？")
                          .arg(QDir::toNativeSeparators(theirs.path()),
                               QDir::toNativeSeparators(QDir(s.root).filePath(mine))));
            EXPECT_EQ(s.opened, QDir::toNativeSeparators(QDir(s.root).filePath(mine)));
            EXPECT_EQ(Split::tree(theirs.path()), before);
            const std::optional<OwnedFolder::Owner> owner = OwnedFolder::ownerOf(QDir(s.root).filePath(mine));
            ASSERT_TRUE(owner.has_value());
            EXPECT_EQ(owner->orderId, s.id);
            EXPECT_EQ(owner->number, QStringLiteral("1"));
            EXPECT_EQ(s.done(), 1);
        }
        // The report window saves into the order's own folder too.
        ReportWindow report(s.w.get());
        // BuildReport saves into the "_1" folder as well, and the other folder is still untouched.
        report.BuildReport(s.db(), s.id, {});
        EXPECT_EQ(report.savedPath(), QDir(QDir(s.root).filePath(mine)).filePath(QStringLiteral("选片报告.txt")));
        EXPECT_EQ(Split::tree(theirs.path()), before);
    }
}

TEST(Split, AFinishedDeliveryMarksItsOrderDoneAtTheNextStart) {
    Split s;
    // The copy went through but the order's mark was not written (a failed write or a kill).
    ASSERT_TRUE(DeliverySplit::copy(s.plan()).ok());
    ASSERT_EQ(s.done(), 0);
    // markDelivered finds the finished delivery under the root and marks its order done, returning
    // the count marked. A second call returns 0 because the order is already done.
    EXPECT_EQ(DeliverySplit::markDelivered(s.db(), s.root, QDate(2015, 3, 20)), 1);
    EXPECT_EQ(s.done(), 1);
    EXPECT_EQ(DeliverySplit::markDelivered(s.db(), s.root, QDate(2015, 3, 20)), 0);
}
