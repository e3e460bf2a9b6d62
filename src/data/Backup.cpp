#include "data/Backup.h"

#include "data/Schema.h"
#include "platform/FaultPoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QThread>
#include <sqlite3.h>

namespace {

QString diskFullText() {
    return QStringLiteral("磁盘空间不足，备份没有写完。");
}

// One sqlite3 connection, closed when it goes.
class Connection {
public:
    Connection(const QString& path, int flags) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK) {
            error_ = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }
    QString error() const {
        if (db_ && sqlite3_errcode(db_) == SQLITE_FULL)
            return diskFullText();
        return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : error_;
    }

    // The first column of the first row; nothing when the statement fails.
    bool scalar(const char* sql, QString* out) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            *out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

private:
    sqlite3* db_ = nullptr;
    QString error_;
};

// All pages of `from` into `to` in one step: one read transaction, so the copy is what was
// committed when it began. Writers of WAL databases go on meanwhile; a lock is waited for.
QString pages(const Connection& from, const Connection& to) {
    sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!b)
        return to.error();
    // Each step waits the busy timeout for a lock already; a few steps are enough.
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 3; ++tries) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(50);
    }
    if (FaultPoint::fails("backup.write"))
        rc = SQLITE_FULL;
    const int finished = sqlite3_backup_finish(b);
    if (rc == SQLITE_FULL)
        return diskFullText();
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return QStringLiteral("数据库正被另一个程序占用，请稍后再试");
    if (rc != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(rc));
    if (finished != SQLITE_OK)
        return to.error();
    return QString();
}

// Each copy writes its own part file: two copies to one name never write into each other's.
// The pages of the database file `source` into `target`; a copy of its own (ownFile) is one file
// without a journal beside it. Empty when done, otherwise why not.
QString copyPages(const QString& source, int sourceFlags, const QString& target, bool ownFile) {
    const Connection from(source, sourceFlags);
    const Connection to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!from.get())
        return from.error();
    if (!to.get())
        return to.error();
    QString why = pages(from, to);
    QString mode;
    if (why.isEmpty() && ownFile && !to.scalar("pragma journal_mode=delete", &mode))
        why = to.error();
    return why;
}

QString partName(const QString& target) {
    return QStringLiteral("%1.part-%2-%3")
        .arg(target)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

namespace Backup {

QString dailyName(const QDate& day) {
    return QStringLiteral("chengfeng-%1.db").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

Result copy(const QString& source, const QString& target) {
    Result r;
    if (!QFileInfo(source).isFile()) {
        r.error = QStringLiteral("找不到数据库文件 %1。").arg(QDir::toNativeSeparators(source));
        return r;
    }
    if (QFileInfo::exists(target)) {
        r.error = QStringLiteral("文件 %1 已存在，请换一个文件名。").arg(QDir::toNativeSeparators(target));
        return r;
    }
    // Said by cause: SQLite would only say "unable to open database file" for either.
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        r.error = QStringLiteral("备份失败：目标文件夹 %1 不存在。").arg(QDir::toNativeSeparators(folder));
        return r;
    }
    // A file made and removed: permission bits say nothing for root or a read-only mount.
    if (QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".xuanpian-XXXXXX"))); !probe.open()) {
        r.error = QStringLiteral("备份失败：目标文件夹 %1 不可写。").arg(QDir::toNativeSeparators(folder));
        return r;
    }
    const QString part = partName(target);
    // Read-write: a WAL database is read with its shared-memory index, which a reader also writes.
    QString why = copyPages(source, SQLITE_OPEN_READWRITE, part, true);
    if (why.isEmpty() && !QFile::rename(part, target))
        why = QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(target));
    if (!why.isEmpty()) {
        QFile::remove(part);
        r.error = QStringLiteral("备份失败：%1").arg(why);
        return r;
    }
    r.ok = true;
    r.file = target;
    return r;
}

QString checkRestorable(const QString& file) {
    const QString shown = QDir::toNativeSeparators(file);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("找不到备份文件 %1。").arg(shown);
    const QString notOurs = QStringLiteral("%1 不是本程序的数据库备份，未恢复。").arg(shown);
    const Connection db(file, SQLITE_OPEN_READONLY);
    if (!db.get())
        return notOurs;
    QString check;
    if (!db.scalar("pragma quick_check", &check))
        return notOurs;
    if (check != QLatin1String("ok"))
        return QStringLiteral("备份文件 %1 已损坏，未恢复。").arg(shown);
    QString tables;
    if (!db.scalar("select count(*) from sqlite_master where type = 'table' and name in "
                   "('customerinfo', 'picsave', 'xtgnset', 'cplb', 'userinfo')",
                   &tables) ||
        tables != QLatin1String("5"))
        return notOurs;
    QString version;
    if (db.scalar("select version from schemainfo", &version) && version.toInt() > Schema::CurrentVersion)
        return QStringLiteral("备份文件 %1 来自更新版本的程序，本程序无法使用，未恢复。").arg(shown);
    return QString();
}

Result restore(const QString& backupFile, const QString& databaseFile, const QString& safetyCopy) {
    Result r;
    r.error = checkRestorable(backupFile);
    if (!r.error.isEmpty())
        return r;
    if (QFileInfo::exists(databaseFile)) {
        const Result safety = copy(databaseFile, safetyCopy);
        if (!safety.ok) {
            r.error = QStringLiteral("无法先保存当前数据库，未恢复。%1").arg(safety.error);
            return r;
        }
    }
    const QString why = copyPages(backupFile, SQLITE_OPEN_READONLY, databaseFile, false);
    if (!why.isEmpty()) {
        r.error = QStringLiteral("恢复失败，数据库保持原样：%1").arg(why);
        return r;
    }
    r.ok = true;
    r.file = databaseFile;
    return r;
}

Result daily(const QString& databaseFile, const QString& folder, const QDate& today, int keep) {
    Result r;
    if (!QDir().mkpath(folder)) {
        r.error = QStringLiteral("无法建立备份文件夹 %1").arg(QDir::toNativeSeparators(folder));
        return r;
    }
    const QDir dir(folder);
    const QString todays = dir.filePath(dailyName(today));
    if (!QFileInfo::exists(todays)) {
        r = copy(databaseFile, todays);
        if (!r.ok)
            return r;
    }
    r.ok = true;
    static const QRegularExpression daily(QStringLiteral("^chengfeng-\\d{8}\\.db$"));
    QStringList copies = dir.entryList({QStringLiteral("chengfeng-*.db")}, QDir::Files, QDir::Name | QDir::Reversed);
    copies = copies.filter(daily);
    for (int i = std::max(keep, 1); i < copies.size(); ++i)
        QFile::remove(dir.filePath(copies.at(i)));
    return r;
}

} // namespace Backup
