/*
 * Tests the command line by running the built program, XP_PROGRAM, as a child process with its own
 * home, configuration, data and runtime folders on the offscreen platform, then checking its exit
 * code, standard output and standard error. The cases cover help and version text, command lines
 * refused with exit code 2, making the working folder and setting the import root, and backup and
 * restore with relative file names and typed confirmation. A last test calls CommandLine::parse,
 * CommandLine::atStart and StartUp::tellOnScreen directly, showing that a refused working folder
 * is also shown in a box through the prompter.
 */
#include "app/CommandLine.h"
#include "app/StartUp.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

// What a run left behind; exitCode stays -1 when the child did not exit normally.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program as a child, with its own home, configuration and runtime folders.
class ProgramTest : public ::testing::Test {
protected:
    // The runtime folder is made owner-only, as Qt expects of XDG_RUNTIME_DIR. start becomes the
    // child's working directory, so relative paths and the default working folder resolve there.
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        QDir(home_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(home_.path()).mkpath(QStringLiteral("start"));
    }

    // Runs the program once with args; probe sets XP_STARTUP_PROBE, and typed is sent to standard
    // input.
    Outcome run(const QStringList& args, bool probe = false, const QByteArray& typed = QByteArray()) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Every folder the program may write under is redirected into home_, so runs never touch
        // the real user's files and each test starts empty.
        e.insert(QStringLiteral("HOME"), home_.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // UTF-8 output matches the fromUtf8 reads below.
        e.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // The first window closes itself once painted, as a cancelled sign-in.
        if (probe)
            e.insert(QStringLiteral("XP_STARTUP_PROBE"), QStringLiteral("1"));
        else
            e.remove(QStringLiteral("XP_STARTUP_PROBE"));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(home_.filePath(QStringLiteral("start")));
        p.start(QStringLiteral(XP_PROGRAM), args);
        // What is typed on the terminal, then end of input.
        p.write(typed);
        // Closing the channel gives the child end of input, so a prompt with nothing typed sees it
        // instead of waiting until the timeout.
        p.closeWriteChannel();
        // A run longer than 60 seconds fails the test, naming the arguments.
        EXPECT_TRUE(p.waitForFinished(60000)) << args.join(QLatin1Char(' ')).toStdString();
        Outcome r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Reads daopianrote from the xtgnset row with ID 1 of the given database file; returns an
    // empty string when the file cannot be opened or read.
    QString importRoot(const QString& database) {
        QString value;
        {
            // The connection lives in its own block so no QSqlDatabase handle remains when
            // removeDatabase drops the named connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("commandline-read"));
            db.setDatabaseName(database);
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("select daopianrote from xtgnset where ID = ?"));
                q.addBindValue(1);
                if (q.exec() && q.next())
                    value = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("commandline-read"));
        return value;
    }

    QTemporaryDir home_;
};

// The hint appended to refusals of the command line itself, though not to refusals of the working
// folder.
const QString seeHelp = QStringLiteral("用 xuanpian --help 查看可用的选项。\n");

TEST_F(ProgramTest, HelpListsEveryOptionAndVersionIsTheProjects) {
    // The long and the short help option must give the same text.
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Outcome r = run({help});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, QString());
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("用法：xuanpian [选项]\n"))) << r.out.toStdString();
        for (const QString& line :
             {QStringLiteral("  --workdir 目录                  在该工作文件夹中运行，数据库 chengfeng.db 放在其中（没有则创建）\n"),
              QStringLiteral("  --import-root 目录              导片路径尚未设置时，把它设为该目录\n"),
              QStringLiteral("  --server 主机[:端口]/数据库     使用数据库服务器，与 --user 一起用；密码在终端输入\n"),
              QStringLiteral("  --user 用户名                   数据库服务器的用户名\n"),
              QStringLiteral("  --copy-to-server 主机[:端口]/数据库\n"),
              QStringLiteral("  --version                       显示版本后退出\n"),
              QStringLiteral("  --backup 文件                   把本机数据库备份到该文件后退出（程序运行时也可以）\n")})
            EXPECT_TRUE(r.out.contains(line)) << line.toStdString();
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("\n不给 --workdir 时的工作文件夹：启动程序时所在的文件夹\n")));
    }
    // Qt's own options are left to Qt.
    for (const QStringList& args : {QStringList{QStringLiteral("--version")},
                                    QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                QStringLiteral("--version")}}) {
        // The same version line must come with and without a leading -platform pair, with nothing
        // on standard error.
        const Outcome v = run(args);
        EXPECT_EQ(v.exitCode, 0);
        EXPECT_EQ(v.out, QStringLiteral("澄枫选片 xuanpian %1\n").arg(QStringLiteral(XP_VERSION)));
        EXPECT_EQ(v.err, QString());
    }
}

TEST_F(ProgramTest, BadCommandLinesAreRefusedWithExitTwo) {
    // An empty plain file, so a working folder below it cannot be created.
    QFile plain(home_.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString underFile = home_.filePath(QStringLiteral("plain.txt/工作"));
    // Each refused command line with the exact standard error it must give; --import-root followed
    // by --version shows that an option is not taken as the missing directory.
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{QStringLiteral("--bogus")}, QStringLiteral("未知的选项：--bogus\n") + seeHelp},
        {{QStringLiteral("--workdir")}, QStringLiteral("选项 --workdir 后面缺少目录。\n") + seeHelp},
        {{QStringLiteral("--import-root"), QStringLiteral("--version")},
         QStringLiteral("选项 --import-root 后面缺少目录。\n") + seeHelp},
        {{QStringLiteral("照片")}, QStringLiteral("多余的参数：照片\n") + seeHelp},
        {{QStringLiteral("--workdir"), underFile},
         QStringLiteral("无法创建工作文件夹 %1，请换一个文件夹。\n").arg(underFile)},
        // Not even root may make files in /proc.
        {{QStringLiteral("--workdir"), QStringLiteral("/proc")},
         QStringLiteral("工作文件夹 /proc 无法写入，请检查权限或换一个文件夹。\n")},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        // Every refusal exits with 2 and prints nothing on standard output.
        EXPECT_EQ(r.exitCode, 2) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, QString());
    }
    // No refusal may leave a database in the start folder, where it would go without --workdir.
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("start/chengfeng.db"))));
}

TEST_F(ProgramTest, WorkdirIsMadeAndImportRootIsSetOnlyWhileEmpty) {
    const QString work = home_.filePath(QStringLiteral("柜台/工作"));
    const QString shoot = home_.filePath(QStringLiteral("拍摄样片"));
    // The probe run creates the two levels of the working folder, neither of which existed, and
    // puts the database there.
    const Outcome first = run({QStringLiteral("--workdir"), work, QStringLiteral("--import-root"), shoot}, true);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(work + QStringLiteral("/chengfeng.db")));
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("start/chengfeng.db"))));
    // The import root was still empty, so --import-root set it.
    EXPECT_EQ(importRoot(work + QStringLiteral("/chengfeng.db")), shoot);

    // A later start keeps what is set; a relative --workdir is taken from where it was started.
    const Outcome again = run({QStringLiteral("--workdir"), QStringLiteral("../柜台/工作"), QStringLiteral("--import-root"),
                           home_.filePath(QStringLiteral("别处"))},
                          true);
    // ../柜台/工作 taken from home_/start is home_/柜台/工作, so the check below reads the same database
    // file as before.
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(importRoot(work + QStringLiteral("/chengfeng.db")), shoot);
}

} // namespace

// Backup and restore run against a working folder made by an earlier probe run, with file names
// given relative to start.
TEST_F(ProgramTest, BackupAndRestoreRunInTheWorkingFolderWithFilesNamedFromWhereTheyWereTyped) {
    const QString work = home_.filePath(QStringLiteral("柜台"));
    // A probe run first creates the working folder and its database.
    ASSERT_EQ(run({QStringLiteral("--workdir"), work}, true).exitCode, 0);
    const QString start = home_.filePath(QStringLiteral("start"));
    const QString copy = start + QStringLiteral("/周一.db");

    Outcome r = run({QStringLiteral("--workdir"), work, QStringLiteral("--backup"), QStringLiteral("周一.db")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The message names the backup by its full path under start, not as typed.
    EXPECT_EQ(r.out, QStringLiteral("数据库已备份到 %1\n").arg(copy));
    ASSERT_TRUE(QFileInfo::exists(copy));

    QFile notes(start + QStringLiteral("/说明.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a database");
    notes.close();
    // A file that is not a database backup is refused with exit code 1 and its full path in the
    // message.
    r = run({QStringLiteral("--workdir"), work, QStringLiteral("--restore"), QStringLiteral("说明.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("%1/说明.txt 不是本程序的数据库备份，未恢复。\n").arg(start));

    // Anything but yes keeps the database; yes puts the backup in place and keeps the one before.
    r = run({QStringLiteral("--workdir"), work, QStringLiteral("--restore"), copy}, false, "no\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("未恢复，数据库没有改变。\n"));
    // Confirmed, the restore prints the prompt on standard output and names the saved copy in a
    // backup folder inside the working folder; the part of the name after the fixed prefix is not
    // checked.
    r = run({QStringLiteral("--workdir"), work, QStringLiteral("--restore"), copy}, false, "yes\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("确定恢复吗？ 输入 yes 确认："))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已恢复。恢复前的数据库保存在 %1/backup/恢复前-").arg(work))) << r.out.toStdString();
}

// Started from the menu nobody reads standard error: the working folder's refusal is shown in a box
// too, through the prompter; under the offscreen platform with the Qt prompter nothing comes up.
TEST(StartUp, AWorkingFolderThatCannotBeUsedIsShownInABox) {
    // This test calls the functions in-process, without the child program.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString readOnly = root.filePath(QStringLiteral("只读"));
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not stop root; the kernel's folder refuses every new file.
    const QString unwritable = geteuid() == 0 ? QStringLiteral("/sys/kernel") : readOnly;
    QFile plain(root.filePath(QStringLiteral("文件")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString underAFile = root.filePath(QStringLiteral("文件/工作"));
    // The two ways a working folder is refused, each with the text CommandLine builds for it.
    const struct {
        const char* what;
        QString folder;
        QString text;
    } cases[] = {
        {"not writable", unwritable, CommandLine::cannotWriteText(unwritable)},
        {"cannot be made", underAFile, CommandLine::cannotCreateText(underAFile)},
    };
    const QString here = QDir::currentPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString refusal;
        const CommandLine::Parsed parsed =
            CommandLine::parse({QStringLiteral("xuanpian"), QStringLiteral("--workdir"), c.folder});
        // atStart refuses with exit code 2 and fills refusal with that text.
        EXPECT_EQ(CommandLine::atStart(parsed, &refusal), std::optional<int>(2));
        EXPECT_EQ(refusal, c.text);
        {
            // While the ScriptedPrompter exists, tellOnScreen shows exactly one box, with the
            // refusal and the warning caption, and returns true.
            ScriptedPrompter prompter;
            EXPECT_TRUE(StartUp::tellOnScreen(refusal));
            EXPECT_EQ(prompter.texts(), QStringList{c.text});
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("警告！"));
        }
        // Once the prompter's block has ended, the same call returns false.
        EXPECT_FALSE(StartUp::tellOnScreen(refusal));
    }
    // A refused working folder leaves the current directory where it was.
    EXPECT_EQ(QDir::currentPath(), here);
    // Write permission is given back before QTemporaryDir removes the tree.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
