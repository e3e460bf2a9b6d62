/*
 * Copies this program's local SQLite file into an empty database on a server, from the command
 * line. fromCommandLine checks the options, takes the single-instance lock, opens the file
 * read-only, checks its schema version, asks the password and connects. Copier then reads the
 * file's tables and columns, refuses a server already holding any of them, has Schema::ensure
 * create them, and copies every row inside one server transaction, moving identity sequences and
 * comparing row counts before the commit. When anything fails after the tables are made, undo
 * rolls back and drops them, so the copy can be run again.
 */
#include "data/CopyToServer.h"

#include "data/DbOP.h"
#include "platform/Folders.h"
#include "data/Schema.h"
#include "data/ServerOption.h"
#include "platform/SingleInstance.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace CopyToServer {
namespace {

// Each ReadOnlyFile takes the next number for its connection name (copy-source-0, copy-source-1,
// ...), so two can be open at once.
QAtomicInt connectionCounter;

// Ends both the failure text written by undo and the success report.
const QString fileUnchanged = QStringLiteral("本机数据库文件未作改动。");

// Names come from the file: only plain ones are ever put into a statement, and then quoted.
bool plainName(const QString& name) {
    // "customerinfo" passes, "order items" and "2nd" do not; a rejected name never reaches a
    // statement.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return form.match(name).hasMatch();
}

QString notFoundText(const QString& path) {
    return QStringLiteral("找不到本机数据库文件 %1。请在本机的工作文件夹（平时启动程序的文件夹）中运行此命令。")
        .arg(Folders::shown(path));
}

struct Failure {
    QString text;
    QString detail;
};

// The file's schema must be the one the server gets: an older file is upgraded by the program
// itself, never here, where the file is only read.
std::optional<Failure> checkVersion(const QSqlDatabase& source) {
    const QString path = Folders::shown(source.databaseName());
    QSqlQuery q(source);
    if (!q.exec(QStringLiteral("select name from sqlite_master where type = 'table' and name = 'schemainfo'")))
        return Failure{QStringLiteral("无法读取本机数据库文件 %1，复制没有开始。").arg(path), q.lastError().text()};
    if (!q.next())
        return Failure{QStringLiteral("本机数据库文件 %1 不是本程序的数据库（没有版本记录），无法复制。").arg(path), {}};
    if (!q.exec(QStringLiteral("select version from schemainfo")))
        return Failure{QStringLiteral("无法读取本机数据库文件 %1，复制没有开始。").arg(path), q.lastError().text()};
    // A schemainfo table without a row counts as version 0, so it is refused as too old.
    const int version = q.next() ? q.value(0).toInt() : 0;
    // With CurrentVersion 4, a file at 3 is sent to be upgraded by a normal start, and one at 5 is
    // sent to a newer program.
    if (version < Schema::CurrentVersion)
        return Failure{QStringLiteral("本机数据库文件的版本是 %1，本程序需要版本 %2。请先在本机正常启动一次程序（它会把文件升级到"
                                      "新版本），退出程序后再复制。")
                           .arg(version)
                           .arg(Schema::CurrentVersion),
                       {}};
    if (version > Schema::CurrentVersion)
        return Failure{QStringLiteral("本机数据库文件的版本是 %1，比本程序的版本 %2 新。请用新版程序复制。")
                           .arg(version)
                           .arg(Schema::CurrentVersion),
                       {}};
    return std::nullopt;
}

struct SourceTable {
    QString name;
    QStringList columns;
};

struct TargetTable {
    QString name;                    // as the server spells it
    QHash<QString, QString> columns; // lower case -> as the server spells it
    // If the server reports several identity columns for a table, the last one read is kept.
    QString identity;                // the column the engine numbers; empty: none
};

class Copier {
public:
    // target_ is kept for Schema::ensure; dst_ is the QSqlDatabase it works through.
    Copier(const QSqlDatabase& source, DbOP& target) : src_(source), dst_(target.database()), target_(target) {}

    Result run() {
        // The order matters: nothing is written to the server before targetHoldsNone has passed,
        // and that check must come before Schema::ensure, whose new tables would otherwise look
        // like a used database. Failures up to here leave the server as it was, so undo is not
        // called for them.
        if (const std::optional<Failure> f = checkVersion(src_)) {
            fail(f->text, f->detail);
            return result_;
        }
        // readSourceTables fills tables_, which targetHoldsNone needs for the list of names to
        // look for.
        if (!readSourceTables() || !targetHoldsNone())
            return result_;
        if (!Schema::ensure(target_)) {
            fail(QStringLiteral("无法在服务器上建立本程序的表，目标数据库没有改动。请确认该数据库用户可以在其中建表。"),
                 dst_.lastError().text());
            return result_;
        }
        // From here on the tables are ours: a failure removes them again, so the copy can be repeated.
        if (readTargetTables() && copyAll())
            result_.ok = true;
        else
            undo();
        return result_;
    }

private:
    // Always false, so a check can end with return fail(...).
    bool fail(const QString& text, const QString& detail = QString()) {
        result_.failure = text;
        result_.detail = detail.trimmed();
        return false;
    }

    QString quotedSource(const QString& name) const {
        return src_.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    }
    QString quotedTarget(const QString& name) const {
        return dst_.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    }

    bool readSourceTables() {
        const QString unreadable = QStringLiteral("无法读取本机数据库文件 %1，复制没有开始。").arg(Folders::shown(src_.databaseName()));
        QSqlQuery q(src_);
        // Sorted by name, so tables are copied and reported alphabetically.
        if (!q.exec(QStringLiteral("select name from sqlite_master where type = 'table' order by name")))
            return fail(unreadable, q.lastError().text());
        QStringList names;
        while (q.next()) {
            const QString name = q.value(0).toString();
            // SQLite's own tables, and the version the server's schema writes itself.
            if (!name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) &&
                name.compare(QLatin1String("schemainfo"), Qt::CaseInsensitive) != 0)
                names << name;
        }
        QSqlQuery c(src_);
        c.prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
        for (const QString& name : names) {
            // A bad table or column name stops the copy before the server is touched.
            if (!plainName(name))
                return fail(QStringLiteral("本机数据库文件中的表名 %1 不能用于服务器，复制没有开始。").arg(name));
            c.bindValue(0, name);
            if (!c.exec())
                return fail(unreadable, c.lastError().text());
            SourceTable t{name, {}};
            while (c.next()) {
                const QString column = c.value(0).toString();
                if (!plainName(column))
                    return fail(QStringLiteral("本机数据库文件中表 %1 的列名 %2 不能用于服务器，复制没有开始。").arg(name, column));
                t.columns << column;
            }
            tables_.push_back(t);
        }
        return true;
    }

    QStringList programTables() const {
        // Lower case, with schemainfo added; server names are matched against this list without
        // regard to case.
        QStringList names{QStringLiteral("schemainfo")};
        for (const SourceTable& t : tables_)
            names << t.name.toLower();
        return names;
    }

    // Tables of the server database (its current schema, where Schema::ensure makes them).
    bool serverTables(QStringList& names) {
        QSqlQuery q(dst_);
        // Only the current schema is looked at; tables of the same names in other schemas do not
        // count.
        if (!q.exec(QStringLiteral("select table_name from information_schema.tables "
                                   "where table_schema = current_schema() order by table_name")))
            return false;
        while (q.next())
            names << q.value(0).toString();
        return true;
    }

    bool targetHoldsNone() {
        QStringList names;
        if (!serverTables(names))
            return fail(QStringLiteral("无法读取目标数据库中的表，复制没有开始。"), dst_.lastError().text());
        const QStringList program = programTables();
        QStringList found;
        for (const QString& n : names)
            if (program.contains(n, Qt::CaseInsensitive))
                found << n;
        if (!found.isEmpty())
            return fail(QStringLiteral("目标数据库不是空的，已有本程序的表：%1。请在服务器上新建一个空数据库，再复制到那里。")
                            .arg(found.join(QStringLiteral("、"))));
        return true;
    }

    bool readTargetTables() {
        QSqlQuery q(dst_);
        if (!q.exec(QStringLiteral("select table_name, column_name, is_identity from information_schema.columns "
                                   "where table_schema = current_schema()")))
            return failOnServer(QStringLiteral("无法读取服务器上新建的表。"), q.lastError().text());
        QHash<QString, TargetTable> found;
        while (q.next()) {
            const QString table = q.value(0).toString();
            const QString column = q.value(1).toString();
            // Keyed by lower case, so a source name finds its table however the server spelled it.
            TargetTable& t = found[table.toLower()];
            t.name = table;
            t.columns.insert(column.toLower(), column);
            if (q.value(2).toString() == QLatin1String("YES"))
                t.identity = column;
        }
        // Each source table and column must exist on the server; extra server columns are allowed
        // and are not written, so they get their defaults.
        for (const SourceTable& s : tables_) {
            const auto t = found.constFind(s.name.toLower());
            if (t == found.cend())
                return fail(QStringLiteral("本机数据库文件中的表 %1 在服务器上没有对应的表。").arg(s.name));
            for (const QString& c : s.columns)
                if (!t->columns.contains(c.toLower()))
                    return fail(QStringLiteral("本机数据库文件中表 %1 的列 %2 在服务器上没有对应的列。").arg(s.name, c));
            // made_[i] belongs to tables_[i]; copyInTransaction and sameCount rely on the two
            // staying in step.
            made_.push_back(*t);
        }
        return true;
    }

    // A statement on the server failed: the transaction is rolled back, and whether the server is
    // still there decides what the user is told.
    bool failOnServer(const QString& text, const QString& detail) {
        // The rollback comes first so the probe runs outside the failed transaction; if even
        // "select 1" fails, lost_ is set, the user hears the connection was lost, and undo later
        // tries no drops.
        dst_.rollback();
        QSqlQuery probe(dst_);
        lost_ = !probe.exec(QStringLiteral("select 1"));
        return fail(lost_ ? QStringLiteral("复制时与数据库服务器的连接中断了。") : text, detail);
    }

    bool copyAll() {
        // One read transaction: the rows and the counts come from the same state of the file.
        if (!src_.transaction())
            return fail(QStringLiteral("无法读取本机数据库文件，复制没有开始。"), src_.lastError().text());
        // The source transaction is held across the whole server copy, so sameCount counts the
        // same rows that were read.
        const bool ok = copyInTransaction();
        src_.rollback(); // it only read
        return ok;
    }

    bool copyInTransaction() {
        if (!dst_.transaction())
            return failOnServer(QStringLiteral("服务器无法开始复制。"), dst_.lastError().text());
        // The first failing step ends the copy; the server transaction is rolled back by then, or
        // later by undo.
        for (size_t i = 0; i < tables_.size(); ++i)
            if (!copyTable(tables_[i], made_[i]))
                return false;
        // Identities are moved only after every table's rows are in.
        for (const TargetTable& t : made_)
            if (!moveIdentityPastCopied(t))
                return false;
        for (size_t i = 0; i < tables_.size(); ++i)
            if (!sameCount(tables_[i], made_[i]))
                return false;
        // Nothing reaches the server for good until this commit.
        if (!dst_.commit())
            return failOnServer(QStringLiteral("服务器没有接受这次复制（提交失败）。"), dst_.lastError().text());
        return true;
    }

    bool copyTable(const SourceTable& s, const TargetTable& t) {
        QStringList from, to, marks;
        int idColumn = -1;
        for (const QString& c : s.columns) {
            // readTargetTables found every source column on the server, so this is its spelling
            // there.
            const QString onServer = t.columns.value(c.toLower());
            // idColumn is the identity's position in the select list, used only to name a refused
            // row by its id.
            if (onServer == t.identity)
                idColumn = static_cast<int>(from.size());
            from << quotedSource(c);
            to << quotedTarget(onServer);
            marks << QStringLiteral("?");
        }
        // Only the rows Schema::ensure wrote (the settings row) can be there: the file's take their place.
        QSqlQuery clear(dst_);
        // Inside the server transaction, so a later failure brings the deleted rows back.
        if (!clear.exec(QStringLiteral("delete from %1").arg(quotedTarget(t.name))))
            return failOnServer(QStringLiteral("复制表 %1 时服务器出错。").arg(s.name), clear.lastError().text());

        QSqlQuery read(src_);
        // Forward-only: rows are read once, in order, without keeping earlier ones for scrolling.
        read.setForwardOnly(true);
        if (!read.exec(QStringLiteral("select %1 from %2").arg(from.join(QStringLiteral(", ")), quotedSource(s.name))))
            return fail(QStringLiteral("无法读取本机数据库文件中的表 %1。").arg(s.name), read.lastError().text());
        QSqlQuery write(dst_);
        // The ids are given: identity columns made "by default" take them as they are.
        if (!write.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(quotedTarget(t.name), to.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
            return failOnServer(QStringLiteral("复制表 %1 时服务器出错。").arg(s.name), write.lastError().text());
        // Counted from 1, so a refused third row of a table without identity is reported as row 3.
        qint64 row = 0;
        while (read.next()) {
            ++row;
            for (int i = 0; i < s.columns.size(); ++i)
                write.bindValue(i, read.value(i));
            if (!write.exec()) {
                const QString which =
                    idColumn >= 0 ? QStringLiteral("服务器不接受表 %1 中 %2 为 %3 的一行。")
                                        .arg(s.name, s.columns.at(idColumn), read.value(idColumn).toString())
                                  : QStringLiteral("服务器不接受表 %1 的第 %2 行。").arg(s.name).arg(row);
                return failOnServer(which, write.lastError().text());
            }
        }
        // next() also returns false on a read error, so lastError tells a finished table from a
        // broken read.
        if (read.lastError().isValid())
            return fail(QStringLiteral("无法读取本机数据库文件中的表 %1。").arg(s.name), read.lastError().text());
        return true;
    }

    // New rows made on the server after the copy get ids above the copied ones.
    bool moveIdentityPastCopied(const TargetTable& t) {
        if (t.identity.isEmpty())
            return true;
        QSqlQuery q(dst_);
        if (!q.exec(QStringLiteral("select max(%1) from %2").arg(quotedTarget(t.identity), quotedTarget(t.name))))
            return failOnServer(QStringLiteral("复制表 %1 时服务器出错。").arg(t.name), q.lastError().text());
        // An empty table has max null; its sequence is left as it is.
        if (!q.next() || q.value(0).isNull())
            return true;
        const qlonglong largest = q.value(0).toLongLong();
        QSqlQuery s(dst_);
        // setval to the largest id makes the next generated id one more: ids up to 250 give 251
        // next.
        s.prepare(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), ?)"));
        s.addBindValue(t.name);
        s.addBindValue(t.identity);
        s.addBindValue(largest);
        if (!s.exec())
            return failOnServer(QStringLiteral("复制表 %1 时服务器出错。").arg(t.name), s.lastError().text());
        return true;
    }

    bool sameCount(const SourceTable& s, const TargetTable& t) {
        QSqlQuery here(src_);
        if (!here.exec(QStringLiteral("select count(*) from %1").arg(quotedSource(s.name))) || !here.next())
            return fail(QStringLiteral("无法读取本机数据库文件中的表 %1。").arg(s.name), here.lastError().text());
        QSqlQuery there(dst_);
        if (!there.exec(QStringLiteral("select count(*) from %1").arg(quotedTarget(t.name))) || !there.next())
            return failOnServer(QStringLiteral("复制表 %1 时服务器出错。").arg(s.name), there.lastError().text());
        const qint64 a = here.value(0).toLongLong();
        const qint64 b = there.value(0).toLongLong();
        // Both counts are taken inside the open transactions; any difference rolls back the whole
        // copy.
        if (a != b)
            return failOnServer(QStringLiteral("表 %1 的行数不一致：本机 %2 行，服务器 %3 行。").arg(s.name).arg(a).arg(b), {});
        // A table is listed in the result only after its counts agree; report prints this list.
        result_.tables.push_back({s.name, a});
        result_.total += a;
        return true;
    }

    // The copy's transaction is rolled back; the tables Schema::ensure made go too, so the target is
    // empty again and the copy can be repeated.
    void undo() {
        // Cleared so a failed result lists no tables and no total.
        result_.tables.clear();
        result_.total = 0;
        // Ends any copy transaction still open before the drops run in their own.
        dst_.rollback();
        bool dropped = false;
        // No drop is tried when the connection was found lost; the second failure line then says
        // tables may remain.
        if (!lost_ && dst_.transaction()) {
            QStringList names;
            dropped = serverTables(names);
            const QStringList program = programTables();
            for (const QString& n : names) {
                QSqlQuery q(dst_);
                // After the first failed drop, or a failed table listing, no further drop runs and
                // the transaction is rolled back.
                if (dropped && program.contains(n, Qt::CaseInsensitive))
                    dropped = q.exec(QStringLiteral("drop table %1").arg(quotedTarget(n)));
            }
            // Comma operator: rollback is called and dropped becomes false.
            dropped = dropped ? dst_.commit() : (dst_.rollback(), false);
        }
        // The failure gets a second line on the server's state, followed by fileUnchanged.
        result_.failure += QLatin1Char('\n');
        result_.failure += dropped ? QStringLiteral("已全部撤销，目标数据库和复制前一样是空的。")
                                   : QStringLiteral("服务器上没有留下复制的数据，但可能留有本程序新建的表：请删除并重新建立"
                                                    "目标数据库，再复制一次。");
        result_.failure += fileUnchanged;
    }

    QSqlDatabase src_;
    QSqlDatabase dst_;
    DbOP& target_;
    std::vector<SourceTable> tables_;
    std::vector<TargetTable> made_; // the server's table for each of tables_
    bool lost_ = false;
    Result result_;
};

void printTo(FILE* stream, const QString& text) {
    // Local 8-bit encoding, the console's.
    std::fprintf(stream, "%s", text.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

ReadOnlyFile::ReadOnlyFile(const QString& path)
    : connection_(QStringLiteral("copy-source-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    // Nothing in the file can be changed through this connection.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(DbOP::busyTimeoutMs));
    // A missing file gets its own text telling where to run the command, and is then not opened at
    // all.
    if (!QFileInfo::exists(path))
        failure_ = notFoundText(path);
    else if (!db.open())
        failure_ = QStringLiteral("无法打开本机数据库文件 %1：%2").arg(Folders::shown(path), db.lastError().text());
}

ReadOnlyFile::~ReadOnlyFile() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase ReadOnlyFile::database() const {
    // false: returns the connection without trying to open it.
    return QSqlDatabase::database(connection_, false);
}

Result copy(const QSqlDatabase& source, DbOP& target) {
    return Copier(source, target).run();
}

QString report(const Result& result, const DataSourceEntry& server) {
    QStringList lines;
    for (const TableRows& t : result.tables)
        lines << QStringLiteral("%1：%2 行").arg(t.table).arg(t.rows);
    // Such as "db1:5432/studio", used in the summary and in the command suggested next.
    const QString address = QStringLiteral("%1:%2/%3").arg(server.host, QString::number(server.port), server.database);
    lines << QStringLiteral("已复制到服务器 %1，共 %2 行。").arg(address).arg(result.total) + fileUnchanged;
    lines << QStringLiteral("要让本机改用服务器，请运行：xuanpian --server %1 --user %2").arg(address, server.user);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool requested(int argc, char** argv) {
    // Looks at raw argv only for the exact flag; its value and the other options are checked by
    // fromCommandLine.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--copy-to-server") == 0)
            return true;
    return false;
}

int fromCommandLine(const QStringList& arguments, const QString& lockPath) {
    const ServerOption::Parsed server = ServerOption::parse(arguments, QStringLiteral("--copy-to-server"));
    if (!server.refusal.isEmpty()) {
        printTo(stderr, server.refusal + QLatin1Char('\n'));
        // Exit 2 for misused options; other failures give 1 and success 0.
        return 2;
    }
    if (arguments.contains(QStringLiteral("--server"))) {
        printTo(stderr, QStringLiteral("--copy-to-server 与 --server 不能同时使用：先复制，再用 --server 让本机改用服务器。\n"));
        return 2;
    }
    // The program writing to the file while it is copied would lose those rows on the switch.
    SingleInstance instance(lockPath.isEmpty() ? SingleInstance::defaultLockPath() : lockPath);
    if (!instance.acquire()) {
        printTo(stderr, QStringLiteral("本程序正在本机运行：请先退出程序，再复制数据库。\n"));
        return 1;
    }
    const ReadOnlyFile file(Folders::databaseFile());
    if (!file.isOpen()) {
        printTo(stderr, file.failure() + QLatin1Char('\n'));
        return 1;
    }
    // A file that would be refused is refused before the password is asked.
    if (const std::optional<Failure> f = checkVersion(file.database())) {
        printTo(stderr, f->text + QLatin1Char('\n'));
        return 1;
    }
    DataSourceEntry entry = server.entry;
    entry.password = ServerOption::askPassword(QStringLiteral("数据库用户 %1 的密码：").arg(entry.user));
    // DbOP connects through a data source entry; this one lives only until the connection is made.
    const QString name = QStringLiteral("chengfeng-copy");
    // Removed first in case an entry of this name is left over.
    DataSource::remove(name);
    DataSource::add(name, entry);
    std::unique_ptr<DbOP> target;
    try {
        // DbOP's constructor reports a failed connection by throwing DbOpenError; the entry is
        // removed on both paths.
        target = std::make_unique<DbOP>(name);
    } catch (const DbOpenError& e) {
        DataSource::remove(name);
        printTo(stderr, QString::fromUtf8(e.what()) + QLatin1Char('\n'));
        return 1;
    }
    DataSource::remove(name);
    const Result result = copy(file.database(), *target);
    if (!result.ok) {
        QString text = result.failure + QLatin1Char('\n');
        if (!result.detail.isEmpty())
            text += QStringLiteral("（%1）\n").arg(result.detail);
        printTo(stderr, text);
        return 1;
    }
    // Only success goes to stdout; every failure goes to stderr.
    printTo(stdout, report(result, entry));
    return 0;
}

} // namespace CopyToServer
