// The program's workflows on 24-megapixel photos, timed end to end with the real windows on the
// offscreen platform:
//  - import: copies and small copies of 200 photos on the thread pool, against cp and
//    djpeg | cjpeg run per photo;
//  - the pool filled with 1,000 thumbnails from small copies, and a shuffle of it;
//  - the viewer's step to the next photo, with and without time for the read-ahead.
//  - tablets: an order of 200 shared by TabletServer, opened in headless Chromium, picked from
//    another thread and browsed by ten devices at once.
// Usage: workflow_bench [import] [thumbnails] [viewer] [response] [memory] [tablet]
//        (none: the first four)
// XP_BENCH_REPETITIONS sets the runs per figure (default 3; medians reported).

#include "BenchPhotos.h"
#include "StallMeter.h"
#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "ui/common/CustomerScreen.h"
#include "ui/common/Prompter.h"
#include "data/Schema.h"
#include "platform/Screen.h"
#include "orders/ImportCopier.h"
#include "orders/DisplayCopyWorker.h"
#include "imaging/PhotoImage.h"
#include "ui/viewer/PictureView.h"
#include "ui/viewer/ViewerWindow.h"
#include "ui/workspace/PhotoListView.h"
#include "orders/PhotoModel.h"
#include "ui/workspace/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QComboBox>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "ui/common/DesktopScreen.h"
#include "serve/TabletServer.h"
#include "support/HeadlessBrowser.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <atomic>

// The process's environment, handed to posix_spawnp so that each child started by runProcess sees
// the same variables as this bench.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// The counter's screen: given to Screen::setSize, used to size every main window, and passed to
// DisplayCopyMaker::make as the target of the display copies.
const QSize kScreen(1920, 1080);

// Milliseconds as a double, so steps shorter than a millisecond keep their fractions; every timing
// in this file is taken this way.
double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Takes a copy, so the caller's order is untouched; timeSteps relies on this when it later looks
// up the step of the maximum by index. Empty gives 0. Example: {5, 1, 3, 9} sorts to {1, 3, 5, 9},
// n = 4 is even, result (3 + 5) / 2 = 4.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// 0 on empty, like median, so a summary of a part that gathered nothing still prints a number.
double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// User + system time of every thread of this process, or of its ended child processes.
double cpuSeconds(int who = RUSAGE_SELF) {
    // RUSAGE_SELF sums every thread of the process. RUSAGE_CHILDREN counts only children already
    // waited for, with their own waited-for children, which is why runProcess waits before a
    // reading is taken. RUSAGE_THREAD, used in firstScreen, is the calling thread alone.
    rusage ru{};
    getrusage(who, &ru);
    // Seconds and microseconds are summed apart and then joined: 1 s 600000 µs user plus 0 s
    // 500000 µs system gives 1 + 1.1 = 2.1 s.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Busy and total time of all cores from /proc/stat, to tell this process's share from others'.
struct MachineTicks {
    // Clock ticks summed over all cores since boot; only differences between two readings mean
    // anything.
    double busy = 0, total = 0;
};

// Reads only the aggregate "cpu" line at the top of /proc/stat and its first eight counters (user,
// nice, system, idle, iowait, irq, softirq, steal). If the file cannot be opened or fewer than
// eight numbers parse, both figures stay 0.
MachineTicks machineTicks() {
    MachineTicks t;
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f)
        return t;
    unsigned long long v[8] = {};
    if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) == 8) {
        for (unsigned long long x : v)
            t.total += double(x);
        t.busy = t.total - double(v[3] + v[4]); // less idle and iowait
    }
    std::fclose(f);
    return t;
}

// Cores busy between two readings, whoever used them.
double machineCoresBusy(const MachineTicks& a, const MachineTicks& b) {
    // The busy share of the elapsed ticks times the core count: 300 busy of 1000 ticks on 8 cores
    // gives 0.3 × 8 = 2.4 cores. With no elapsed ticks the result is 0 rather than a division by
    // zero.
    const double total = b.total - a.total;
    return total > 0 ? (b.busy - a.busy) / total * QThread::idealThreadCount() : 0;
}

// Every failed setup or check ends the bench here with status 1, so no summary is ever printed
// from a broken run.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "workflow_bench: %s\n", what.c_str());
    std::exit(1);
}

// The whole file in memory; a file that cannot be opened ends the bench.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read " + path.toStdString());
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncate keeps no tail of an older, longer file; a short write fails just as a failed open
    // does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail("cannot write " + path.toStdString());
}

// 1-based and padded to four digits: index 0 gives DSC_0001.jpg, index 41 gives DSC_0042.jpg, so
// the names sort in number order up to 9999.
QString cameraName(int i) {
    return QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
}

// Runs a program as its own process and waits; milliseconds of wall time, process start included.
double runProcess(const std::vector<std::string>& args, int* exitCode = nullptr) {
    // The pointers point into args, which outlives the child's start; argv must end with a null
    // pointer, pushed below.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = SteadyClock::now();
    pid_t pid = 0;
    // posix_spawn, not system(): no copy of this large process's page tables in the timing.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        fail("cannot start " + args[0]);
    // Blocks until the child ends; only after this does its CPU time appear under RUSAGE_CHILDREN.
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = msSince(start);
    // A child ended by a signal counts as exit code -1. With exitCode given the caller judges the
    // code; without it, anything but 0 ends the bench, naming the last argument, which for
    // runShell is the whole command line.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitCode)
        *exitCode = code;
    else if (code != 0)
        fail("failed: " + args.back());
    return ms;
}

// Goes through /bin/sh so pipes and redirections work; the shell's own start is part of the time.
double runShell(const std::string& line) {
    return runProcess({"/bin/sh", "-c", line});
}

// Both paths go inside single quotes on the shell line; djpeg decodes at 1/8 scale and cjpeg
// writes at quality 90, the per-photo counterpart of the import's small copy.
std::string pipelineLine(const std::string& input, const std::string& output) {
    return "djpeg -scale 1/8 '" + input + "' | cjpeg -quality 90 > '" + output + "'";
}

// command -v exits non-zero when the program is not found; the exit code is handed back instead of
// ending the bench.
bool onPath(const char* program) {
    int code = 0;
    runProcess({"/bin/sh", "-c", std::string("command -v ") + program + " > /dev/null"}, &code);
    return code == 0;
}

// A nested loop delivers timers, queued calls and paints for ms milliseconds, as when the user
// sits idle; the single shot's context is the loop itself.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A dialog on the offscreen platform would wait for a click that never comes: messages go to
// stderr and questions answer "取消".
class QuietPrompter : public Prompter {
  public:
    // Counts both messages and questions; main reports the total at the end so they are not missed
    // on stderr.
    int shown = 0;
    void message(QWidget*, const QString& text, const QString&) override {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool question(QWidget*, const QString& text, const QString&) override {
        ++shown;
        std::fprintf(stderr, "question (answered 取消): %s\n", qPrintable(text));
        // false is the cancel answer, so any code path asking for confirmation takes its cancel
        // branch.
        return false;
    }
    // An empty path stands for no choice, for the three choosers alike.
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// A fresh program folder, working folder, data source file and database, removed at the end, so
// the user's own configuration is never touched.
class BenchEnv {
  public:
    // QTemporaryDir replaces XXXXXX with a unique name and removes the folder with itself. The
    // folder settings come first, then the data source is registered and the database opened and
    // given its schema; a failure at any step ends the bench.
    BenchEnv() : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("xp-workflow-XXXXXX"))) {
        if (!dir_.isValid())
            fail("no temporary folder");
        QDir(dir_.path()).mkpath(QStringLiteral("prog"));
        QDir(dir_.path()).mkpath(QStringLiteral("work"));
        Folders::setProgramFolder(path(QStringLiteral("prog")));
        Folders::setWorkingFolder(path(QStringLiteral("work")));
        Folders::setDataSourceFile(path(QStringLiteral("config/datasources.ini")));
        Screen::setSize(kScreen);
        DataSource::registerDefault();
        db_ = std::make_unique<DbOP>();
        if (!Schema::ensure(*db_))
            fail("cannot create the database");
    }
    // The database is closed before the folder settings are cleared; dir_ is declared before db_,
    // so it is destroyed last and the folder goes only after the database is gone.
    ~BenchEnv() {
        db_.reset();
        Folders::setProgramFolder(QString());
        Folders::setWorkingFolder(QString());
        Folders::setDataSourceFile(QString());
        Screen::reset();
    }
    BenchEnv(const BenchEnv&) = delete;
    BenchEnv& operator=(const BenchEnv&) = delete;

    QString path(const QString& sub) const { return QDir(dir_.path()).filePath(sub); }
    DbOP& db() { return *db_; }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<DbOP> db_;
};

// An order as an import leaves it: its three folders and a picked record per photo whose display
// copy is made.
struct Order {
    // id is the customerinfo record id as text; little, copy and display are the order's
    // littlepic, copypic and smallpic folders.
    QString id, little, copy, display;
};

// Makes the three folders under the working root, one customerinfo row with littlepic 1, and one
// picsave row per name with picindex and picorder equal to its position, isselect and isyasuo 1,
// and factor in suofang and suofang1. The picsave inserts share one transaction, so 1,000 photos
// make a single commit.
Order addOrder(DbOP& db, const QString& customer, const QStringList& names, const QString& factor) {
    const QDir work(Folders::workRoot());
    Order o;
    o.little = work.filePath(QStringLiteral("littlepic/") + customer);
    o.copy = work.filePath(QStringLiteral("copypic/") + customer);
    o.display = work.filePath(QStringLiteral("smallpic/") + customer);
    for (const QString& f : {o.little, o.copy, o.display})
        QDir().mkpath(f);
    db.ExecSql(
        QStringLiteral("insert into customerinfo (orderid, cusname, filename, littlepicrote, copypicrote, "
                       "relittlepicrote, filenum, littlepic) values (?, ?, ?, ?, ?, ?, ?, 1)"),
        {customer, customer, customer, o.little, o.copy, o.display, QString::number(names.size())});
    // Read right after the customerinfo insert, before any picsave row is added, so the id is that
    // order's.
    o.id = QString::number(db.lastInsertId());
    db.transaction();
    for (int i = 0; i < names.size(); ++i)
        db.ExecSql(QStringLiteral(
                       "insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, picindex, "
                       "picorder, isselect, isyasuo, suofang, suofang1) values (?, ?, ?, ?, ?, ?, ?, 1, 1, "
                       "?, ?)"),
                   {o.id, names[i], names[i], names[i], names[i], i, i, factor, factor});
    db.commit();
    return o;
}

// The first n camera names, DSC_0001.jpg onward, the same names every part of the bench uses.
QStringList cameraNames(int n) {
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << cameraName(i);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Import

struct ImportFigures {
    // S fields are seconds, Ms fields milliseconds. The first three describe ImportCopier::run;
    // the process fields describe cp plus the djpeg | cjpeg pipeline run per photo; netSumS is the
    // process sum less the start cost of all photos.
    double wallS = 0, cpuS = 0, machineCores = 0, processCpuS = 0, processMachineCores = 0, processSumS = 0,
           cpSumS = 0, pipelineSumS = 0, startMs = 0, startCpMs = 0, startPipelineMs = 0, netSumS = 0;
    int files = 0;
};

// Each run times ImportCopier::run with this process's CPU time and the machine's busy cores, then
// runs cp and the pipeline once per photo, one after another, timed with the children's CPU time.
// Afterwards the start cost of those processes is measured on a tiny JPEG and taken off their sum.
// Everything lives under base, removed at the end.
ImportFigures benchImport(const BenchEnv& env, const BenchPhotos::Set& photos, int reps) {
    constexpr int kFiles = 200;
    const fs::path base = env.path(QStringLiteral("import")).toStdString();
    const fs::path source = base / "source", importCopy = base / "import-copy",
                   importLittle = base / "import-little", cpCopy = base / "cp-copy",
                   cpLittle = base / "pipeline-little";
    fs::create_directories(source);
    QStringList files;
    std::uintmax_t bytes = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = cameraName(i);
        const fs::path to = source / name.toStdString();
        // The generated photos are reused in turn: with 8 of them, i = 9 takes photos.paths[1], so
        // 200 files come from however many photos prepare() gave.
        fs::copy_file(photos.paths[size_t(i) % photos.paths.size()], to,
                      fs::copy_options::overwrite_existing);
        bytes += fs::file_size(to);
        files << name;
    }
    // Read once more so every run starts with the sources in the page cache.
    for (const QString& f : files)
        readBytes(QString::fromStdString((source / f.toStdString()).string()));

    std::printf(
        "\n1. import of %d photos: copies of the %zu generated photos under %d names, %.0f MB, in the page "
        "cache;\n   dirty pages written back (sync) and destination folders emptied before every run\n",
        kFiles, photos.paths.size(), kFiles, double(bytes) / 1e6);
    std::fflush(stdout);

    // One job for every run: the source folder, the file names and the two destination folders of
    // the import.
    const ImportCopier::Job job{QString::fromStdString(source.string()), files,
                                QString::fromStdString(importCopy.string()),
                                QString::fromStdString(importLittle.string())};
    auto emptyFolder = [](const fs::path& folder) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    };
    std::vector<double> wall, cpu, machine, sums, cpSums, pipelineSums, processCpu, processMachine;
    for (int r = 0; r < reps; ++r) {
        emptyFolder(importCopy);
        emptyFolder(importLittle);
        // Writes back the dirty pages left by the previous run's files, so that write-back does
        // not fall into this timing.
        sync();
        const double cpu0 = cpuSeconds();
        const MachineTicks ticks0 = machineTicks();
        const auto t0 = SteadyClock::now();
        const ImportCopier::Outcome o = ImportCopier::run(job);
        wall.push_back(msSince(t0) / 1000);
        cpu.push_back(cpuSeconds() - cpu0);
        machine.push_back(machineCoresBusy(ticks0, machineTicks()));
        // All 200 copied, none unreadable and no copy failure, or the bench ends: figures never
        // come from a partial import.
        if (o.copied.size() != kFiles || !o.unreadable.isEmpty() || o.copyFailed)
            fail("the import did not copy every photo with its small copy");

        emptyFolder(cpCopy);
        emptyFolder(cpLittle);
        sync();
        double cpMs = 0, pipelineMs = 0;
        // The child CPU time counts cp, the shells and, since each shell waits for its pipeline,
        // djpeg and cjpeg too; runProcess waits for every child, so the difference covers exactly
        // this run's processes.
        const double childCpu0 = cpuSeconds(RUSAGE_CHILDREN);
        const MachineTicks processTicks0 = machineTicks();
        for (const QString& f : files) {
            const std::string name = f.toStdString();
            cpMs += runProcess({"cp", (source / name).string(), (cpCopy / name).string()});
            pipelineMs += runShell(pipelineLine((source / name).string(), (cpLittle / name).string()));
        }
        processCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - childCpu0);
        processMachine.push_back(machineCoresBusy(processTicks0, machineTicks()));
        cpSums.push_back(cpMs / 1000);
        pipelineSums.push_back(pipelineMs / 1000);
        sums.push_back((cpMs + pipelineMs) / 1000);
        std::printf("   run %d: import %.2f s wall, %.2f s CPU (%.2f cores; whole machine %.2f); "
                    "cp %.2f s + pipeline %.2f s = %.2f s wall, %.2f s CPU (whole machine %.2f)\n",
                    r + 1, wall.back(), cpu.back(), cpu.back() / wall.back(), machine.back(), cpSums.back(),
                    pipelineSums.back(), sums.back(), processCpu.back(), processMachine.back());
        std::fflush(stdout);
    }

    // What starting the processes costs: the same commands on an 8×8 JPEG.
    std::vector<double> startCp, startPipeline;
    // 31 runs, an odd count, so the median is one measured value; each run writes over the same
    // tiny.jpg targets.
    for (int i = 0; i < 31; ++i) {
        startCp.push_back(runProcess({"cp", photos.tiny, (cpCopy / "tiny.jpg").string()}));
        startPipeline.push_back(runShell(pipelineLine(photos.tiny, (cpLittle / "tiny.jpg").string())));
    }

    // tiny.jpg, left by the start-cost runs in the pipeline folder, is skipped; the average below
    // is bytes / 200 / 1000, in kB.
    auto folderBytes = [](const fs::path& folder) {
        std::uintmax_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "tiny.jpg")
                n += e.file_size();
        return n;
    };
    const double oursSmall = double(folderBytes(importLittle)) / kFiles / 1e3;
    const double theirsSmall = double(folderBytes(cpLittle)) / kFiles / 1e3;

    ImportFigures f;
    f.files = kFiles;
    f.wallS = median(wall);
    f.cpuS = median(cpu);
    f.machineCores = median(machine);
    f.processCpuS = median(processCpu);
    f.processMachineCores = median(processMachine);
    f.processSumS = median(sums);
    f.cpSumS = median(cpSums);
    f.pipelineSumS = median(pipelineSums);
    f.startCpMs = median(startCp);
    f.startPipelineMs = median(startPipeline);
    f.startMs = f.startCpMs + f.startPipelineMs;
    // Start cost per photo is cp plus pipeline: 2.0 ms + 5.0 ms = 7.0 ms, times 200 photos / 1000
    // = 1.4 s, taken off a sum of 10.0 s leaves netSumS 8.6 s.
    f.netSumS = f.processSumS - kFiles * f.startMs / 1000;
    std::printf("   medians of %d runs:\n", reps);
    std::printf(
        "   ImportCopier::run (copy + small copy, %d image-work threads): %.2f s wall (%.1f ms per photo)\n",
        std::max(1, QThread::idealThreadCount()) + 1, f.wallS, f.wallS * 1000 / kFiles);
    std::printf(
        "     CPU time %.2f s = %.2f cores busy of %d (%.0f %%); whole machine meanwhile %.2f cores busy\n",
        f.cpuS, f.cpuS / f.wallS, QThread::idealThreadCount(),
        100 * f.cpuS / f.wallS / QThread::idealThreadCount(), f.machineCores);
    std::printf("   cp FILE DEST + djpeg -scale 1/8 FILE | cjpeg -quality 90 > OUT, one after another:\n");
    std::printf("     sum %.2f s (cp %.2f s + pipeline %.2f s); CPU time of the processes %.2f s; whole "
                "machine meanwhile %.2f cores busy\n",
                f.processSumS, f.cpSumS, f.pipelineSumS, f.processCpuS, f.processMachineCores);
    std::printf("     process start (same commands on an 8x8 JPEG): cp %.1f ms + pipeline %.1f ms = "
                "%.1f ms per photo, %.2f s for %d\n",
                f.startCpMs, f.startPipelineMs, f.startMs, kFiles * f.startMs / 1000, kFiles);
    std::printf("     sum less process start %.2f s\n", f.netSumS);
    // Ratios below 1 mean the import took less time than the per-photo processes; the last
    // compares CPU time, not wall time.
    std::printf("   import / sum = %.2f; import / sum less process start = %.2f; CPU time import / processes "
                "= %.2f\n",
                f.wallS / f.processSumS, f.wallS / f.netSumS, f.cpuS / f.processCpuS);
    std::printf("   small copies: ours %.1f kB, cjpeg's %.1f kB on average\n", oursSmall, theirsSmall);
    std::fflush(stdout);
    // Removed so later parts neither find these files nor pay for their space.
    fs::remove_all(base);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Thumbnails

// The record id of the open order's photo named name; the viewer is opened on a photo by its id.
qlonglong photoIdOf(const MainWindow& w, const QString& name) {
    // A linear search of the pool's rows; 0 when no row has the name, and the caller passes that
    // on as the viewer's startId.
    for (int r = 0; r < w.photos->rowCount(); ++r)
        if (w.photos->at(r).name == name)
            return w.photos->at(r).id;
    return 0;
}

// Opens the order on the main window's database, shows the workspace and fills the pool as icons;
// the thumbnail part then switches the pool to thumbnails.
void openSelection(MainWindow& w, const Order& o) {
    w.order().open(w.mainDb(), o.id);
    w.ShowWorkspace();
    w.StartCountdown();
    w.workspace().openOrder();
    w.FillLeftIcons(true);
}

// Runs the window's event loop until n of the pool's items have their thumbnail, as the program
// shows them; false on a timeout.
bool runUntilThumbnailsShown(MainWindow& w, int n) {
    QEventLoop loop;
    // Each thumbnail made reaches the views as a change of its picture.
    const QMetaObject::Connection c =
        QObject::connect(w.lv1->model(), &QAbstractItemModel::dataChanged, &loop, [&] {
            if (w.photos->thumbnailsMade() >= n)
                loop.quit();
        });
    // A two-minute limit: the single shot quits the loop even if dataChanged stops coming.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // When all thumbnails were made before the loop starts no further dataChanged would quit it,
    // so exec is skipped.
    if (w.photos->thumbnailsMade() < n)
        loop.exec();
    QObject::disconnect(c);
    QCoreApplication::processEvents(); // the paint
    return w.photos->thumbnailsMade() >= n;
}

// small is the small copy's size, set by the caller; the filled and shown times come from
// waitForThumbnails blocking, the loop times from runUntilThumbnailsShown.
struct ThumbFigures {
    QSize small;
    double filledMs = 0, shownMs = 0, loopFilledMs = 0, loopShownMs = 0;
};

struct ShuffleFigures {
    double shuffleMs = 0, paintedMs = 0;
};

// Every row must hold a 120×120 thumbnail whose centre pixel (60, 60) is not #2b2b2b; a centre of
// that colour is taken as a tile with no picture, and the bench ends.
void checkTiles(MainWindow& w, int n) {
    if (w.lv1->count() != n || w.photos->rowCount() != n)
        fail("the pool does not hold every photo");
    for (int k = 0; k < n; ++k) {
        const QImage tile = w.photos->thumbnail(k).toImage();
        if (tile.size() != QSize(120, 120) || tile.pixelColor(60, 60) == QColor(0x2b, 0x2b, 0x2b))
            fail("thumbnail " + std::to_string(k) + " is not shown");
    }
}

ThumbFigures timeFill(MainWindow& w, int n, int reps) {
    std::vector<double> filled, shown, loopFilled, loopShown;
    for (int r = 0; r < reps; ++r) {
        // From the icon view of a freshly opened order, as when the selection switches to
        // thumbnails: no thumbnail made yet.
        w.ClearLists();
        w.FillLeftIcons(true);
        QCoreApplication::processEvents();
        auto t0 = SteadyClock::now();
        w.FillLeftThumbs();
        filled.push_back(msSince(t0));
        // The thread waits here without handling events; shownMs counts from the same t0, so it
        // includes the FillLeftThumbs call.
        w.photos->waitForThumbnails();
        shown.push_back(msSince(t0));
        checkTiles(w, n);

        // The same fill again, but this time the event loop runs until the views report every
        // thumbnail, as when the user just watches.
        w.ClearLists();
        w.FillLeftIcons(true);
        QCoreApplication::processEvents();
        t0 = SteadyClock::now();
        w.FillLeftThumbs();
        loopFilled.push_back(msSince(t0));
        if (!runUntilThumbnailsShown(w, n))
            fail("thumbnails did not arrive");
        loopShown.push_back(msSince(t0));
        checkTiles(w, n);
        std::printf(
            "   run %d: FillLeftThumbs %.0f ms, + waitForThumbnails %.0f ms; with the event loop running "
            "%.0f ms, all shown %.0f ms\n",
            r + 1, filled.back(), shown.back(), loopFilled.back(), loopShown.back());
        std::fflush(stdout);
    }
    // small is left empty here; benchThumbnails fills it in with the size of the copy used.
    return {QSize(), median(filled), median(shown), median(loopFilled), median(loopShown)};
}

ShuffleFigures timeShuffle(MainWindow& w, int n, int reps) {
    // A multiset, since the order of the pixmaps changes but their set must not: equal cache keys
    // mean the same pixmap data was kept, not decoded again.
    auto keys = [&] {
        std::multiset<qint64> k;
        for (int i = 0; i < w.photos->rowCount(); ++i)
            k.insert(w.photos->thumbnail(i).cacheKey());
        return k;
    };
    auto captions = [&] {
        QStringList c;
        for (int i = 0; i < w.lv1->count(); ++i)
            c << w.lv1->textAt(i);
        return c;
    };
    std::vector<double> shuffled, painted;
    for (int r = 0; r < reps; ++r) {
        const std::multiset<qint64> before = keys();
        const QStringList order = captions();
        const auto t0 = SteadyClock::now();
        // shuffled is the call alone; painted adds one processEvents for the repaint.
        w.ShufflePhotos();
        shuffled.push_back(msSince(t0));
        QCoreApplication::processEvents();
        painted.push_back(msSince(t0));
        // The same pixmaps, only relabelled: nothing was decoded again.
        if (keys() != before || w.photos->rowCount() != n || captions() == order)
            fail("the shuffle did not just reorder the thumbnails");
        std::printf("   shuffle run %d: ShufflePhotos %.0f ms, painted %.0f ms; same %d pixmaps\n", r + 1,
                    shuffled.back(), painted.back(), n);
    }
    return {median(shuffled), median(painted)};
}

// Two passes over the same order of 1,000 photos, first with a small copy of the 4000×2664 scaling
// and then with the full photo's, each copy written under every name; the shuffle is timed once
// after both.
std::vector<ThumbFigures> benchThumbnails(BenchEnv& env, const BenchPhotos::Set& photos, int reps,
                                          ShuffleFigures& shuffle) {
    constexpr int kPhotos = 1000;
    SmallCopyMaker maker;
    const QByteArray photo = readBytes(QString::fromStdString(photos.paths[0]));
    // What the import makes of a 24-megapixel photo: decoded at 1/8, 750×500.
    QByteArray smallFull;
    // The full 24-megapixel photo's small copy, kept with its result for the size printed later.
    const SmallCopyResult full = maker.make(photo, smallFull);
    // 500×333: the same photo scaled to 4000×2664 first, which the maker also decodes at 1/8.
    cv::Mat pixels = BenchPhotos::decodeFile(photos.paths[0]), scaled;
    cv::resize(pixels, scaled, cv::Size(4000, 2664), 0, 0, cv::INTER_AREA);
    const std::vector<unsigned char> scaledJpeg = BenchPhotos::encode(scaled, 92);
    QByteArray smallScaled;
    const SmallCopyResult part =
        maker.make(QByteArray(reinterpret_cast<const char*>(scaledJpeg.data()), qsizetype(scaledJpeg.size())),
                   smallScaled);
    // Both small copies must be made, since each pass writes one of them under every name.
    if (!full.ok || !part.ok)
        fail("cannot make the small copies");

    const QStringList names = cameraNames(kPhotos);
    const Order o = addOrder(env.db(), QStringLiteral("张三"), names, QStringLiteral("1"));
    MainWindow w;
    w.resize(kScreen);
    w.show();
    openSelection(w, o);
    // Lets the window show and lay out before any timing starts.
    QCoreApplication::processEvents();

    std::printf(
        "\n2. the pool filled with %d thumbnails (120x120 tiles) from small copies, main window %dx%d\n",
        kPhotos, kScreen.width(), kScreen.height());
    std::vector<ThumbFigures> figures;
    // Each pass writes the same bytes under all 1,000 names in littlepic, so every thumbnail
    // decodes one identical small copy; the smaller copy comes first.
    for (const auto& [bytes, result] : {std::pair{smallScaled, part}, std::pair{smallFull, full}}) {
        for (const QString& name : names)
            writeBytes(QDir(o.little).filePath(name), bytes);
        std::printf("   one %dx%d small copy (%.1f kB) under %d names\n", result.size.width(),
                    result.size.height(), bytes.size() / 1e3, kPhotos);
        std::fflush(stdout);
        ThumbFigures f = timeFill(w, kPhotos, reps);
        f.small = result.size;
        figures.push_back(f);
        std::printf("   medians of %d: FillLeftThumbs returns (window responsive) %.0f ms; waitForThumbnails "
                    "returns (all shown) %.0f ms\n",
                    reps, f.filledMs, f.shownMs);
        std::printf("               with the event loop running instead: all shown %.0f ms\n", f.loopShownMs);
    }
    w.workspace().setViewMode(false);
    shuffle = timeShuffle(w, kPhotos, reps);
    std::printf(
        "   medians of %d: ShufflePhotos %.0f ms, with the repaint %.0f ms (no thumbnail decoded again)\n",
        reps, shuffle.shuffleMs, shuffle.paintedMs);
    std::fflush(stdout);
    return figures;
}

// ---------------------------------------------------------------------------------------------
// Viewer

class PaintCounter : public QObject {
  public:
    // Counts Paint events on the watched widget and notes when the last began; the event always
    // goes on to the widget unchanged.
    int paints = 0;
    SteadyClock::time_point lastPaint; // when the last paint began
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            lastPaint = SteadyClock::now();
        }
        return QObject::eventFilter(watched, e);
    }
};

// medianMs and maxMs cover showNext plus one processEvents; clickMs is showNext alone and paintMs
// the remainder.
struct StepFigures {
    double medianMs = 0, maxMs = 0, clickMs = 0, paintMs = 0;
    int steps = 0;
    int maxStep = 0;       // 1: the first step after opening
    double maxLaterMs = 0; // of the steps after the first
};

struct ViewerFigures {
    QSize display;
    int photos = 0;
    double decodeMs = 0;
    StepFigures paused, straight;
};

// The viewer opened full screen on a photo of the pool, as a double click opens it.
std::unique_ptr<ViewerWindow> openViewer(BenchEnv& env, MainWindow& w, const QString& name) {
    // startId is the pool's record id of the photo; the photos are loaded and the full-screen
    // layout prepared before the window is shown.
    auto v = std::make_unique<ViewerWindow>();
    v->startId = photoIdOf(w, name);
    v->SetDatabase(&env.db());
    v->SetMainWindow(&w);
    v->sourceList = 1;
    v->LoadOrderPhotos(true);
    v->PrepareFullScreen();
    v->show();
    return v;
}

// Each run opens a fresh viewer on the first photo and steps photos − 1 times; with pauseMs above
// 0 the loop runs first so background work can finish. A step fails the bench unless photoIndex
// reached s; a step with no paint of img1 in its processEvents is only counted and reported.
StepFigures timeSteps(BenchEnv& env, MainWindow& w, int photos, int reps, int pauseMs) {
    std::vector<double> total, click, paint;
    std::vector<int> stepOf;
    int unpainted = 0;
    for (int r = 0; r < reps; ++r) {
        auto v = openViewer(env, w, cameraName(0));
        QCoreApplication::processEvents();
        PaintCounter counter;
        v->img1->installEventFilter(&counter);
        for (int s = 1; s < photos; ++s) {
            if (pauseMs > 0)
                runEventLoopFor(pauseMs);
            const int paintsBefore = counter.paints;
            const auto t0 = SteadyClock::now();
            v->showNext();
            const double clicked = msSince(t0);
            QCoreApplication::processEvents();
            total.push_back(msSince(t0));
            click.push_back(clicked);
            paint.push_back(total.back() - clicked);
            stepOf.push_back(s);
            if (v->photoIndex != s)
                fail("the viewer did not step to the next photo");
            if (counter.paints == paintsBefore)
                ++unpainted;
        }
        v->img1->removeEventFilter(&counter);
    }
    if (unpainted > 0)
        std::printf("   note: %d steps were not painted within processEvents()\n", unpainted);
    StepFigures f;
    f.medianMs = median(total);
    f.maxMs = maximum(total);
    f.clickMs = median(click);
    f.paintMs = median(paint);
    f.steps = int(total.size());
    // For equal maxima the last step wins. maxLaterMs leaves out step 1: totals {40, 12, 15} for
    // steps 1 to 3 give maxMs 40 at step 1 and maxLaterMs 15.
    for (size_t i = 0; i < total.size(); ++i) {
        if (total[i] == f.maxMs)
            f.maxStep = stepOf[i];
        if (stepOf[i] > 1)
            f.maxLaterMs = std::max(f.maxLaterMs, total[i]);
    }
    return f;
}

// An order of n photos whose display copies are made from the bench photos (in turn), for the viewer.
struct ViewerOrder {
    Order order;
    QStringList names;
    QSize display;
    qint64 copyBytes = 0;
};

// One display copy per generated photo, reused in turn for the n names; the factor written to the
// order is that of the last copy made, as made is kept after the loop.
ViewerOrder viewerOrder(BenchEnv& env, const BenchPhotos::Set& photos, const QString& customer, int n) {
    DisplayCopyMaker maker;
    std::vector<QByteArray> copies(photos.paths.size());
    DisplayCopyResult made;
    for (size_t i = 0; i < photos.paths.size(); ++i) {
        made = maker.make(readBytes(QString::fromStdString(photos.paths[i])), copies[i], kScreen);
        if (!made.ok)
            fail("cannot make the display copies");
    }
    ViewerOrder v;
    v.names = cameraNames(n);
    v.order = addOrder(env.db(), customer, v.names, factorText(made.factor));
    for (int i = 0; i < n; ++i)
        writeBytes(QDir(v.order.display).filePath(v.names[i]), copies[size_t(i) % copies.size()]);
    v.display = made.size;
    v.copyBytes = copies[0].size();
    return v;
}

ViewerFigures benchViewer(BenchEnv& env, const BenchPhotos::Set& photos, int reps) {
    constexpr int kPhotos = 20, kPauseMs = 300;
    const ViewerOrder vo = viewerOrder(env, photos, QStringLiteral("李四"), kPhotos);
    const Order& o = vo.order;
    const QStringList& names = vo.names;

    // The main window keeps its pool in step with the viewer, as when the viewer is opened from it.
    MainWindow w;
    // The main window is never shown here: it only gets the order opened, selection begun and the
    // pool filled as icons.
    w.order().open(w.mainDb(), o.id);
    w.workspace().openOrder();
    w.workspace().beginSelection();
    w.FillLeftIcons(true);

    ViewerFigures f;
    f.display = vo.display;
    f.photos = kPhotos;
    // What the read-ahead does per photo, for reference: the display copy decoded as the viewer does.
    std::vector<double> decode;
    // Nine decodes, an odd count, so the median is one measured value; the conversion to RGB32 is
    // in the time, and a decode of the wrong size ends the bench.
    for (int i = 0; i < 9; ++i) {
        const auto t0 = SteadyClock::now();
        QImageReader reader(QDir(o.display).filePath(names[i % kPhotos]));
        reader.setAutoTransform(false);
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        decode.push_back(msSince(t0));
        if (image.size() != vo.display)
            fail("cannot read a display copy");
    }
    f.decodeMs = median(decode);

    std::printf("\n3. next photo in the viewer (%dx%d screen): an order of %d photos, display copies %dx%d "
                "(%.0f kB) made by DisplayCopyMaker\n   from the %zu photos; %d runs of %d steps; transition "
                "effects off (the default)\n",
                kScreen.width(), kScreen.height(), kPhotos, vo.display.width(), vo.display.height(),
                vo.copyBytes / 1e3, photos.paths.size(), reps, kPhotos - 1);
    std::printf("   decoding one display copy alone (QImageReader, as the read-ahead does): %.1f ms\n",
                f.decodeMs);
    std::fflush(stdout);
    // Each figure comes from reps runs of 19 steps; the paused steps come first, then the same
    // steps with no pause.
    f.paused = timeSteps(env, w, kPhotos, reps, kPauseMs);
    std::printf("   %d ms on each photo first: showNext + processEvents median %.1f ms, max %.1f ms at step "
                "%d, max after step 1 %.1f ms (medians: showNext %.1f + paint %.1f)\n",
                kPauseMs, f.paused.medianMs, f.paused.maxMs, f.paused.maxStep, f.paused.maxLaterMs,
                f.paused.clickMs, f.paused.paintMs);
    std::fflush(stdout);
    f.straight = timeSteps(env, w, kPhotos, reps, 0);
    std::printf("   no pause (read-ahead not finished): median %.1f ms, max %.1f ms at step %d, max after "
                "step 1 %.1f ms (medians: showNext %.1f + paint %.1f)\n",
                f.straight.medianMs, f.straight.maxMs, f.straight.maxStep, f.straight.maxLaterMs,
                f.straight.clickMs, f.straight.paintMs);
    std::fflush(stdout);
    return f;
}

// ---------------------------------------------------------------------------------------------
// The window thread while the customer works: stepping right after an import, zooming, filing

// A key press as the keyboard sends it, handled before the call returns.
void pressKey(QWidget* to, Qt::Key key) {
    // sendEvent delivers at once, so the key's handler has run when pressKey returns; the release
    // follows the press as from a keyboard.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
}

// Runs the loop until the viewer's picture and zoom have arrived and img1 was painted after that.
double untilShown(ViewerWindow& v, PaintCounter& counter, SteadyClock::time_point t0) {
    // Waits for events while the picture or zoom is on its way, up to 20 s, then allows one more
    // turn for the paint; if none came, repaint() paints img1 at once so the time ends on a
    // painted frame. The time is measured from the caller's t0.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    while ((v.pictureOnItsWay() || v.zoomOnItsWay()) && SteadyClock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int before = counter.paints;
    QCoreApplication::processEvents();
    if (counter.paints == before) {
        v.img1->repaint();
    }
    return msSince(t0);
}

// A zoom step: key press to the first changed frame (drawn from what was decoded already) and to the
// sharp frame (the finer decode drawn and painted).
struct ZoomTimes {
    double first = 0, sharp = 0;
};
ZoomTimes untilZoomed(ViewerWindow& v, PaintCounter& counter, SteadyClock::time_point t0) {
    // first starts at -1, meaning no paint yet; it is checked before each wait, so its resolution
    // is one turn of processEvents.
    ZoomTimes z{-1, 0};
    const int before = counter.paints;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    while (SteadyClock::now() < deadline) {
        if (z.first < 0 && counter.paints > before)
            z.first = msSince(t0);
        if (!v.pictureOnItsWay() && !v.zoomOnItsWay())
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const int drawn = counter.paints;
    QCoreApplication::processEvents();
    // repaint only when no paint at all came since the key press. Without any paint, first takes
    // the sharp time: a key at t0 whose only frame comes at 80 ms gives first = sharp = 80 ms.
    if (counter.paints == drawn && drawn == before)
        v.img1->repaint();
    z.sharp = msSince(t0);
    if (z.first < 0)
        z.first = z.sharp;
    return z;
}

// The strings are StallMeter summaries, one for each activity; the longest figures are the same
// meters' longest gaps.
struct ResponseFigures {
    QString stepping, zooming, filing;
    double longestStepping = 0, longestZooming = 0, longestFiling = 0;
    int smallShown = 0, steps = 0;
    double firstZoomMs = 0, firstZoomPrefetchedMs = 0, laterZoomMs = 0, laterZoomMaxMs = 0, laterColdMs = 0,
           laterColdMaxMs = 0, dragMs = 0, dragMaxMs = 0, zoomMb = 0, openingMs = 0;
    // Key to first frame, right after a step and after a rest (medians and maxima).
    double frameAtOnceMs = 0, frameAtOnceMaxMs = 0, frameRestedMs = 0, frameRestedMaxMs = 0, frameLaterMaxMs = 0;
};

// An order as an import leaves it: copies of the generated photos and their small copies, no
// display copy yet.
// linked: the copies are hard links to the generated photos (no 7 MB written per photo; what
// reads them gets the same bytes).
Order justImported(BenchEnv& env, const BenchPhotos::Set& photos, const QString& customer, const QStringList& names,
                   bool linked = false) {
    // addOrder marks every record with isyasuo 1; this sets it back to 0 for the order.
    Order o = addOrder(env.db(), customer, names, QStringLiteral("1"));
    env.db().ExecSql(QStringLiteral("update picsave set isyasuo = 0 where cusinfoID = ?"), {o.id});
    // One small copy per generated photo, written in turn for every name like the copies.
    SmallCopyMaker small;
    std::vector<QByteArray> smalls(photos.paths.size());
    for (size_t i = 0; i < photos.paths.size(); ++i)
        if (!small.make(readBytes(QString::fromStdString(photos.paths[i])), smalls[i]).ok)
            fail("cannot make the small copies");
    for (int i = 0; i < names.size(); ++i) {
        const size_t k = size_t(i) % photos.paths.size();
        const QString to = QDir(o.copy).filePath(names[i]);
        std::error_code linkFailed;
        if (linked)
            fs::create_hard_link(photos.paths[k], to.toStdString(), linkFailed);
        // Not linked (or another file system): a copy.
        if ((!linked || linkFailed) && !QFile::copy(QString::fromStdString(photos.paths[k]), to))
            fail("cannot copy a photo");
        writeBytes(QDir(o.little).filePath(names[i]), smalls[k]);
    }
    return o;
}

// Three activities on one order of 40 freshly imported photos, each under the same StallMeter:
// stepping through every photo with the worker making display copies, zooming and dragging on
// photos 1 to 12, and filing 20 photos. Each activity restarts the meter, so each summary is its
// own.
ResponseFigures benchResponse(BenchEnv& env, const BenchPhotos::Set& photos) {
    constexpr int kPhotos = 40, kPauseMs = 300;
    const QStringList names = cameraNames(kPhotos);
    const Order o = justImported(env, photos, QStringLiteral("王五"), names);
    std::printf("\n4. the window thread while the customer works (1 ms timer on the window thread; the "
                "longest time it did not run)\n   an order of %d photos of 6000x4000 just imported: no display "
                "copy made, the background worker starts making them\n",
                kPhotos);
    std::fflush(stdout);

    ResponseFigures f;
    MainWindow w;
    w.resize(kScreen);
    w.show();
    openSelection(w, o);
    // Stopped first, then resumed unless XP_BENCH_NO_WORKER is set, which runs this part without
    // the background worker.
    w.compression().setStopped(true);
    if (qEnvironmentVariableIsEmpty("XP_BENCH_NO_WORKER"))
        w.ResumeCompression();
    runEventLoopFor(200);

    // Stepping through every photo at a customer's pace.
    auto v = std::make_unique<ViewerWindow>();
    v->startId = photoIdOf(w, names[0]);
    v->SetDatabase(&env.db());
    v->SetMainWindow(&w);
    v->sourceList = 1;
    PaintCounter counter;
    StallMeter meter;
    {
        // Opening: the full-screen window's first paint, measured apart from the steps.
        const auto t0 = SteadyClock::now();
        meter.start();
        double loadMs = 0, prepareMs = 0, showMs = 0;
        // The opening runs as one blocking call, so the whole time the loop could not run becomes
        // one gap in the meter.
        meter.call([&] {
            auto t = SteadyClock::now();
            v->LoadOrderPhotos(true);
            loadMs = msSince(t);
            t = SteadyClock::now();
            v->PrepareFullScreen();
            prepareMs = msSince(t);
            t = SteadyClock::now();
            v->show();
            showMs = msSince(t);
        });
        std::printf("   opening the viewer: photos loaded %.1f ms, laid out %.1f ms, shown %.1f ms\n", loadMs, prepareMs,
                    showMs);
        v->img1->installEventFilter(&counter);
        // Counted from t0, taken before the load, so it holds loading, layout, showing and the
        // first paint.
        f.openingMs = untilShown(*v, counter, t0);
        // 300 ms more of loop time, whose gaps go into the opening's summary.
        meter.runFor(kPauseMs);
        meter.stop();
        std::printf("   opening the viewer: shown and painted after %.1f ms; window thread: %s\n", f.openingMs,
                    qPrintable(meter.summary()));
    }
    meter.start();
    for (int s = 1; s < kPhotos; ++s) {
        // With XP_BENCH_TRACE set, a meter of its own runs the pause and prints it per step; the
        // main meter's timer keeps firing inside that loop, so its figures still cover the pause.
        if (qEnvironmentVariableIsSet("XP_BENCH_TRACE")) {
            StallMeter one;
            one.start();
            one.runFor(kPauseMs);
            one.stop();
            std::fprintf(stderr, "  pause before step %d: %s\n", s, qPrintable(one.summary()));
        } else
            meter.runFor(kPauseMs);
        const auto c0 = SteadyClock::now();
        meter.call([&] { pressKey(v.get(), Qt::Key_Right); });
        if (qEnvironmentVariableIsSet("XP_BENCH_TRACE"))
            std::fprintf(stderr, "step %d: key %.1f ms, longest so far %.1f\n", s, msSince(c0), meter.longestMs());
        // One millisecond of loop, so the step's queued work can run before shownPath is read.
        meter.runFor(1);
        // A shown path that does not exist on disk counts as a photo shown before its display copy
        // was made.
        if (!QFileInfo::exists(v->shownPath))
            ++f.smallShown;
    }
    meter.runFor(kPauseMs);
    meter.stop();
    f.steps = kPhotos - 1;
    f.stepping = meter.summary();
    f.longestStepping = meter.longestMs();
    std::printf("   stepping through %d photos, %d ms on each (%d shown before their display copy was made): %s\n",
                kPhotos, kPauseMs, f.smallShown, qPrintable(f.stepping));
    std::fflush(stdout);

    // Zooming, on photos 1 to 12. Even photos: the key pressed as soon as the photo is shown. Odd photos: looked at for
    // 1.5 s first, so the full-size decode started after 300 ms has finished.
    w.compression().waitIdle();
    std::vector<double> first, prefetched, laterCold, laterPrefetched, drags;
    qint64 zoomBytes = 0;
    meter.start();
    // Photo 0 after the steps above: the last photo's full-size decode ahead may still be running.
    meter.call([&] { pressKey(v.get(), Qt::Key_Home); });
    untilShown(*v, counter, SteadyClock::now());
    meter.runFor(1500);
    std::vector<double> frameAtOnce, frameRested, frameLater;
    // Even p presses zoom 1 ms after the photo is shown, odd p after 1.5 s; their first zoom times
    // go into first and prefetched, and their first-frame times into frameAtOnce and frameRested.
    for (int p = 0; p < 12; ++p) {
        meter.call([&] { pressKey(v.get(), Qt::Key_Right); });
        untilShown(*v, counter, SteadyClock::now());
        const bool lookedAt = p % 2 == 1;
        meter.runFor(lookedAt ? 1500 : 1);
        auto t0 = SteadyClock::now();
        meter.call([&] { pressKey(v.get(), Qt::Key_Equal); });
        ZoomTimes z = untilZoomed(*v, counter, t0);
        (lookedAt ? prefetched : first).push_back(z.sharp);
        (lookedAt ? frameRested : frameAtOnce).push_back(z.first);
        // Five more zoom steps 30 ms apart, kept apart by whether the photo was looked at; every
        // first frame goes into frameLater.
        for (int k = 0; k < 5; ++k) {
            meter.runFor(30);
            t0 = SteadyClock::now();
            meter.call([&] { pressKey(v.get(), Qt::Key_Equal); });
            z = untilZoomed(*v, counter, t0);
            (lookedAt ? laterPrefetched : laterCold).push_back(z.sharp);
            frameLater.push_back(z.first);
        }
        zoomBytes = std::max(zoomBytes, v->zoomBytes());
        // Ten drags 16 ms apart, each moving img1 by (-40, -25) and repainting it at once inside
        // one blocking call.
        for (int d = 0; d < 10; ++d) {
            meter.runFor(16);
            t0 = SteadyClock::now();
            meter.call([&] {
                v->img1->move(v->img1->pos() + QPoint(-40, -25));
                v->img1->repaint();
            });
            drags.push_back(msSince(t0));
        }
        meter.runFor(100);
        // Read before the step to the next photo as well as after the zoom steps, keeping the
        // largest.
        zoomBytes = std::max(zoomBytes, v->zoomBytes());
    }
    meter.stop();
    f.zoomMb = double(zoomBytes) / (1024.0 * 1024.0);
    f.zooming = meter.summary();
    f.longestZooming = meter.longestMs();
    f.firstZoomMs = median(first);
    f.firstZoomPrefetchedMs = median(prefetched);
    f.laterZoomMs = median(laterPrefetched);
    f.laterZoomMaxMs = maximum(laterPrefetched);
    f.laterColdMs = median(laterCold);
    f.laterColdMaxMs = maximum(laterCold);
    f.frameAtOnceMs = median(frameAtOnce);
    f.frameAtOnceMaxMs = maximum(frameAtOnce);
    f.frameRestedMs = median(frameRested);
    f.frameRestedMaxMs = maximum(frameRested);
    f.frameLaterMaxMs = maximum(frameLater);
    f.dragMs = median(drags);
    f.dragMaxMs = maximum(drags);
    auto list = [](const std::vector<double>& values) {
        QStringList l;
        for (double x : values)
            l << QString::number(x, 'f', 0);
        return l.join(QLatin1Char(' '));
    };
    std::printf("   zoom, key to first frame: first step pressed at once median %.1f ms, max %.1f ms (%s); after "
                "1.5 s median %.1f ms, max %.1f ms; later steps max %.1f ms\n",
                f.frameAtOnceMs, f.frameAtOnceMaxMs, qPrintable(list(frameAtOnce)), f.frameRestedMs,
                f.frameRestedMaxMs, f.frameLaterMaxMs);
    std::printf("   zoom, key to sharp frame, first steps pressed at once: %s ms; after 1.5 s: %s ms\n",
                qPrintable(list(first)), qPrintable(list(prefetched)));
    // The reference figure is 6000 × 4000 × 4 bytes × 1.25 / 1 MiB ≈ 114 MiB, the 0.25 being a
    // half-size picture of a quarter of the pixels.
    std::printf("   zoom, key press to painted (5 steps from the fit view, from %.2f to %.2f):\n"
                "     sharp, pressed at once: first step median %.1f ms (%zu), later steps median %.1f ms, max %.1f ms "
                "(the step past 0.5 waits for the full-size decode)\n"
                "     sharp, after 1.5 s on the photo: first step median %.1f ms (%zu), later steps median %.1f ms, max "
                "%.1f ms\n     drag by 40x25 px: median %.1f ms, max %.1f ms; pictures kept for zooming at most "
                "%.0f MB (one full-size photo: %.0f MB with its half-size picture)\n     window thread: %s\n",
                0.27, 0.8, f.firstZoomMs, first.size(), f.laterColdMs, f.laterColdMaxMs, f.firstZoomPrefetchedMs,
                prefetched.size(), f.laterZoomMs, f.laterZoomMaxMs, f.dragMs, f.dragMaxMs, f.zoomMb,
                6000.0 * 4000 * 4 * 1.25 / (1024 * 1024), qPrintable(f.zooming));
    std::fflush(stdout);
    v->img1->removeEventFilter(&counter);
    v.reset();

    // Filing: photos dragged one by one from the pool into a category.
    env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values ('8寸相册')"));
    w.FillCategoryBox();
    w.cbb_fenlei->setCurrentIndex(w.cbb_fenlei->findText(QStringLiteral("8寸相册")));
    meter.start();
    // Up to 20 filings, stopping early if the pool empties; each selects row 0 and files it as one
    // blocking call.
    for (int i = 0; i < 20 && w.lv1->count() > 0; ++i) {
        w.lv1->selectRows({0});
        meter.call([&] { w.FilePhotos(); });
        meter.runFor(100);
    }
    meter.stop();
    f.filing = meter.summary();
    f.longestFiling = meter.longestMs();
    std::printf("   filing 20 photos one by one into \"%s\" (100 ms apart): %s\n",
                qPrintable(w.cbb_fenlei->currentText()), qPrintable(f.filing));
    std::fflush(stdout);
    return f;
}

// Memory while browsing: the process's resident set after stepping through 20 photos of 24 MP.

// VmRSS or VmHWM of this process, in MiB.
double statusMiB(const char* field) {
    // Matches the field at the start of a line; the number after it is in kB, so "VmRSS:   123456
    // kB" gives 123456 / 1024 ≈ 120.6 MiB. 0 when the file or field is missing.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct MemoryFigures {
    double before = 0, after = 0, peak = 0, afterZoom = 0, peakZoom = 0;
};

// Resident set before the viewer opens, after stepping forward through all 20 photos, and after
// stepping back with zooming; VmHWM is the peak resident set of the process so far, so the second
// peak includes the first.
MemoryFigures benchMemory(BenchEnv& env, const BenchPhotos::Set& photos) {
    constexpr int kPhotos = 20, kPauseMs = 1000;
    const QStringList names = cameraNames(kPhotos);
    // The background worker makes the display copies while the customer looks.
    const Order o = justImported(env, photos, QStringLiteral("赵六"), names);
    MemoryFigures f;
    MainWindow w;
    w.resize(kScreen);
    w.show();
    openSelection(w, o);
    w.compression().setStopped(true);
    w.ResumeCompression();
    runEventLoopFor(500);
    f.before = statusMiB("VmRSS:");
    auto v = openViewer(env, w, names[0]);
    runEventLoopFor(kPauseMs);
    for (int s = 1; s < kPhotos; ++s) {
        pressKey(v.get(), Qt::Key_Right);
        runEventLoopFor(kPauseMs);
    }
    // The worker must be idle before the reading, so pages still being filled by it are counted.
    w.compression().waitIdle();
    runEventLoopFor(kPauseMs);
    f.after = statusMiB("VmRSS:");
    f.peak = statusMiB("VmHWM:");
    // The same walk back, zooming five steps (past one half) on every fourth photo.
    for (int s = kPhotos - 2; s >= 0; --s) {
        pressKey(v.get(), Qt::Key_Left);
        runEventLoopFor(kPauseMs);
        if (s % 4 == 0) {
            for (int k = 0; k < 5; ++k) {
                pressKey(v.get(), Qt::Key_Equal);
                runEventLoopFor(200);
            }
            runEventLoopFor(kPauseMs);
        }
    }
    f.afterZoom = statusMiB("VmRSS:");
    f.peakZoom = statusMiB("VmHWM:");
    std::printf("\n5. memory while browsing (an order of %d photos of 6000x4000 just imported, the background "
                "worker making the display copies; %d ms on each photo)\n   resident before the viewer %.0f MiB; "
                "after stepping through all %.0f MiB (peak %.0f MiB); after stepping back with five zoom steps on "
                "every fourth %.0f MiB (peak %.0f MiB)\n",
                kPhotos, kPauseMs, f.before, f.after, f.peak, f.afterZoom, f.peakZoom);
    std::fflush(stdout);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Tablets

using Ns = std::int64_t;

// One clock for every thread: nanoseconds of the steady clock.
Ns nowNs() {
    // Steady-clock nanoseconds as a plain 64-bit integer, which fits in a std::atomic, so the
    // client thread can store times the window thread then compares.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// Installed before the page's own script: records performance.now() (ms since navigation start) the
// first time every tile image meeting the viewport is loaded. Checked on every image load (caught
// on the way down, as load does not bubble) and every 5 ms in case the last one came first.
const QString kFirstScreenProbe = QStringLiteral(R"JS((() => {
  window.__xpFirst = 0;
  window.__xpTilesAt = 0;
  window.__xpLoads = {};
  const check = () => {
    if (window.__xpFirst) return;
    const shown = [];
    if (!window.__xpTilesAt && document.querySelector('.tile')) window.__xpTilesAt = performance.now();
    for (const img of document.querySelectorAll('.tile img')) {
      const r = img.getBoundingClientRect();
      if (r.width === 0 || r.bottom <= 0 || r.top >= innerHeight || r.right <= 0 || r.left >= innerWidth) continue;
      if (!(img.complete && img.naturalWidth > 0)) return;
      shown.push(img.currentSrc);
    }
    if (!shown.length) return;
    window.__xpFirst = performance.now();
    window.__xpFirstSrcs = shown;
  };
  window.__xpLong = [];
  try {
    new PerformanceObserver(l => { for (const e of l.getEntries()) window.__xpLong.push([e.startTime, e.duration]); })
      .observe({type: 'longtask', buffered: true});
  } catch (e) {}
  // On the document: an element's load event never reaches window.
  document.addEventListener('load', e => {
    if (e.target.tagName === 'IMG') window.__xpLoads[e.target.currentSrc] = performance.now();
    check();
  }, true);
  const poll = () => { check(); if (!window.__xpFirst) setTimeout(poll, 5); };
  poll();
})())JS");

// Where the first screen's time went, from the page's own timings (ms since navigation start).
const QString kFirstScreenDetail = QStringLiteral(R"JS((() => {
  const nav = performance.getEntriesByType('navigation')[0];
  const res = performance.getEntriesByType('resource');
  const state = res.find(e => e.name.endsWith('/api/state'));
  const mine = new Set(window.__xpFirstSrcs);
  const smalls = res.filter(e => mine.has(e.name));
  return {
    first: window.__xpFirst,
    tiles: window.__xpFirstSrcs.length,
    all: document.querySelectorAll('.tile').length,
    page: nav ? nav.responseEnd : -1,
    script: (res.find(e => e.name.endsWith('/tablet.js')) || {responseEnd: -1}).responseEnd,
    stateStart: state ? state.startTime : -1,
    stateEnd: state ? state.responseEnd : -1,
    smallStart: smalls.length ? Math.min(...smalls.map(e => e.startTime)) : -1,
    smallEnd: smalls.length ? Math.max(...smalls.map(e => e.responseEnd)) : -1,
    smallWait: smalls.length ? Math.max(...smalls.map(e => e.requestStart - e.startTime)) : -1,
    smallTtfb: smalls.length ? Math.max(...smalls.map(e => e.responseStart - e.requestStart)) : -1,
    smallBody: smalls.length ? Math.max(...smalls.map(e => e.responseEnd - e.responseStart)) : -1,
    smallKb: smalls.length ? smalls.reduce((n, e) => n + e.encodedBodySize, 0) / smalls.length / 1024 : -1,
    tilesAt: window.__xpTilesAt,
    lastLoad: Math.max(...window.__xpFirstSrcs.map(s => window.__xpLoads[s] || -1)),
    longMs: window.__xpLong.filter(t => t[0] < window.__xpFirst).reduce((n, t) => n + t[1], 0),
    longList: window.__xpLong.filter(t => t[0] < window.__xpFirst).map(t => Math.round(t[0]) + '+' + Math.round(t[1])).join(' '),
    requested: res.filter(e => e.name.includes('/small/') && e.startTime < window.__xpFirst).length,
  };
})())JS");

// Times are in ms unless named S; the early list holds first screens taken while the worker was
// making display copies, and devices holds the object printed by tablet_devices.py.
struct TabletFigures {
    int photos = 0;
    double displayCopiesS = 0;
    std::vector<double> firstScreen, firstScreenEarly;
    int madeEarly = 0;
    double stateMs = 0, stateKb = 0, readDisplayMs = 0;
    std::vector<double> pickShown, pickAnswered;
    double pickStall = 0;
    QJsonObject devices;
    double devicesStall = 0;
    int devicesOver50 = 0, devicesOver16 = 0;
};

// A client on a thread of its own with its own network manager, as a tablet is another machine:
// the window thread only serves.
class ClientThread {
  public:
    // The context object moves to the started thread; the manager is made there through a blocking
    // call, so it lives on the client thread and exists before the constructor returns.
    ClientThread() {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                net_ = new QNetworkAccessManager;
                net_->setProxy(QNetworkProxy::NoProxy);
            },
            Qt::BlockingQueuedConnection);
    }
    // The manager is deleted on its own thread before that thread is asked to quit and joined.
    ~ClientThread() {
        QMetaObject::invokeMethod(&context_, [this] { delete net_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // Sends the request from the client's thread; sentAt and answeredAt are set there.
    void send(const QByteArray& verb, const QUrl& url) {
        // Reset before the request goes out: the caller waits for answeredAt to leave 0, and
        // status stays 0 until the reply finishes.
        sentAt = 0;
        answeredAt = 0;
        status = 0;
        QMetaObject::invokeMethod(&context_, [this, verb, url] {
            QNetworkRequest req(url);
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
            sentAt = nowNs();
            QNetworkReply* r = net_->sendCustomRequest(req, verb, QByteArray());
            // The reply is the context of its own finished handler, so the handler runs on the
            // client thread and the reply deletes itself afterwards.
            QObject::connect(r, &QNetworkReply::finished, r, [this, r] {
                status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                answeredAt = nowNs();
                r->deleteLater();
            });
        });
    }
    std::atomic<Ns> sentAt{0}, answeredAt{0};
    std::atomic<int> status{0};

  private:
    QThread thread_;
    QObject context_;
    QNetworkAccessManager* net_ = nullptr;
};

// One fresh browser (new profile: nothing cached) opening the page at 1024x768; the ms from
// navigation start to the first screen of thumbnails loaded, with where the time went printed.
double firstScreen(const QString& address, const char* label, int run) {
    // A fresh browser for each call, so nothing is cached between runs; the server runs on this
    // thread and answers while the driver waits below.
    HeadlessBrowser b;
    if (!b.start(QSize(1024, 768)))
        fail("chromium: " + b.lastError().toStdString());
    // The server answers on this thread, inside the driver's waits: its longest turn shows here.
    // Its CPU time beside it tells a long turn from the thread waiting for a core.
    StallMeter meter;
    meter.start();
    const double threadCpu0 = cpuSeconds(RUSAGE_THREAD);
    // Registered before navigating, so the probe is in place before the page's own script runs.
    const QJsonObject added = b.call(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
                                     {{QStringLiteral("source"), kFirstScreenProbe}});
    if (added.contains(QStringLiteral("error")))
        fail("chromium: " + added.value(QStringLiteral("error")).toString().toStdString());
    if (!b.navigate(address))
        fail("chromium: " + b.lastError().toStdString());
    // Waits up to 30 s for the probe to set __xpFirst; anything else ends the bench.
    if (!b.waitFor(QStringLiteral("window.__xpFirst > 0"), 30000))
        fail("chromium: " + b.lastError().toStdString());
    meter.stop();
    const double threadCpuMs = (cpuSeconds(RUSAGE_THREAD) - threadCpu0) * 1000;
    const QJsonObject d = b.evaluate(kFirstScreenDetail).toObject();
    // Any error reported by the page ends the bench, so no first-screen time comes from a broken
    // page.
    if (!b.pageErrors().isEmpty())
        fail("the page: " + b.pageErrors().join(QLatin1Char('\n')).toStdString());
    auto ms = [&](const char* key) { return d.value(QLatin1String(key)).toDouble(); };
    std::printf("   first screen %s%d: %d tiles of %d loaded at %.0f ms (page %.0f, script %.0f, api/state "
                "%.0f-%.0f, tiles made %.0f, their small copies (%.0f kB each) %.0f-%.0f, last load event %.0f; %d "
                "small copies asked for by then; renderer main thread busy in long tasks %.0f ms: %s;\n     "
                "each of those small copies at most: %.0f ms waiting for a connection, %.0f ms to the first byte, "
                "%.0f ms for the rest; window thread %s, its CPU time %.0f ms)\n",
                label, run, d.value(QStringLiteral("tiles")).toInt(), d.value(QStringLiteral("all")).toInt(), ms("first"),
                ms("page"), ms("script"), ms("stateStart"), ms("stateEnd"), ms("tilesAt"), ms("smallKb"),
                ms("smallStart"), ms("smallEnd"), ms("lastLoad"), d.value(QStringLiteral("requested")).toInt(),
                ms("longMs"), qPrintable(d.value(QStringLiteral("longList")).toString()), ms("smallWait"),
                ms("smallTtfb"), ms("smallBody"), qPrintable(meter.summary()), threadCpuMs);
    std::fflush(stdout);
    return ms("first");
}

// In order: first screens while the worker makes the display copies, then costs on the window
// thread, first screens with all copies made, picks from another thread, and ten devices at once
// from a separate process; the server runs on the window thread throughout.
TabletFigures benchTablet(BenchEnv& env, const BenchPhotos::Set& photos, int firstScreenReps) {
    constexpr int kPhotos = 200, kPicks = 20, kDevices = 10, kDisplays = 50, kEarlyRuns = 3;
    TabletFigures f;
    f.photos = kPhotos;
    if (!HeadlessBrowser::available())
        fail("/usr/bin/chromium is needed for the tablet part");
    const QStringList names = cameraNames(kPhotos);
    // Hard links, so 200 photos of 24 MP do not have to be written.
    const Order o = justImported(env, photos, QStringLiteral("孙七"), names, true);
    std::printf("\n6. tablets: an order of %d photos of 6000x4000 (hard links to the %zu generated photos) just "
                "imported, opened at the counter, shared on 127.0.0.1\n",
                kPhotos, photos.paths.size());
    std::fflush(stdout);

    MainWindow w;
    w.resize(kScreen);
    w.show();
    openSelection(w, o);
    TabletServer server(w.order(), *w.photos, w.package());
    if (!server.start(QHostAddress::LocalHost, 0))
        fail("the tablet server did not start: " + server.failureText().toStdString());
    const QString address = server.pageAddress(QStringLiteral("127.0.0.1"));
    auto url = [&](const QString& rest) { return QUrl(address + rest); };
    auto displayCopies = [&] { return int(QDir(o.display).entryList(QDir::Files).size()); };

    // Stopped and then resumed, with t0 taken just before, so displayCopiesS counts from the
    // worker's start and includes the early runs and the 500 ms after it is idle.
    w.compression().setStopped(true);
    auto t0 = SteadyClock::now();
    w.ResumeCompression();
    // A tablet handed over at once: the worker takes both cores for the display copies meanwhile.
    for (int r = 0; r < kEarlyRuns; ++r)
        f.firstScreenEarly.push_back(firstScreen(address, "while the worker works, run ", r + 1));
    f.madeEarly = displayCopies();
    std::printf("   display copies made by the end of those %d runs: %d of %d\n", kEarlyRuns, f.madeEarly, kPhotos);
    // The rest with the display copies made: an order being selected, not the minute after its import.
    w.compression().waitIdle();
    runEventLoopFor(500);
    f.displayCopiesS = msSince(t0) / 1000;
    const int made = displayCopies();
    std::printf("   display copies made: %d in %.1f s\n", made, f.displayCopiesS);
    // Every later figure assumes all 200 display copies exist.
    if (made < kPhotos)
        fail("not every display copy was made");

    // What the window thread spends on one api/state and on reading one display copy.
    {
        std::vector<double> state, read;
        QByteArray json;
        // 21 runs of api/state and 50 file reads, each timed alone; the printed size of a copy is
        // that of the first name.
        for (int i = 0; i < 21; ++i) {
            const auto t = SteadyClock::now();
            json = QJsonDocument(server.state()).toJson(QJsonDocument::Compact);
            state.push_back(msSince(t));
        }
        for (int i = 0; i < 50; ++i) {
            const auto t = SteadyClock::now();
            QFile file(QDir(o.display).filePath(names[i]));
            if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
                fail("cannot read a display copy");
            read.push_back(msSince(t));
        }
        f.stateMs = median(state);
        f.stateKb = double(json.size()) / 1024;
        f.readDisplayMs = median(read);
        std::printf("   on the window thread: api/state of %d photos %.2f ms (%.0f kB), one display copy read "
                    "%.3f ms (%.0f kB)\n",
                    kPhotos, f.stateMs, f.stateKb, f.readDisplayMs,
                    double(QFileInfo(QDir(o.display).filePath(names[0])).size()) / 1024);
    }

    // a. The first screen of thumbnails in a fresh browser, the display copies all made.
    for (int r = 0; r < firstScreenReps; ++r)
        f.firstScreen.push_back(firstScreen(address, "run ", r + 1));

    // b. A pick from another thread shown in the counter's pool.
    {
        ClientThread client;
        // The connection opened first, as a page has it open before the customer's first tap.
        client.send("GET", url(QStringLiteral("api/state")));
        QDeadlineTimer warm(10000);
        while (client.answeredAt == 0 && !warm.hasExpired())
            runEventLoopFor(5);
        if (client.status != 200)
            fail("api/state did not answer");

        // The photo at row 5 is unpicked and picked again throughout.
        const qlonglong id = w.photos->at(5).id;
        int expected = -1;
        Ns shownAt = 0;
        // Notes the first moment the pool's count equals the expected one; shownAt then stays
        // fixed until the next pick resets it.
        auto check = [&] {
            if (expected >= 0 && shownAt == 0 && w.lv1->count() == expected)
                shownAt = nowNs();
        };
        QAbstractItemModel* pool = w.lv1->model();
        QList<QMetaObject::Connection> watch{
            QObject::connect(pool, &QAbstractItemModel::rowsInserted, check),
            QObject::connect(pool, &QAbstractItemModel::rowsRemoved, check),
            QObject::connect(pool, &QAbstractItemModel::dataChanged, check),
            QObject::connect(pool, &QAbstractItemModel::layoutChanged, check),
            QObject::connect(pool, &QAbstractItemModel::modelReset, check),
            QObject::connect(w.photos, &QAbstractItemModel::dataChanged, check)};
        StallMeter meter;
        meter.start();
        for (int i = 0; i < kPicks; ++i) {
            // Even i unpicks and odd i picks, so the photo ends as it began; expected is the
            // pool's count one down or one up.
            const bool unpick = i % 2 == 0;
            expected = w.lv1->count() + (unpick ? -1 : 1);
            shownAt = 0;
            client.send("POST", url(QStringLiteral("api/%1/%2").arg(unpick ? QLatin1String("unpick") : QLatin1String("pick")).arg(id)));
            QDeadlineTimer deadline(10000);
            // Both must arrive, the pool's change and the client's answer, each within 10 s, while
            // the meter runs the loop in 2 ms slices.
            while ((shownAt == 0 || client.answeredAt == 0) && !deadline.hasExpired())
                meter.runFor(2);
            if (shownAt == 0 || client.status != 200)
                fail("the pick was not shown at the counter (status " + std::to_string(client.status) + ")");
            // Nanoseconds to milliseconds; both times are steady-clock times taken on the client
            // thread or this one.
            f.pickShown.push_back(double(shownAt - client.sentAt) / 1e6);
            f.pickAnswered.push_back(double(client.answeredAt - client.sentAt) / 1e6);
            meter.runFor(200);
        }
        meter.stop();
        for (const auto& c : watch)
            QObject::disconnect(c);
        f.pickStall = meter.longestMs();
        QStringList shown;
        for (double x : f.pickShown)
            shown << QString::number(x, 'f', 1);
        std::printf("   %s from another thread to the pool's count changed: median %.1f ms, max %.1f ms (%s); "
                    "answered at the client median %.1f ms; window thread %s\n",
                    "pick/unpick", median(f.pickShown), maximum(f.pickShown), qPrintable(shown.join(QLatin1Char(' '))),
                    median(f.pickAnswered), qPrintable(meter.summary()));
        std::fflush(stdout);
    }

    // c. Ten devices browsing at once, from another process.
    {
        QProcess devices;
        devices.setProcessChannelMode(QProcess::SeparateChannels);
        // Threshold 50 ms; 16 ms stalls are counted separately below.
        StallMeter meter(50);
        meter.start();
        // The script takes the page address, the device count and the display copies per device.
        devices.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(XP_BENCH_SOURCE_DIR "/tablet_devices.py"), address,
                       QString::number(kDevices), QString::number(kDisplays)});
        QDeadlineTimer deadline(300000);
        // The loop runs in 20 ms slices while the process lives, so the server keeps answering;
        // five minutes at most.
        while (devices.state() != QProcess::NotRunning && !deadline.hasExpired())
            meter.runFor(20);
        meter.stop();
        if (devices.state() != QProcess::NotRunning) {
            devices.kill();
            devices.waitForFinished();
            fail("the devices did not finish in 5 minutes");
        }
        const QByteArray out = devices.readAllStandardOutput();
        // Standard output must be one JSON object; a non-zero exit or an empty object ends the
        // bench with both outputs shown.
        f.devices = QJsonDocument::fromJson(out).object();
        if (devices.exitCode() != 0 || f.devices.isEmpty())
            fail("tablet_devices.py: " + QString::fromUtf8(out + devices.readAllStandardError()).toStdString());
        f.devicesStall = meter.longestMs();
        f.devicesOver50 = meter.countOver(50);
        f.devicesOver16 = meter.countOver(16);
        auto num = [&](const char* key) { return f.devices.value(QLatin1String(key)).toDouble(); };
        std::printf("   %d devices (push socket, api/state, %d small copies, %d display copies each): %.0f requests "
                    "(%.0f errors, %.0f fallbacks), %.0f MB in %.2f s = %.0f requests/s; latency median %.1f ms, "
                    "95th %.1f ms, max %.1f ms; client CPU %.2f s; window thread %s, %d over 16 ms\n",
                    kDevices, kPhotos, kDisplays, num("requests"), num("errors"), num("fallbacks"),
                    num("bytes") / 1e6, num("wall_s"), num("per_s"), num("median_ms"), num("p95_ms"),
                    num("max_ms"), num("client_cpu_s"), qPrintable(meter.summary()), f.devicesOver16);
        if (num("errors") > 0)
            std::printf("   failures: %s\n",
                        QJsonDocument(f.devices.value(QStringLiteral("failures")).toArray()).toJson().constData());
        std::fflush(stdout);
    }
    server.stop();
    return f;
}

// ---------------------------------------------------------------------------------------------
// The customer's screen: the viewer on a second screen, its preview on the counter's

struct ScreensFigures {
    int steps = 0;
    std::vector<double> viewer;  // step to the viewer's picture painted on the customer's screen
    std::vector<double> preview; // the viewer's paint to the preview showing it on the counter's
};

// Needs two screens; the second is saved as the customer's for the time of the part and cleared at
// the end. Each step waits first for the viewer's paint on that screen, then for the preview on
// the counter to update, with 10 s for both.
ScreensFigures benchScreens(BenchEnv& env, const BenchPhotos::Set& photos, int reps) {
    constexpr int kPhotos = 20, kPauseMs = 300;
    if (QGuiApplication::screens().size() < 2)
        fail("two screens are needed (run without QT_QPA_PLATFORM, or give two)");
    const Order o = viewerOrder(env, photos, QStringLiteral("王五"), kPhotos).order;
    CustomerScreen::save(QGuiApplication::screens().at(1)->name());

    MainWindow w;
    w.resize(kScreen);
    w.show();
    w.order().open(w.mainDb(), o.id);
    w.workspace().openOrder();
    w.workspace().beginSelection();
    w.FillLeftIcons(true);
    if (!CustomerScreen::screen())
        fail("the second screen is not taken as the customer's");

    ScreensFigures f;
    CustomerScreen::Preview& preview = CustomerScreen::Preview::instance();
    for (int r = 0; r < reps; ++r) {
        auto v = openViewer(env, w, cameraName(0));
        PaintCounter counter;
        v->img1->installEventFilter(&counter);
        runEventLoopFor(kPauseMs);
        for (int s = 1; s < kPhotos; ++s) {
            runEventLoopFor(kPauseMs);
            const int paints = counter.paints, updates = preview.updates();
            const auto t0 = SteadyClock::now();
            pressKey(v.get(), Qt::Key_Right);
            const auto deadline = t0 + std::chrono::seconds(10);
            // processEvents waits at most 5 ms per call, so the deadline is checked even when no
            // events come.
            while (counter.paints == paints && SteadyClock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            const double painted = msSince(t0);
            while (preview.updates() == updates && SteadyClock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (preview.updates() == updates || counter.paints == paints)
                fail("a step was not shown on both screens");
            f.viewer.push_back(painted);
            // From the customer's screen beginning to paint the photo to the preview showing it.
            const auto shown = SteadyClock::time_point(std::chrono::nanoseconds(preview.lastShownNs()));
            f.preview.push_back(std::chrono::duration<double, std::milli>(shown - counter.lastPaint).count());
            ++f.steps;
        }
        v->img1->removeEventFilter(&counter);
    }
    CustomerScreen::save(QString());
    std::printf("\n7. the customer's screen (%s, %d screens): %d steps with %d ms on each photo; the viewer on "
                "the second screen painted after median %.1f ms (max %.1f); the counter's preview after that "
                "median %.1f ms (max %.1f) after it began painting there; one frame is 16.7 ms\n",
                qPrintable(QGuiApplication::platformName()), int(QGuiApplication::screens().size()), f.steps,
                kPauseMs, median(f.viewer), maximum(f.viewer), median(f.preview), maximum(f.preview));
    std::fflush(stdout);
    return f;
}

// The whole first line of /proc/loadavg, or "?" when it cannot be read.
std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readLine().trimmed().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // The customer's screen needs two: offscreen ones side by side unless a display is given.
    QTemporaryDir screensConfig;
    const bool screens = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "screens") == 0; });
    // Only when neither a platform nor an X display is given: two offscreen screens of 1920×1080
    // side by side, COUNTER at x 0 and TV at x 1920, given to the offscreen platform through its
    // config file.
    if (screens && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString json = screensConfig.filePath(QStringLiteral("screens.json"));
        QFile f(json);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write("{\"screens\": [{\"name\": \"COUNTER\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080},"
                    " {\"name\": \"TV\", \"x\": 1920, \"y\": 0, \"width\": 1920, \"height\": 1080}]}") <= 0)
            fail("cannot write the screens' configuration");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + json).toUtf8());
    }
    // Set before QApplication is made, since the platform is chosen when it starts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useDesktopScreen();

    QStringList parts = app.arguments().mid(1);
    const QStringList known = {QStringLiteral("import"), QStringLiteral("thumbnails"), QStringLiteral("viewer"),
                               QStringLiteral("response"), QStringLiteral("memory"), QStringLiteral("tablet"),
                               QStringLiteral("screens")};
    // An unknown part name prints the usage and exits with status 2 before anything runs.
    for (const QString& p : parts)
        if (!known.contains(p)) {
            std::fprintf(stderr, "usage: workflow_bench [import] [thumbnails] [viewer] [response] [memory] [tablet] "
                                 "[screens]\n");
            return 2;
        }
    // Memory is measured in a process of its own: the other parts would leave their pages behind.
    // Tablets need Chromium and Python: asked for by name only.
    if (parts.isEmpty())
        parts = known.mid(0, 4);
    int reps = 3;
    if (const char* env = std::getenv("XP_BENCH_REPETITIONS"))
        reps = std::max(1, std::atoi(env));
    // djpeg and cjpeg are checked only when the import part will run.
    if (parts.contains(QStringLiteral("import")) && (!onPath("djpeg") || !onPath("cjpeg")))
        fail("djpeg and cjpeg are needed (package libjpeg-turbo-progs)");

    std::printf("workflow_bench: %d cores, Qt %s, platform %s, load %s\n", QThread::idealThreadCount(),
                qVersion(), qPrintable(QGuiApplication::platformName()), loadAverage().c_str());
    const BenchPhotos::Set photos = BenchPhotos::prepare();
    QuietPrompter prompter;
    // Installed for all parts and removed only after the environment is gone.
    Prompter::install(&prompter);

    ImportFigures import;
    std::vector<ThumbFigures> thumbs;
    ShuffleFigures shuffle;
    ViewerFigures viewer;
    ResponseFigures response;
    MemoryFigures memory;
    TabletFigures tablet;
    ScreensFigures screensShown;
    {
        // One environment for every part, so their orders share one database; it is destroyed
        // before the summary.
        BenchEnv env;
        if (parts.contains(QStringLiteral("import")))
            import = benchImport(env, photos, reps);
        if (parts.contains(QStringLiteral("thumbnails")))
            thumbs = benchThumbnails(env, photos, reps, shuffle);
        if (parts.contains(QStringLiteral("viewer")))
            viewer = benchViewer(env, photos, reps);
        if (parts.contains(QStringLiteral("response")))
            response = benchResponse(env, photos);
        if (parts.contains(QStringLiteral("memory")))
            memory = benchMemory(env, photos);
        if (parts.contains(QStringLiteral("tablet")))
            tablet = benchTablet(env, photos, std::max(5, reps));
        if (parts.contains(QStringLiteral("screens")))
            screensShown = benchScreens(env, photos, reps);
    }
    Prompter::install(nullptr);

    std::printf("\nsummary (medians of %d runs; load now %s):\n", reps, loadAverage().c_str());
    // Each summary line appears only for a part that ran, judged by a figure that part sets above
    // zero or non-empty.
    if (import.files > 0)
        std::printf(
            "  import of %d photos: %.2f s, %.2f cores busy; cp + djpeg|cjpeg per photo %.2f s, less process "
            "start %.2f s; ratio %.2f / %.2f\n",
            import.files, import.wallS, import.cpuS / import.wallS, import.processSumS, import.netSumS,
            import.wallS / import.processSumS, import.wallS / import.netSumS);
    for (const ThumbFigures& t : thumbs)
        std::printf(
            "  1,000 thumbnails from %dx%d small copies: responsive after %.0f ms, all shown after %.0f ms "
            "(%.0f ms with the event loop running)\n",
            t.small.width(), t.small.height(), t.filledMs, t.shownMs, t.loopShownMs);
    if (!thumbs.empty())
        std::printf("  shuffle of 1,000: %.0f ms, %.0f ms with the repaint\n", shuffle.shuffleMs,
                    shuffle.paintedMs);
    if (viewer.photos > 0)
        std::printf(
            "  next photo (%dx%d display copies): after a pause median %.1f ms, max %.1f ms; no pause median "
            "%.1f ms, max %.1f ms (step %d), %.1f ms after step 1 (%d steps each)\n",
            viewer.display.width(), viewer.display.height(), viewer.paused.medianMs, viewer.paused.maxMs,
            viewer.straight.medianMs, viewer.straight.maxMs, viewer.straight.maxStep,
            viewer.straight.maxLaterMs, viewer.paused.steps);
    if (!response.stepping.isEmpty())
        std::printf("  window thread's longest stall: stepping %.1f ms, zooming %.1f ms, filing %.1f ms (opening "
                    "the viewer %.1f ms); zoom first step %.1f ms (%.1f ms looked at first), later steps %.1f ms "
                    "(max %.1f), drag %.1f ms, kept for zooming %.0f MB\n",
                    response.longestStepping, response.longestZooming, response.longestFiling, response.openingMs,
                    response.firstZoomMs, response.firstZoomPrefetchedMs, response.laterZoomMs,
                    response.laterZoomMaxMs, response.dragMs, response.zoomMb);
    if (memory.after > 0)
        std::printf("  resident after stepping through 20 photos: %.0f MiB (peak %.0f); with zooming %.0f MiB "
                    "(peak %.0f)\n",
                    memory.after, memory.peak, memory.afterZoom, memory.peakZoom);
    if (screensShown.steps > 0)
        std::printf("  customer's screen: the viewer painted after median %.1f ms (max %.1f), the counter's preview "
                    "%.1f ms later (max %.1f), %d steps\n",
                    median(screensShown.viewer), maximum(screensShown.viewer), median(screensShown.preview),
                    maximum(screensShown.preview), screensShown.steps);
    if (tablet.photos > 0)
        std::printf("  tablets, %d photos: first screen of thumbnails median %.0f ms, worst %.0f ms (%zu fresh "
                    "browsers); pick shown at the counter median %.1f ms, worst %.1f ms; %d devices at once %.0f "
                    "requests/s, window thread's longest stall %.1f ms (%d over 50 ms); first screen while the "
                    "display copies were made median %.0f ms, worst %.0f ms\n",
                    tablet.photos, median(tablet.firstScreen), maximum(tablet.firstScreen), tablet.firstScreen.size(),
                    median(tablet.pickShown), maximum(tablet.pickShown),
                    tablet.devices.value(QStringLiteral("devices")).toInt(),
                    tablet.devices.value(QStringLiteral("per_s")).toDouble(), tablet.devicesStall, tablet.devicesOver50,
                    median(tablet.firstScreenEarly), maximum(tablet.firstScreenEarly));
    if (prompter.shown > 0)
        std::printf("  %d messages were shown (see stderr)\n", prompter.shown);
    return 0;
}
