// The program's file and folder dialogs, browsed to the folder that holds the database, must leave
// the database's locks in place: checked from outside by the sqlite3 command, as another program
// on the counter would see the file.
#include "ui/catalogue/ActivityPicturesWindow.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "ui/common/Prompter.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/common/UiLanguage.h"
#include "app/StartUp.h"
#include "ui/import/ImportDialog.h"
#include "orders/DisplayCopyWorker.h"
#include "ui/records/RecordsWindow.h"
#include "ui/report/ReportWindow.h"
#include "support/TestEnv.h"
#include "ui/workspace/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QStringList databaseNames = {"chengfeng.db", "chengfeng.db-wal", "chengfeng.db-shm"};

// The sqlite3 command's output and error text, trimmed.
QString outside(const QString& db, const QString& sql) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 0"), db, sql});
    if (!p.waitForFinished(30000))
        return QStringLiteral("sqlite3 did not finish");
    return QString::fromUtf8(p.readAll()).trimmed();
}

// What one dialog showed while it was browsed.
struct Browsed {
    QString title;
    QStringList listed;  // names in the dialog's own view of the database's folder
    QStringList buttons; // texts of its buttons
    QString lookIn;
    QStringList unexpected; // message boxes that came up instead
};

// Waits for the next modal file dialog, browses the database's folder in it, asks the model for
// every entry's icon and type as a view in detail mode does, and closes it.
class DialogBrowser {
  public:
    explicit DialogBrowser(QString folder) : folder_(std::move(folder)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    }

    Browsed run(const std::function<void()>& open) {
        result_ = Browsed();
        seen_ = false;
        timer_.start();
        open();
        timer_.stop();
        EXPECT_TRUE(seen_) << "no file dialog came up";
        return result_;
    }

  private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            result_.unexpected << box->text();
            box->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || seen_)
            return;
        seen_ = true;
        timer_.stop();
        browse(*dialog);
        dialog->reject();
    }

    void browse(QFileDialog& dialog) {
        result_.title = dialog.windowTitle();
        auto* fs = dialog.findChild<QFileSystemModel*>();
        if (!fs) {
            ADD_FAILURE() << "not Qt's own dialog";
            return;
        }
        dialog.setViewMode(QFileDialog::Detail);
        // As a user who types "*" into the name box: every file of the folder is a candidate.
        if (dialog.fileMode() != QFileDialog::Directory)
            dialog.setNameFilter(QStringLiteral("*"));
        QSignalSpy loaded(fs, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(folder_);
        // Every entry of the folder has been through the icon provider once the folder is loaded.
        EXPECT_TRUE(loaded.wait(5000) || fs->rootPath() == folder_);
        const QModelIndex root = fs->index(folder_);
        for (int row = 0; row < fs->rowCount(root); ++row) {
            for (int column = 0; column < fs->columnCount(root); ++column) {
                const QModelIndex i = fs->index(row, column, root);
                fs->data(i, Qt::DisplayRole);
                fs->data(i, Qt::DecorationRole);
                fs->data(i, Qt::ToolTipRole);
            }
        }
        QTest::qWait(100); // painted once in detail mode
        if (auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"))) {
            const QAbstractItemModel* shown = list->model();
            for (int row = 0; row < shown->rowCount(list->rootIndex()); ++row)
                result_.listed << shown->index(row, 0, list->rootIndex()).data().toString();
        }
        if (auto* box = dialog.findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                result_.buttons << b->text();
        if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel")))
            result_.lookIn = label->text();
    }

    QString folder_;
    QTimer timer_;
    Browsed result_;
    bool seen_ = false;
};

// Every file and folder dialog of the program, opened the way a user opens it.
struct Dialogs {
    TestEnv& env;
    MainWindow main;

    explicit Dialogs(TestEnv& e) : env(e) {}

    std::vector<std::pair<QString, std::function<void()>>> all() {
        std::vector<std::pair<QString, std::function<void()>>> d;
        d.emplace_back(QStringLiteral("活动图片"), [this] {
            ActivityPicturesWindow w;
            const QDir program(env.workingFolder());
            w.loadSuit(&env.db(), program.filePath(QStringLiteral("suit/BigPic")),
                       program.filePath(QStringLiteral("suit/SmallPic")));
            w.show();
            w.btn_picrote->click();
        });
        for (const char* button :
             {"btn_daoru", "btn_fenpian", "btn_sheji", "btn_copyrote", "btn_littlerote", "btn2"}) {
            d.emplace_back(QStringLiteral("系统设置 ") + QLatin1String(button), [this, button] {
                SettingsWindow w;
                w.LoadSettings(&env.db());
                w.show();
                w.findChild<QPushButton*>(QLatin1String(button))->click();
            });
        }
        d.emplace_back(QStringLiteral("导入照片"), [this] {
            ImportDialog w(main, &main);
            w.LoadDefaults(&main.mainDb());
            w.show();
            w.btn_rot->click();
        });
        d.emplace_back(QStringLiteral("已导照片"), [this] {
            RecordsWindow w(main, &main);
            w.loadRecords(&main.mainDb());
            w.show();
            w.btn_rot->click();
        });
        d.emplace_back(QStringLiteral("另存为PDF"), [] {
            ReportWindow w;
            w.show();
            w.btn_pdf->click();
        });
        return d;
    }
};

// The program's connection still holds its locks: an outside read leaves the write-ahead log in
// place, and an outside change of the journal mode (which needs the file to itself) is refused.
void expectLocksHeld(const QString& db, const QString& after) {
    EXPECT_EQ(outside(db, QStringLiteral("select count(*) from xtgnset;")), QStringLiteral("1")) << after;
    EXPECT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal"))) << "write-ahead log removed after " << after;
    EXPECT_NE(outside(db, QStringLiteral("PRAGMA journal_mode=DELETE;")), QStringLiteral("delete")) << after;
    EXPECT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal"))) << after;
}

void browseEveryDialog(TestEnv& env, bool checkEach) {
    Prompter::install(nullptr); // the real dialogs
    UiLanguage::installChinese(*qApp);
    Dialogs dialogs(env);
    dialogs.main.show();
    DialogBrowser browser(env.workingFolder());
    const QString db = Folders::databaseFile();
    for (const auto& [name, open] : dialogs.all()) {
        const Browsed b = browser.run(open);
        for (const QString& n : databaseNames)
            EXPECT_FALSE(b.listed.contains(n)) << name << " lists " << n;
        EXPECT_TRUE(b.unexpected.isEmpty()) << name << ": " << b.unexpected.join(QStringLiteral(" / "));
        if (checkEach)
            expectLocksHeld(db, name);
    }
    dialogs.main.displayCopyWorker->waitIdle();
}

} // namespace

TEST(DatabaseLocks, EveryDialogLeavesTheLocksInPlace) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values ('放大')"));
    browseEveryDialog(env, true);
    EXPECT_EQ(env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values ('相册')")), 1);
    const DbRows rows = env.db().query(QStringLiteral("select count(*) as n from cplb"));
    EXPECT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 2);
}

TEST(DatabaseLocks, DialogsSpeakChinese) {
    TestEnv env;
    Prompter::install(nullptr);
    ASSERT_TRUE(UiLanguage::installChinese(*qApp));
    DialogBrowser browser(env.workingFolder());
    const Browsed open =
        browser.run([] { Prompter::current().chooseFile(nullptr, "选择图片", "图片 (*.jpg)", QString()); });
    EXPECT_EQ(open.title, QStringLiteral("选择图片"));
    EXPECT_EQ(open.buttons, (QStringList{"打开(&O)", "取消"}));
    EXPECT_EQ(open.lookIn, QStringLiteral("查找范围："));
}

// The detail view's date column reads in Chinese, as the rest of the dialog, and is wide enough
// for the whole date.
TEST(FileDialogs, DatesAreChineseAndShownWhole) {
    TestEnv env;
    Prompter::install(nullptr);
    ASSERT_TRUE(UiLanguage::installChinese(*qApp));
    const QLocale before;
    StartUp::useChineseLocale();
    const QString folder = QDir(env.root()).filePath(QStringLiteral("照片"));
    QDir().mkpath(folder);
    QFile photo(QDir(folder).filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close(); // the write reaches the file at close, which sets the time again
    ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(photo.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(15, 20, 53)), QFileDevice::FileModificationTime));
    photo.close();
    QString date;
    int width = 0, needed = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        dialog->setViewMode(QFileDialog::Detail);
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (tree) {
            for (int i = 0; i < 250 && tree->model()->rowCount(tree->rootIndex()) < 1; ++i)
                QTest::qWait(20); // the folder is listed through queued updates
            date = tree->model()->index(0, 3, tree->rootIndex()).data().toString();
            width = tree->header()->sectionSize(3);
            needed = tree->header()->fontMetrics().horizontalAdvance(date);
        }
        dialog->reject();
    });
    poll.start();
    Prompter::current().chooseFile(nullptr, QStringLiteral("选择图片"), QStringLiteral("图片 (*.jpg)"), folder);
    QLocale::setDefault(before);
    EXPECT_EQ(date, QStringLiteral("2026/12/14 15:20"));
    EXPECT_GT(width, needed);
}

// Run by WritesAfterTheDialogsSurviveAKill in a child process, which it kills.
TEST(DatabaseLocks, DISABLED_ChildBrowsesWritesAndIsKilled) {
    const QString root = qEnvironmentVariable("XP_LOCKS_ROOT");
    ASSERT_FALSE(root.isEmpty());
    TestEnv env(root);
    browseEveryDialog(env, false);
    // What another program on the counter does now and then.
    outside(Folders::databaseFile(), QStringLiteral("select count(*) from userinfo;"));
    ASSERT_EQ(env.db().ExecSql(QStringLiteral("insert into cplb (lbname) values ('写在对话框之后')")), 1);
    ::kill(::getpid(), SIGKILL);
}

TEST(DatabaseLocks, WritesAfterTheDialogsSurviveAKill) {
    XP_EMBEDDED_ONLY();
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XP_LOCKS_ROOT"), dir.path());
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DatabaseLocks.DISABLED_ChildBrowsesWritesAndIsKilled")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString said = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Failure"))) << said.toStdString();

    TestEnv restarted(dir.path());
    const DbRows rows = restarted.db().query(QStringLiteral("select lbname from cplb"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.field(QStringLiteral("lbname")), QStringLiteral("写在对话框之后"));
    EXPECT_EQ(outside(Folders::databaseFile(), QStringLiteral("PRAGMA quick_check;")), QStringLiteral("ok"));
}
