/*
 * Exercises the backup and restore of the program's SQLite database file, and the log.
 * Backup::copy is run while another connection commits rows, Backup::restore is given files it
 * must refuse and then a good backup, and Backup::daily is checked for rotation. BackupCommand is
 * checked for its messages and exit codes and for the lock that blocks a restore. Each test builds
 * a TestEnv for its database and folders. rowsIn reads results through a connection of its own, so
 * the checks never go through the connection that wrote the rows.
 */
#include "data/Backup.h"
#include "app/BackupCommand.h"
#include "platform/SingleInstance.h"
#include "platform/FaultPoint.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "support/Photos.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Rows of a table in a database file, read with a connection of its own.
int rowsIn(const QString& file, const QString& table, QString* integrity = nullptr) {
    // Starts at -1, so a file that cannot be opened or a table that cannot be counted fails any
    // count check instead of passing as zero.
    int n = -1;
    {
        // The connection and query live inside this block, so both are destroyed before
        // removeDatabase below. The fixed connection name means two calls must not overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("backup-check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            // integrity_check answers with the single row "ok" for a sound file. It runs only when
            // the caller passes somewhere to put the answer.
            if (integrity && q.exec(QStringLiteral("pragma integrity_check")) && q.next())
                *integrity = q.value(0).toString();
            // A fixed table name of the test's own.
            if (q.exec(QStringLiteral("select count(*) from ") + table) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("backup-check"));
    return n;
}

} // namespace

TEST(Backup, ACopyTakenWhileAnotherConnectionWritesHoldsEveryCommittedRow) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    DbOP& db = env.db();
    // 200 category rows are committed before the copy starts, so the copy must hold exactly 200 of
    // them.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values (?)"), {QStringLiteral("类别%1").arg(i)}), 1);

    // Another connection (the worker, another window) commits rows one by one all along.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    // The writer uses its own QSQLITE connection to the same file, so its commits race the copy
    // inside SQLite itself.
    std::thread writer([&] {
        {
            QSqlDatabase w = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            w.setDatabaseName(Folders::databaseFile());
            ASSERT_TRUE(w.open());
            QSqlQuery q(w);
            // A 5000 ms busy timeout lets an insert wait out a lock held by the copy. An insert
            // that still fails is simply not counted.
            q.exec(QStringLiteral("pragma busy_timeout=5000"));
            // Stops when asked or after 100000 rows, whichever comes first.
            for (int i = 0; !stop && i < 100000; ++i) {
                q.prepare(QStringLiteral("insert into picsave (cusinfoID, littlename) values (1, ?)"));
                q.addBindValue(QStringLiteral("p%1.jpg").arg(i));
                if (q.exec())
                    ++committed;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    });
    // Waits for 50 commits so that the copy starts while rows are still arriving.
    while (committed < 50)
        std::this_thread::yield();
    // before and after bracket the copy. With before = 50 and after = 120, the copy must hold
    // between 50 and 120 photo rows: every row committed when it began, and none that did not yet
    // exist when it ended.
    const int before = committed;
    const QString target = QDir(env.root()).filePath(QStringLiteral("备份/今天.db"));
    QDir().mkpath(QFileInfo(target).path());
    const Backup::Result r = Backup::copy(Folders::databaseFile(), target);
    const int after = committed;
    stop = true;
    writer.join();

    ASSERT_TRUE(r.ok) << r.error;
    QString integrity;
    const int photos = rowsIn(target, QStringLiteral("picsave"), &integrity);
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    EXPECT_EQ(rowsIn(target, QStringLiteral("cplb")), 200);
    EXPECT_GE(photos, before);
    EXPECT_LE(photos, after);
    // The folder holds only the backup, with no temporary or journal file left behind.
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files), QStringList{QStringLiteral("今天.db")});

    // A second backup never writes over a file.
    const Backup::Result again = Backup::copy(Folders::databaseFile(), target);
    // The same target a second time is refused, with the path shown in native separators.
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, QStringLiteral("文件 %1 已存在，请换一个文件名。").arg(QDir::toNativeSeparators(target)));
}

// `--backup` says why a copy could not be written, in Chinese, and leaves no file behind.
TEST(BackupCommand, AFailedBackupSaysItsCause) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    const QDir root(env.root());
    const QString readOnly = root.filePath(QStringLiteral("只读"));
    QDir().mkpath(readOnly);
    // The owner can read and enter the folder but not create files in it.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not stop root; the kernel's folder refuses every new file.
    const QString unwritable = geteuid() == 0 ? QStringLiteral("/sys/kernel") : readOnly;
    // Each case has a trace label, a destination folder, a FaultPoint spec (empty for none) and
    // the exact text expected.
    const struct {
        const char* what;
        QString folder;
        const char* fault;
        QString text;
    } cases[] = {
        {"missing folder", root.filePath(QStringLiteral("没有/这个")), "",
         QStringLiteral("备份失败：目标文件夹 %1 不存在。").arg(root.filePath(QStringLiteral("没有/这个")))},
        {"folder not writable", unwritable, "",
         QStringLiteral("备份失败：目标文件夹 %1 不可写。").arg(unwritable)},
        {"disk full", root.filePath(QStringLiteral("备份")), "backup.write:1",
         QStringLiteral("备份失败：磁盘空间不足，备份没有写完。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(root.filePath(QStringLiteral("备份")));
        // Only the disk-full case arms the backup.write fault point. It is cleared right after the
        // call so that no later case or test inherits it.
        FaultPoint::configure("", c.fault);
        const QString file = QDir(c.folder).filePath(QStringLiteral("今天.db"));
        const BackupCommand::Outcome o = BackupCommand::backup(file);
        FaultPoint::configure("", "");
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.text, c.text);
        EXPECT_FALSE(QFileInfo::exists(file));
        // The folder listing is checked only where the folder exists and belongs to the test.
        // /sys/kernel already holds entries of its own.
        if (QFileInfo(c.folder).isDir() && c.folder != unwritable) {
            // Hidden files are listed too, so a leftover partial or temporary file would show up.
            EXPECT_EQ(QDir(c.folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
    // Gives the owner write permission back once all cases have run.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Backup, RestoreRefusesAFileThatIsNotThisProgramsDatabaseAndPutsABackupBack) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    DbOP& db = env.db();
    const QDir root(env.root());
    // This single category row is what the good backup will hold.
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values ('相册')")), 1);
    const QString good = root.filePath(QStringLiteral("好.db"));
    ASSERT_TRUE(Backup::copy(Folders::databaseFile(), good).ok);

    // The refused files are a text file, a JPEG named .db, an SQLite file with another table, and
    // a path that does not exist.
    const QString text = root.filePath(QStringLiteral("说明.txt"));
    Photos::write(text, QByteArray("not a database"));
    const QString photo = root.filePath(QStringLiteral("照片.db"));
    Photos::write(photo, Photos::jpeg(64, 48, 1));
    const QString other = root.filePath(QStringLiteral("别的程序.db"));
    {
        QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        o.setDatabaseName(other);
        ASSERT_TRUE(o.open());
        // A valid SQLite file, but holding none of the program's tables.
        QSqlQuery(o).exec(QStringLiteral("create table notes (x text)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    const QString missing = root.filePath(QStringLiteral("没有.db"));
    auto shown = [](const QString& f) { return QDir::toNativeSeparators(f); };
    const std::vector<std::pair<QString, QString>> refused = {
        {text, QStringLiteral("%1 不是本程序的数据库备份，未恢复。").arg(shown(text))},
        {photo, QStringLiteral("%1 不是本程序的数据库备份，未恢复。").arg(shown(photo))},
        {other, QStringLiteral("%1 不是本程序的数据库备份，未恢复。").arg(shown(other))},
        {missing, QStringLiteral("找不到备份文件 %1。").arg(shown(missing))},
    };
    // Restore first saves the current database here. It must still be absent after every refusal,
    // which shows the refusal comes before any copying.
    const QString safety = root.filePath(QStringLiteral("恢复前.db"));
    for (const auto& [file, message] : refused) {
        SCOPED_TRACE(file.toStdString());
        const Backup::Result r = Backup::restore(file, Folders::databaseFile(), safety);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, message);
        EXPECT_FALSE(QFile::exists(safety));
    }
    // After all four refusals, the database still has its one row.
    EXPECT_EQ(rowsIn(Folders::databaseFile(), QStringLiteral("cplb")), 1);

    // A good one: what came after the backup is in the safety copy, the database is the backup.
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values ('放大')")), 1);
    const Backup::Result r = Backup::restore(good, Folders::databaseFile(), safety);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(rowsIn(Folders::databaseFile(), QStringLiteral("cplb")), 1);
    EXPECT_EQ(rowsIn(safety, QStringLiteral("cplb")), 2);
}

TEST(Backup, DailyCopiesAreMadeOnceADayAndOnlyTheNewestAreKept) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    const QString folder = QDir(env.workingFolder()).filePath(QStringLiteral("backup"));
    const QDate first(2026, 12, 1);
    for (int d = 0; d < 5; ++d) {
        // Five consecutive days, keeping at most 3 daily copies. Each call names its file with
        // dailyName of that day.
        const Backup::Result r = Backup::daily(Folders::databaseFile(), folder, first.addDays(d), 3);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.file, QDir(folder).filePath(Backup::dailyName(first.addDays(d))));
    }
    // A file of the staff's own stays.
    Photos::write(QDir(folder).filePath(QStringLiteral("chengfeng-手动.db")), QByteArray("x"));
    // A second call on the fifth day writes nothing: it succeeds with an empty file path.
    const Backup::Result sameDay = Backup::daily(Folders::databaseFile(), folder, first.addDays(4), 3);
    EXPECT_TRUE(sameDay.ok);
    EXPECT_TRUE(sameDay.file.isEmpty());
    // Of the five daily copies, only the three newest days remain, next to the hand-made file.
    // Sorting by name puts the dated names in day order.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"chengfeng-20261203.db", "chengfeng-20261204.db", "chengfeng-20261205.db",
                           "chengfeng-手动.db"}));
}

TEST(Log, LinesGoToTheWorkingFoldersLogWithoutPasswordsAndTheLogIsRotated) {
    QTemporaryDir dir;
    // Log writes into a temporary folder here. Setting an empty folder at the end undoes this.
    Log::setFolder(QDir(dir.path()).filePath(QStringLiteral("log")));
    // Pairs of input and expected scrubbed text: a key=value form, a quoted value, a full-width
    // colon, and a line with no password that passes unchanged.
    const std::vector<std::pair<QString, QString>> secrets = {
        {QStringLiteral("connect failed: host=db password=s3cret port=5432"),
         QStringLiteral("connect failed: host=db password=*** port=5432")},
        {QStringLiteral("Password: 'a b'"), QStringLiteral("Password: ***")},
        {QStringLiteral("密码：1234，账号 admin"), QStringLiteral("密码：***，账号 admin")},
        {QStringLiteral("拷贝失败 D:/照片/a.jpg"), QStringLiteral("拷贝失败 D:/照片/a.jpg")},
    };
    for (const auto& [in, out] : secrets)
        EXPECT_EQ(Log::scrub(in), out);

    Log::error(QStringLiteral("数据库"), QStringLiteral("写入失败 password=abc\n第二行"));
    QFile f(Log::file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    // The newline inside the message becomes " | ", so each entry stays on one line, and the
    // password value is scrubbed.
    EXPECT_TRUE(text.contains(QStringLiteral("ERROR 数据库: 写入失败 password=*** | 第二行"))) << text;
    EXPECT_FALSE(text.contains(QStringLiteral("abc")));

    const QString line(1000, QLatin1Char('x'));
    // Writes at least 2 × MaxBytes + 10000 characters of payload, enough to force at least one
    // rotation.
    for (int i = 0; i < 2 * Log::MaxBytes / 1000 + 10; ++i)
        Log::info(QStringLiteral("测试"), line);
    EXPECT_TRUE(QFile::exists(Log::file() + QStringLiteral(".1")));
    // After rotation, the current file stays within MaxBytes plus about two lines of slack.
    EXPECT_LE(QFileInfo(Log::file()).size(), Log::MaxBytes + 2000);
    Log::setFolder(QString());
}

TEST(BackupCommand, RestoreAsksFirstAndKeepsTheDatabaseAsItWas) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    DbOP& db = env.db();
    const QDir root(env.root());
    // Passed to restore as the lock of this session's running program.
    const QString lock = root.filePath(QStringLiteral("lock"));
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values ('相册')")), 1);
    const QString file = root.filePath(QStringLiteral("周一.db"));
    const BackupCommand::Outcome made = BackupCommand::backup(file);
    EXPECT_EQ(made.exitCode, 0);
    EXPECT_EQ(made.text, QStringLiteral("数据库已备份到 %1").arg(QDir::toNativeSeparators(file)));
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into cplb (lbname) values ('放大')")), 1);

    // Declined: nothing changes.
    QString asked;
    // The callback records the question and declines. The result is exit code 1 and a database
    // that keeps both rows.
    BackupCommand::Outcome r = BackupCommand::restore(
        file, [&asked](const QString& q) { asked = q; return false; }, lock);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.text, QStringLiteral("未恢复，数据库没有改变。"));
    EXPECT_TRUE(asked.startsWith(QStringLiteral("将用备份 %1 替换数据库").arg(QDir::toNativeSeparators(file)))) << asked;
    EXPECT_EQ(rowsIn(Folders::databaseFile(), QStringLiteral("cplb")), 2);

    // While the program runs on this counter, in this session or another: refused before anything is asked.
    for (const QString& held : {lock, SingleInstance::workingFolderLockPath()}) {
        SingleInstance running(held);
        ASSERT_TRUE(running.acquire());
        r = BackupCommand::restore(file, [](const QString&) { ADD_FAILURE() << "asked"; return true; }, lock);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.text, QStringLiteral("本程序正在本机运行：请先退出程序，再恢复数据库。"));
    }

    // Accepted: exit code 0, and the database is back to the backup's one row.
    r = BackupCommand::restore(file, [](const QString&) { return true; }, lock);
    EXPECT_EQ(r.exitCode, 0) << r.text;
    EXPECT_EQ(rowsIn(Folders::databaseFile(), QStringLiteral("cplb")), 1);
    // The database as it was before the restore is kept in the working folder's backup folder,
    // matching the 恢复前-*.db pattern. Exactly one such file exists, and it holds both rows.
    const QStringList kept = QDir(QDir(env.workingFolder()).filePath(QStringLiteral("backup")))
                                 .entryList({QStringLiteral("恢复前-*.db")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(rowsIn(QDir(env.workingFolder()).filePath(QStringLiteral("backup/") + kept.first()), QStringLiteral("cplb")), 2);
}
