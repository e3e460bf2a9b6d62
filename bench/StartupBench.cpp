// The program's start-up: from the spawn of xuanpian to its first window painted (the sign-in
// window; the working folder holds a database with an account, so no first-run dialog comes first).
// The program reports itself through its XP_STARTUP_PROBE hook (src/app/StartUp.cpp), which also
// counts the shared libraries it has loaded by then; `ldd` gives those it needs to start at all.
// Usage: startup_bench [path/to/xuanpian]   (default: ../src/xuanpian from this binary)
// XP_BENCH_REPETITIONS sets the timed runs (default 5); QT_QPA_PLATFORM the platform (default
// offscreen; xcb under an X server).

#include "orders/Accounts.h"
#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "startup_bench: %s\n", qPrintable(what));
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A working folder whose database has one account, and configuration and runtime folders of its
// own, so neither the user's data source file nor a running copy's lock is touched.
class StartEnv {
  public:
    StartEnv() : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("xp-startup-XXXXXX"))) {
        if (!dir_.isValid())
            fail(QStringLiteral("no temporary folder"));
        for (const char* sub : {"work", "config", "runtime"})
            QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
        // Qt ignores a runtime folder others may enter.
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The same data source file the program finds under XDG_CONFIG_HOME, pointing at the same
        // database (its working folder is the one it is started in).
        Folders::setWorkingFolder(path(QStringLiteral("work")));
        Folders::setDataSourceFile(path(QStringLiteral("config/xuanpian/datasources.ini")));
        DataSource::registerDefault();
        {
            DbOP db;
            if (!Schema::ensure(db) || !Accounts::create(db, QStringLiteral("admin"), QStringLiteral("bench"), true))
                fail(QStringLiteral("cannot make the database"));
        }
        Folders::setWorkingFolder(QString());
        Folders::setDataSourceFile(QString());
    }

    QString path(const QString& sub) const { return QDir(dir_.path()).filePath(sub); }

  private:
    QTemporaryDir dir_;
};

struct Run {
    double ms = 0;
    int libs = -1;
    QString window;
};

// Spawn to the probe's line, wall time.
Run startOnce(const QString& program, const StartEnv& env, const QProcessEnvironment& vars) {
    QProcess p;
    p.setWorkingDirectory(env.path(QStringLiteral("work")));
    p.setProcessEnvironment(vars);
    Run r;
    QByteArray out;
    const auto start = SteadyClock::now();
    p.start(program, {});
    while (!out.contains('\n') && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    r.ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    if (!p.waitForFinished(10000))
        p.kill();
    const QString line = QString::fromLocal8Bit(out).trimmed();
    if (!line.startsWith(QStringLiteral("startup-probe")) || p.exitCode() != 0)
        fail(QStringLiteral("no probe line from %1 (exit %2): %3\n%4")
                 .arg(program)
                 .arg(p.exitCode())
                 .arg(line, QString::fromLocal8Bit(p.readAllStandardError())));
    for (const QString& field : line.split(QLatin1Char(' '))) {
        if (field.startsWith(QStringLiteral("libs=")))
            r.libs = field.mid(5).toInt();
        else if (field.startsWith(QStringLiteral("window=")))
            r.window = field.mid(7);
    }
    return r;
}

// Libraries the loader maps before main (linux-vdso is no file).
int lddCount(const QString& program) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return -1;
    int n = 0;
    for (const QByteArray& line : ldd.readAllStandardOutput().split('\n'))
        if (line.contains(".so") && !line.contains("linux-vdso"))
            ++n;
    return n;
}

std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 2).toStdString()
                                       : std::string("?");
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString program = QFileInfo(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                : QCoreApplication::applicationDirPath() +
                                                      QStringLiteral("/../src/xuanpian"))
                                .canonicalFilePath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        fail(QStringLiteral("no program (build the target xuanpian, or give its path)"));
    int reps = 5;
    if (const char* v = std::getenv("XP_BENCH_REPETITIONS"))
        reps = std::max(1, std::atoi(v));
    const QString platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                 ? QStringLiteral("offscreen")
                                 : qEnvironmentVariable("QT_QPA_PLATFORM");

    StartEnv env;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert(QStringLiteral("XP_STARTUP_PROBE"), QStringLiteral("1"));
    vars.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    vars.insert(QStringLiteral("XDG_CONFIG_HOME"), env.path(QStringLiteral("config")));
    vars.insert(QStringLiteral("XDG_RUNTIME_DIR"), env.path(QStringLiteral("runtime")));

    // The program folder is the binary's own; start-up must leave nothing new in it.
    const QString programFolder = QFileInfo(program).absolutePath();
    const QStringList before = entries(programFolder);

    std::printf("startup_bench: %s, %d cores, platform %s, load %s; %d runs after one not counted\n",
                qPrintable(program), QThread::idealThreadCount(), qPrintable(platform), loadAverage().c_str(), reps);
    // Not counted: puts the program and its libraries in the page cache.
    startOnce(program, env, vars);
    std::vector<double> ms;
    Run last;
    for (int i = 0; i < reps; ++i) {
        last = startOnce(program, env, vars);
        ms.push_back(last.ms);
        std::printf("  run %d: %.1f ms to %s, %d libraries\n", i + 1, last.ms, qPrintable(last.window), last.libs);
        std::fflush(stdout);
    }
    const QStringList after = entries(programFolder);
    for (const QString& e : after)
        if (!before.contains(e))
            std::fprintf(stderr, "startup_bench: start-up left %s in %s\n", qPrintable(e), qPrintable(programFolder));

    std::printf("start-up to the first window (%s) painted: median %.1f ms, min %.1f ms (load now %s)\n",
                qPrintable(last.window), median(ms), *std::min_element(ms.begin(), ms.end()),
                loadAverage().c_str());
    std::printf("shared libraries loaded by then: %d; needed by the binary (ldd): %d\n", last.libs,
                lddCount(program));
    return 0;
}
