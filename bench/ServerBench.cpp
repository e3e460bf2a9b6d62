// A big studio's database: 100,000 orders and 2,000,000 photo records, on the embedded SQLite file
// and on a PostgreSQL server. Times, through the program's own windows on the offscreen platform:
//  - the records window's first screen (button to painted list);
//  - a search by customer name in it (a common surname, a rare full name; among the open and
//    among the completed orders);
//  - opening a 1,000-photo order from it (double-click to the painted workspace: both lists);
//  - filing one photo under a category.
// Usage: server_bench [sqlite] [server]   (none: both; the server needs XP_TEST_SERVER=host:port,
// user postgres without a password, as scripts/test-server.sh starts it)
// XP_BENCH_REPETITIONS: runs per figure (default 9; median and max reported).
// XP_BENCH_NO_INDEXES=1: without the indexes the records list needs, to show what they bring.

#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "orders/OpenOrder.h"
#include "ui/common/Prompter.h"
#include "data/Schema.h"
#include "platform/Screen.h"
#include "orders/RecordsModel.h"
#include "ui/records/RecordsWindow.h"
#include "ui/workspace/PhotoListView.h"
#include "orders/PhotoRecords.h"
#include "ui/workspace/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "ui/common/DesktopScreen.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kOrders = 100000;
constexpr int kPhotos = 2000000;
constexpr int kBigOrderPhotos = 1000;
constexpr int kOpenOrders = 2000;              // the newest orders are not completed yet
constexpr int kBigOrder = kOrders - 999;       // among the open ones, a few pages down the list
constexpr int kRareCompleted = 4321;           // the one completed order with a rare name
const QString kBigOrderName = QStringLiteral("欧阳晓晓");
const QString kRareName = QStringLiteral("欧阳小雪");
const QSize kScreen(1920, 1080);

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "server_bench: %s\n", what.c_str());
    std::exit(1);
}

std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

struct Figure {
    std::vector<double> ms;
    double median() const {
        if (ms.empty())
            return 0;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

class QuietPrompter : public Prompter {
  public:
    int shown = 0;
    void message(QWidget*, const QString& text, const QString&) override {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool question(QWidget*, const QString& text, const QString&) override {
        ++shown;
        std::fprintf(stderr, "question (answered 取消): %s\n", qPrintable(text));
        return false;
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// One statement on the server's maintenance database (creating and dropping the bench's own).
bool admin(const QString& host, int port, const QString& statement) {
    const QString connection = QStringLiteral("xp-bench-admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(statement);
            if (!ok)
                std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// A temporary program and working folder and a fresh database: a file in it, or a database of
// its own on the server, dropped at the end.
class BenchEnv {
  public:
    explicit BenchEnv(bool server) : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("xp-server-XXXXXX"))) {
        if (!dir_.isValid())
            fail("no temporary folder");
        QDir(dir_.path()).mkpath(QStringLiteral("prog"));
        QDir(dir_.path()).mkpath(QStringLiteral("work"));
        Folders::setProgramFolder(path(QStringLiteral("prog")));
        Folders::setWorkingFolder(path(QStringLiteral("work")));
        Folders::setDataSourceFile(path(QStringLiteral("config/datasources.ini")));
        Screen::setSize(kScreen);
        DataSource::registerDefault();
        if (server) {
            const QString where = qEnvironmentVariable("XP_TEST_SERVER");
            const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
            if (colon <= 0)
                fail("XP_TEST_SERVER=host:port is not set (scripts/test-server.sh sets it)");
            host_ = where.left(colon);
            port_ = where.mid(colon + 1).toInt();
            name_ = QStringLiteral("xp_bench_%1").arg(QCoreApplication::applicationPid());
            admin(host_, port_, QStringLiteral("drop database if exists %1").arg(name_));
            if (!admin(host_, port_, QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(name_)))
                fail("cannot create the database on the server");
            DataSourceEntry e;
            e.driver = QStringLiteral("QPSQL");
            e.host = host_;
            e.port = port_;
            e.database = name_;
            e.user = QStringLiteral("postgres");
            DataSource::remove(DataSource::Name);
            DataSource::add(DataSource::Name, e);
        }
        db_ = std::make_unique<DbOP>();
        if (!Schema::ensure(*db_))
            fail("cannot create the tables");
    }
    ~BenchEnv() {
        db_.reset();
        if (!name_.isEmpty())
            admin(host_, port_, QStringLiteral("drop database if exists %1 with (force)").arg(name_));
        Folders::setProgramFolder(QString());
        Folders::setWorkingFolder(QString());
        Folders::setDataSourceFile(QString());
        Screen::reset();
    }
    BenchEnv(const BenchEnv&) = delete;
    BenchEnv& operator=(const BenchEnv&) = delete;

    QString path(const QString& sub) const { return QDir(dir_.path()).filePath(sub); }
    DbOP& db() { return *db_; }
    QString databaseFile() const { return DataSource::lookup(DataSource::Name).database; }

  private:
    QTemporaryDir dir_;
    QString host_;
    int port_ = 0;
    QString name_;
    std::unique_ptr<DbOP> db_;
};

// Rows written many to a statement ("values (...), (...), ..."), in transactions of many
// statements: the fill, not the program, so it may use the connection directly.
class BatchInsert {
  public:
    BatchInsert(QSqlDatabase db, const QString& head, int columns, int rowsPerStatement)
        : db_(std::move(db)), head_(head), columns_(columns), rows_(rowsPerStatement), full_(db_) {
        if (!full_.prepare(statement(rows_)))
            fail("prepare: " + full_.lastError().text().toStdString());
        begin();
    }
    void add(const QVariantList& row) {
        pending_ << row;
        if (pending_.size() == qsizetype(rows_) * columns_)
            flush();
    }
    void finish() {
        flush();
        if (!db_.commit())
            fail("commit: " + db_.lastError().text().toStdString());
    }

  private:
    QString statement(int rows) const {
        QString one = QStringLiteral("(") + QStringList(columns_, QStringLiteral("?")).join(',') + QStringLiteral(")");
        return head_ + QStringLiteral(" values ") + QStringList(rows, one).join(',');
    }
    void begin() {
        if (!db_.transaction())
            fail("begin: " + db_.lastError().text().toStdString());
    }
    void flush() {
        if (pending_.isEmpty())
            return;
        const int rows = int(pending_.size() / columns_);
        QSqlQuery part(db_);
        QSqlQuery& q = rows == rows_ ? full_ : part;
        if (rows != rows_ && !q.prepare(statement(rows)))
            fail("prepare: " + q.lastError().text().toStdString());
        for (int i = 0; i < pending_.size(); ++i)
            q.bindValue(i, pending_[i]);
        if (!q.exec())
            fail("insert: " + q.lastError().text().toStdString());
        pending_.clear();
        // A commit now and then keeps the journal small.
        if (++statements_ % 200 == 0) {
            if (!db_.commit())
                fail("commit: " + db_.lastError().text().toStdString());
            begin();
        }
    }

    QSqlDatabase db_;
    QString head_;
    int columns_;
    int rows_;
    QSqlQuery full_;
    QVariantList pending_;
    int statements_ = 0;
};

int photosOf(int order) {
    if (order == kBigOrder)
        return kBigOrderPhotos;
    // 2,000,000 in all: 980 orders of 19 photos, the others 20.
    return order <= 980 ? 19 : 20;
}

bool isOpen(int order) {
    return order > kOrders - kOpenOrders;
}

bool isDesign(int order) {
    return order % 10 == 0;
}

QString orderNumber(int order) {
    return QString::number(200000 + order);
}

// Customer names as a studio's list has them: common surnames far more often than rare ones.
QString customerName(int order, std::mt19937& random) {
    if (order == kBigOrder)
        return kBigOrderName;
    if (order == kRareCompleted)
        return kRareName;
    static const QStringList surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
                                         "马", "朱", "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋"};
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红");
    // The first surnames are the common ones: 王, 李 and 张 about 7% each.
    std::discrete_distribution<int> pick({7, 7, 7, 5, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    std::uniform_int_distribution<int> g(0, int(given.size()) - 1);
    QString name = surnames[pick(random)] + given[g(random)];
    if (random() % 2)
        name += given[g(random)];
    return name;
}

void fill(BenchEnv& env, bool indexes) {
    const auto start = SteadyClock::now();
    DbOP& db = env.db();
    const QStringList categories = {"精修", "放大", "相册", "摆台", "海报"};
    for (const QString& c : categories)
        db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {c});
    const QDir work(Folders::workRoot());
    std::mt19937 random(1);
    {
        BatchInsert orders(db.database(),
                           QStringLiteral("insert into customerinfo (orderid, cusname, cusxingbie, phonenum, info, "
                                          "picrote, createtime, filename, copypicrote, littlepicrote, relittlepicrote, "
                                          "filenum, littlepic, seletpic, issheji, changetime, changeman)"),
                           17, 400);
        for (int i = 1; i <= kOrders; ++i) {
            const QString name = customerName(i, random);
            const QString folder = name + QLatin1Char('_') + orderNumber(i);
            const QString date = QStringLiteral("%1-%2-%3 %4:%5:0")
                                     .arg(2015 + i * 10 / kOrders)
                                     .arg(1 + i % 12)
                                     .arg(1 + i % 28)
                                     .arg(9 + i % 10)
                                     .arg(i % 60);
            orders.add({orderNumber(i), name, i % 3 ? QStringLiteral("女士") : QStringLiteral("先生"),
                        QStringLiteral("13%1").arg(100000000 + (i * 7919) % 900000000), i % 5 ? QString() : "加急",
                        QStringLiteral("/导片/%1").arg(folder), date, folder,
                        work.filePath(QStringLiteral("copypic/") + folder), work.filePath(QStringLiteral("littlepic/") + folder),
                        work.filePath(QStringLiteral("smallpic/") + folder), QString::number(photosOf(i)), 1,
                        isOpen(i) ? 0 : 1, isDesign(i) ? 1 : 0, isOpen(i) ? QString() : date,
                        isOpen(i) ? QString() : QStringLiteral("店员")});
        }
        orders.finish();
    }
    // Only the order that is opened needs its small-copy folder (the lists show icons).
    QDir().mkpath(work.filePath(QStringLiteral("littlepic/") + kBigOrderName + QLatin1Char('_') + orderNumber(kBigOrder)));
    const double ordersS = msSince(start) / 1000;
    {
        BatchInsert photos(db.database(),
                           QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                                          "picindex, picorder, bitmapindex, isselect, isyasuo, picleibie)"),
                           11, 500);
        for (int i = 1; i <= kOrders; ++i) {
            const int n = photosOf(i);
            for (int k = 0; k < n; ++k) {
                const QString file = QStringLiteral("DSC_%1.jpg").arg(k + 1, 4, 10, QLatin1Char('0'));
                // Completed orders: two of three picked, half of those filed.
                const bool picked = isOpen(i) || k % 3 != 0;
                const QString filed = !isOpen(i) && picked && k % 2 == 0
                                          ? QStringLiteral("[%1]").arg(1 + k % int(categories.size()))
                                          : QString();
                photos.add({i, file, file, file, file, k, k, k, picked ? 1 : 0, 1, filed});
            }
        }
        photos.finish();
    }
    const DbRows photoCount = db.query(QStringLiteral("select count(*) as n from picsave"));
    const DbRows orderCount =
        db.query(QStringLiteral("select count(*) as n, max(cusinfoID) as m from customerinfo"));
    if (!photoCount || photoCount.intField(QStringLiteral("n")) != kPhotos || !orderCount ||
        orderCount.intField(QStringLiteral("n")) != kOrders ||
        orderCount.intField(QStringLiteral("m")) != kOrders)
        fail("the fill did not give the rows expected");
    const double photosS = msSince(start) / 1000 - ordersS;
    // Until the schema makes them: what the records list and its searches need.
    const double indexStart = msSince(start);
    if (indexes)
        for (const char* sql : {"create index if not exists customerinfo_kind_state on customerinfo (issheji, seletpic, cusinfoID)"})
            if (!db.ExecSql(QString::fromLatin1(sql)))
                fail("cannot create an index");
    // A server's autovacuum has the statistics in place by the time anyone looks; the embedded
    // file gets none (the program never runs ANALYZE).
    if (db.isServer())
        db.ExecSql(QStringLiteral("vacuum analyze"));
    const double indexS = (msSince(start) - indexStart) / 1000;
    std::printf("   filled in %.1f s: %d orders %.1f s, %d photo records %.1f s, indexes%s %.1f s\n",
                msSince(start) / 1000, kOrders, ordersS, kPhotos, photosS, db.isServer() ? " + vacuum analyze" : "",
                indexS);
    if (!db.isServer())
        std::printf("   database file %.0f MB\n", QFileInfo(env.databaseFile()).size() / 1e6);
    std::fflush(stdout);
}

struct Figures {
    Figure firstScreen, ctrlEnd, openOrder, filing, poolRead, orderWrite;
    Figure searchOpenCommon, searchOpenRare, searchDoneCommon, searchDoneRare;
    int poolCount = 0, filedCount = 0, commonOpenRows = 0, commonDoneRows = 0;
    int rareOpenRows = 0, rareDoneRows = 0, doneRows = 0;
};

// The records window as the main window's button opens it (without its modal loop).
std::unique_ptr<RecordsWindow> openRecords(MainWindow& w) {
    auto dlg = std::make_unique<RecordsWindow>(w, &w);
    dlg->designKind = 0;
    w.ShowWorkspace();
    dlg->loadRecords(&w.mainDb());
    dlg->userName = QStringLiteral("店员");
    dlg->show();
    QCoreApplication::processEvents(); // the paint
    return dlg;
}

template <class F>
double timed(F f) {
    const auto t = SteadyClock::now();
    f();
    return msSince(t);
}

Figures measure(BenchEnv& env, int reps) {
    Figures f;
    MainWindow w;
    w.resize(kScreen);
    w.show();
    QCoreApplication::processEvents();
    // The category list shows the first category, as after a customer chose it.
    w.FillCategoryBox();
    {
        const QSignalBlocker block(w.cbb_fenlei);
        w.cbb_fenlei->setCurrentIndex(1);
    }

    // 1. The records window's first screen.
    for (int i = 0; i < reps; ++i) {
        std::unique_ptr<RecordsWindow> dlg;
        f.firstScreen.ms.push_back(timed([&] { dlg = openRecords(w); }));
    }

    // 1b. Ctrl+End in the list of completed orders (about 88,000): the last order selected, its
    // details shown and the list painted.
    for (int i = 0; i < reps; ++i) {
        std::unique_ptr<RecordsWindow> dlg = openRecords(w);
        dlg->rb1->click();
        QCoreApplication::processEvents();
        // The rows are counted off the window thread while the first page shows.
        while (dlg->records()->counting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        dlg->lvstaff->setFocus();
        dlg->lvstaff->selectRow(0);
        f.doneRows = dlg->records()->rowCount();
        f.ctrlEnd.ms.push_back(timed([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::sendEvent(dlg->lvstaff, &press);
            QCoreApplication::processEvents();
        }));
        if (dlg->lvstaff->currentIndex().row() != f.doneRows - 1 ||
            dlg->edtOd_ID->text() != dlg->records()->text(f.doneRows - 1, RecordsModel::OrderColumn))
            fail("Ctrl+End did not select the last order with its details");
    }

    // 2. Searches by name, typed into the box at once (a paste), list painted.
    const auto search = [&](bool completed, const QString& name, Figure& figure, int& rows) {
        std::unique_ptr<RecordsWindow> dlg = openRecords(w);
        if (completed)
            dlg->rb1->click();
        for (int i = 0; i < reps; ++i) {
            dlg->edt_name->clear();
            QCoreApplication::processEvents();
            figure.ms.push_back(timed([&] {
                dlg->edt_name->setText(name);
                QCoreApplication::processEvents();
            }));
            // The count, off the window thread, is not part of the wait.
            while (dlg->records()->counting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            rows = dlg->records()->rowCount();
        }
    };
    search(false, QStringLiteral("张"), f.searchOpenCommon, f.commonOpenRows);
    search(false, kBigOrderName, f.searchOpenRare, f.rareOpenRows);
    search(true, QStringLiteral("张"), f.searchDoneCommon, f.commonDoneRows);
    search(true, kRareName, f.searchDoneRare, f.rareDoneRows);

    // 3. Opening the 1,000-photo order from a later page of the list.
    const QString big = QString::number(kBigOrder);
    for (int i = 0; i < reps; ++i) {
        std::unique_ptr<RecordsWindow> dlg = openRecords(w);
        while (dlg->records()->counting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const int row = dlg->records()->rowOf(big);
        if (row < 0)
            fail("the big order is not in the list");
        dlg->lvstaff->selectRow(row);
        f.openOrder.ms.push_back(timed([&] {
            dlg->openOrder();
            QCoreApplication::processEvents();
        }));
        if (w.order().id() != big)
            fail("the double-click did not open the order");
    }
    f.poolCount = w.lv1->count();

    // 4. Filing the first photo of the pool, one photo per run.
    const int before = w.lv2->count();
    for (int i = 0; i < reps; ++i) {
        w.lv1->selectRows({0});
        f.filing.ms.push_back(timed([&] {
            w.FilePhotos();
            QCoreApplication::processEvents();
        }));
    }
    f.filedCount = w.lv2->count() - before;

    // Two parts of the opening on a connection of their own: reading the pool's rows, and writing
    // the display positions that moved (none once the order has been opened), as the opening does.
    const QString bigId = QString::number(kBigOrder);
    for (int i = 0; i < reps; ++i) {
        std::vector<PhotoRow> rows;
        f.poolRead.ms.push_back(timed([&] { rows = PhotoRecords::pool(env.db(), bigId, true); }));
        std::vector<PhotoRow> moved;
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k].bitmapindex != static_cast<int>(k)) {
                rows[k].bitmapindex = static_cast<int>(k);
                moved.push_back(rows[k]);
            }
        f.orderWrite.ms.push_back(timed([&] {
            if (!PhotoRecords::tryRecordBitmapIndex(env.db(), moved))
                fail("cannot write the display positions");
        }));
    }
    w.StopCountdown();
    w.close();
    return f;
}

void print(const char* engine, const Figures& f, int reps) {
    std::printf("   %s, median / max of %d runs (ms):\n", engine, reps);
    const auto line = [](const char* what, const Figure& fig, const QString& note = QString()) {
        std::printf("     %-52s %7.1f / %7.1f  %s\n", what, fig.median(), fig.max(), qPrintable(note));
    };
    line("records window, first screen", f.firstScreen);
    line("Ctrl+End among the completed orders", f.ctrlEnd, QStringLiteral("%1 rows").arg(f.doneRows));
    line("search 张 among the open orders", f.searchOpenCommon, QStringLiteral("%1 rows read").arg(f.commonOpenRows));
    line("search a rare full name among the open orders", f.searchOpenRare,
         QStringLiteral("%1 rows").arg(f.rareOpenRows));
    line("search 张 among the completed orders", f.searchDoneCommon,
         QStringLiteral("%1 rows read").arg(f.commonDoneRows));
    line("search a rare full name among the completed orders", f.searchDoneRare,
         QStringLiteral("%1 rows").arg(f.rareDoneRows));
    line("open the 1,000-photo order (double-click)", f.openOrder, QStringLiteral("pool %1").arg(f.poolCount));
    line("  of which: the pool's rows read", f.poolRead);
    line("  of which: display positions that moved written", f.orderWrite);
    line("file one photo", f.filing, QStringLiteral("%1 filed").arg(f.filedCount));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useDesktopScreen();
    QStringList engines = app.arguments().mid(1);
    for (const QString& e : engines)
        if (e != QLatin1String("sqlite") && e != QLatin1String("server")) {
            std::fprintf(stderr, "usage: server_bench [sqlite] [server]\n");
            return 2;
        }
    if (engines.isEmpty())
        engines = {QStringLiteral("sqlite"), QStringLiteral("server")};
    int reps = 9;
    if (const char* env = std::getenv("XP_BENCH_REPETITIONS"))
        reps = std::max(1, std::atoi(env));
    const bool indexes = qEnvironmentVariable("XP_BENCH_NO_INDEXES") != QLatin1String("1");

    std::printf("server_bench: %d cores, Qt %s, load %s; %d orders, %d photo records%s\n", QThread::idealThreadCount(),
                qVersion(), loadAverage().c_str(), kOrders, kPhotos, indexes ? "" : ", WITHOUT the new indexes");
    QuietPrompter prompter;
    Prompter::install(&prompter);
    std::vector<std::pair<QString, Figures>> all;
    for (const QString& engine : engines) {
        const bool server = engine == QLatin1String("server");
        std::printf("\n%s\n", server ? "PostgreSQL server (loopback)" : "SQLite file");
        std::fflush(stdout);
        BenchEnv env(server);
        fill(env, indexes);
        const Figures f = measure(env, reps);
        print(server ? "server" : "SQLite", f, reps);
        all.emplace_back(engine, f);
    }
    Prompter::install(nullptr);

    std::printf("\nsummary, median / max of %d runs in ms (load now %s):\n", reps, loadAverage().c_str());
    std::printf("| action |");
    for (const auto& [engine, f] : all)
        std::printf(" %s |", qPrintable(engine));
    std::printf("\n|---|");
    for (size_t i = 0; i < all.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    const struct {
        const char* what;
        Figure Figures::*figure;
    } rows[] = {
        {"records window, first screen", &Figures::firstScreen},
        {"Ctrl+End, completed orders", &Figures::ctrlEnd},
        {"search 张, open orders", &Figures::searchOpenCommon},
        {"search rare name, open orders", &Figures::searchOpenRare},
        {"search 张, completed orders", &Figures::searchDoneCommon},
        {"search rare name, completed orders", &Figures::searchDoneRare},
        {"open a 1,000-photo order", &Figures::openOrder},
        {"  of which: the pool's rows read", &Figures::poolRead},
        {"  of which: display positions that moved written", &Figures::orderWrite},
        {"file one photo", &Figures::filing},
    };
    for (const auto& r : rows) {
        std::printf("| %s |", r.what);
        for (const auto& [engine, f] : all)
            std::printf(" %.1f / %.1f |", (f.*r.figure).median(), (f.*r.figure).max());
        std::printf("\n");
    }
    if (prompter.shown > 0)
        std::printf("  %d messages were shown (see stderr)\n", prompter.shown);
    return prompter.shown > 0 ? 1 : 0;
}
