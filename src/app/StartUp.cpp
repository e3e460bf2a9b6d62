#include "app/StartUp.h"

#include "app/EndWithWindow.h"

#include "orders/Accounts.h"
#include "data/Backup.h"
#include "platform/Clock.h"
#include "data/DataSource.h"
#include "data/ServerOption.h"
#include "data/ServerSettings.h"
#include "ui/settings/ServerSettingsDialog.h"
#include "data/DatabaseCheck.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "ui/common/Prompter.h"
#include "orders/Recovery.h"
#include "data/Schema.h"
#include "platform/SingleInstance.h"
#include "ui/signin/FirstAccountDialog.h"
#include "ui/signin/SignInDialog.h"
#include "orders/SettingsRow.h"
#include "orders/DeliverySplit.h"
#include "ui/workspace/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Measurement hook for bench/StartupBench.cpp, inert unless XP_STARTUP_PROBE is set: once the first
// window has painted, report the shared libraries loaded so far and close it, which ends the program
// as a cancelled sign-in does.
class StartupProbe : public QObject {
public:
    explicit StartupProbe(QDialog* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // Queued, so the paint has reached the screen before the report.
            QTimer::singleShot(0, this, &StartupProbe::report);
        }
        return false;
    }

private:
    void report() {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QSet<QByteArray> libs;
        if (maps.open(QIODevice::ReadOnly))
            for (const QByteArray& line : maps.readAll().split('\n')) {
                const qsizetype path = line.indexOf('/');
                if (path >= 0 && line.indexOf(".so", line.lastIndexOf('/')) >= 0)
                    libs.insert(line.mid(path));
            }
        std::printf("startup-probe window=%s libs=%lld\n", window_->metaObject()->className(),
                    static_cast<long long>(libs.size()));
        std::fflush(stdout);
        window_->reject();
    }

    QDialog* window_;
    bool reported_ = false;
};

void probeStartup(QDialog* firstWindow) {
    if (qEnvironmentVariableIsSet("XP_STARTUP_PROBE"))
        firstWindow->installEventFilter(new StartupProbe(firstWindow));
}

} // namespace

namespace StartUp {

void useChineseFont(QApplication& app) {
    const QStringList families = QFontDatabase::families();
    for (const QString& f : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")}) {
        if (families.contains(f)) {
            QFont font(f);
            font.setPointSize(10);
            app.setFont(font);
            return;
        }
    }
}

void useChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool tellOnScreen(const QString& text) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !Prompter::isInstalled())
        return false;
    Prompter::current().message(nullptr, text, QStringLiteral("警告！"));
    return true;
}

namespace {

enum class Session { End, Again };

QString dailyBackupFailedText(const QString& why) {
    return QStringLiteral("今天的数据库备份没有做成：%1\n请检查工作文件夹中的 backup 文件夹和磁盘空间。").arg(why);
}

// Today's copy of the embedded file in the working folder's backup/, off the window thread (a large
// file takes seconds); a server is backed up with its own tools.
void startDailyBackup(DbOP& db, QWidget* window) {
    if (db.isServer())
        return;
    const std::optional<SettingsRow> s = SettingsRow::load(db);
    const int keep = s ? s->backupkeep : Backup::DefaultKeep;
    const QString file = Folders::databaseFile();
    const QString folder = QDir(Folders::workingFolder()).filePath(QStringLiteral("backup"));
    const QDate today = Clock::now().date();
    QPointer<QWidget> over(window);
    QThreadPool::globalInstance()->start([file, folder, today, keep, over] {
        const Backup::Result r = Backup::daily(file, folder, today, keep);
        if (r.ok) {
            if (!r.file.isEmpty())
                Log::info(QStringLiteral("备份"), QStringLiteral("每日备份：%1").arg(r.file));
            return;
        }
        Log::error(QStringLiteral("备份"), r.error);
        // Staff are told, once a session, so a studio never runs for weeks without copies unawares.
        static std::atomic<bool> told{false};
        if (over && !told.exchange(true))
            QMetaObject::invokeMethod(over.data(), [over, text = dailyBackupFailedText(r.error)] {
                if (over)
                    Prompter::current().message(over.data(), text, QStringLiteral("警告！"));
            }, Qt::QueuedConnection);
    });
}

// --import-root names the folder the import dialog starts in, only while none is set: a start
// script may pass it every time without undoing what the user chose in 系统设置.
void useImportRoot(DbOP& db, const QString& folder) {
    if (folder.isEmpty())
        return;
    std::optional<SettingsRow> s = SettingsRow::load(db);
    if (!s || !s->daopianrote.isEmpty())
        return;
    s->daopianrote = folder;
    if (!s->save(db))
        std::fprintf(stderr, "%s\n", QStringLiteral("导片路径未能设为 %1。").arg(folder).toLocal8Bit().constData());
}

// One pass from the data source to the end of the main window. Again when the user chose another
// database server, which needs a fresh start from the data source.
Session session(QApplication& app, Prompter& p, const CommandLine::Parsed& options) {
    DataSource::registerDefault();
    // A damaged file is kept aside before anything could write into it.
    if (const QString damaged = DatabaseCheck::atStart(); !damaged.isEmpty()) {
        p.message(nullptr, damaged, DatabaseCheck::caption());
        return Session::End;
    }
    // A server that cannot be reached offers its settings window instead of ending the program.
    ServerSettingsDialog::StartConnection connection = ServerSettingsDialog::connectAtStart(p, [] {
        ServerSettingsDialog settings;
        return settings.exec() == QDialog::Accepted;
    });
    if (!connection.db)
        return connection.again ? Session::Again : Session::End;
    std::unique_ptr<DbOP> loginDb = std::move(connection.db);
    if (!Schema::ensure(*loginDb)) {
        p.message(nullptr, QStringLiteral("数据库文件无法初始化，程序将退出。"), QStringLiteral("警告！"));
        return Session::End;
    }
    useImportRoot(*loginDb, options.value(QStringLiteral("--import-root")));
    // Before any window or the background worker looks at an order.
    const QString recovered = Recovery::messageOf(Recovery::atStart(*loginDb));
    if (!recovered.isEmpty())
        p.message(nullptr, recovered, QString());
    // A delivery folder whose swap was cut short: the earlier one back, or the new one kept (a
    // half-built folder of a run that is still at work elsewhere stays); a finished delivery whose
    // order was not marked done is marked now.
    if (const std::optional<SettingsRow> s = SettingsRow::load(*loginDb)) {
        const DeliverySplit::RunGone gone = DeliverySplit::runsGone(*loginDb);
        for (const QString& root : {s->fenpianrote, s->shejirote}) {
            DeliverySplit::recoverAll(root, Clock::now().date(), gone);
            DeliverySplit::markDelivered(*loginDb, root, Clock::now().date());
        }
    }

    const std::optional<bool> accounts = Accounts::anyAccount(*loginDb);
    if (!accounts) {
        p.message(nullptr, QStringLiteral("无法读取账号信息，程序将退出。请检查数据库后重新启动。"),
                  QStringLiteral("警告！"));
        return Session::End;
    }
    if (!*accounts) {
        FirstAccountDialog first(loginDb.get());
        probeStartup(&first);
        if (first.exec() != QDialog::Accepted)
            return Session::End;
    }

    auto login = std::make_unique<SignInDialog>();
    login->loginDb = loginDb.get();
    probeStartup(login.get());
    if (!login->RunModal())
        return login->dataSourceChanged ? Session::Again : Session::End;

    QApplication::setApplicationDisplayName(QStringLiteral("澄枫选片软件"));
    MainWindow mainDlg;
    new EndWithWindow(mainDlg);
    mainDlg.workspace().signIn(login->typedName());
    // Manager accounts see the same window: there is no user management window.
    login.reset();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainDlg.setGeometry(screen->availableGeometry());
    mainDlg.showMaximized();
    // The main window has set the roots; an unreachable shared folder is said once, over it, and
    // the counter goes on (an import then fails with its own message).
    const QStringList unwritable = UnwritableSharedRoots(*loginDb);
    if (!unwritable.isEmpty()) {
        QStringList lines;
        for (const QString& folder : unwritable)
            lines.append(unwritableSharedRootText(folder));
        QTimer::singleShot(0, &mainDlg, [&p, &mainDlg, text = lines.join(QLatin1Char('\n'))] {
            p.message(&mainDlg, text, QStringLiteral("警告！"));
        });
    }
    startDailyBackup(*loginDb, &mainDlg);
    // A counter left running for days still gets its copy each day.
    QTimer daily;
    daily.setInterval(60 * 60 * 1000);
    QObject::connect(&daily, &QTimer::timeout, &mainDlg, [&loginDb, &mainDlg] { startDailyBackup(*loginDb, &mainDlg); });
    daily.start();
    app.exec();
    return Session::End;
}

} // namespace

int run(QApplication& app, const CommandLine::Parsed& options) {
    Prompter& p = Prompter::current();
    Log::setFolder(QDir(Folders::workingFolder()).filePath(QStringLiteral("log")));
    Log::installQtHandler();
    Log::info(QStringLiteral("启动"), CommandLine::versionText());
    SingleInstance instance;
    SingleInstance folderInstance(SingleInstance::workingFolderLockPath());
    if (!instance.acquire() || !folderInstance.acquire()) {
        p.message(nullptr, SingleInstance::alreadyRunningText(), QString());
        return 0;
    }
    try {
        // A studio network: the server is named on the command line, the password typed on the terminal.
        const ServerOption::Parsed server = ServerOption::parse(app.arguments());
        if (server.given) {
            if (!server.refusal.isEmpty()) {
                std::fprintf(stderr, "%s\n", server.refusal.toLocal8Bit().constData());
                return 2;
            }
            DataSourceEntry e = server.entry;
            e.password = ServerOption::askPassword(QStringLiteral("数据库用户 %1 的密码：").arg(e.user));
            DataSource::remove(DataSource::Name);
            DataSource::add(DataSource::Name, e);
        }
        while (session(app, p, options) == Session::Again) {
        }
    } catch (const std::exception& e) {
        p.message(nullptr, QString::fromUtf8(e.what()), QStringLiteral("错误"));
    } catch (...) {
        p.message(nullptr, QString(), QStringLiteral("错误"));
    }
    return 0;
}

} // namespace StartUp
