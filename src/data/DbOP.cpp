#include "data/DbOP.h"

#include "data/DataSource.h"
#include "data/DatabaseFiles.h"

#include <QAtomicInt>
#include <QtGlobal>
#include <QSqlError>
#include <QSqlQuery>
#include <QHash>
#include <QRegularExpression>
#include <atomic>

namespace {
QAtomicInt connectionCounter;

// The server's loss and its return are logged once for the run, whichever connection notices: while
// it is gone every statement of every connection fails alike, and a counter left on overnight would
// fill the log with them.
std::atomic<bool> serverGoneLogged{false};

// Only the window that started an action knows whether and what to show: here it is only logged.
void logFailure(const QString& text, const QString& sql, const QString& why) {
    qWarning("%s: %s [%s]", qUtf8Printable(text), qUtf8Printable(why), qUtf8Printable(sql));
}

void applyConnectionSettings(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (db.driverName() == QLatin1String("QPSQL")) {
        // Another counter's lock fails the action after as long as SQLite's busy timeout waits.
        q.exec(QStringLiteral("set lock_timeout = %1").arg(DbOP::busyTimeoutMs));
        return;
    }
    if (db.driverName() != QLatin1String("QSQLITE"))
        return;
    // The background worker writes while the window reads: WAL lets readers go on, and the busy
    // timeout makes a writer wait a little for the other connection; a database locked for longer
    // (another program) fails the action instead of freezing the window.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(DbOP::busyTimeoutMs));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}
} // namespace

DbOP::DbOP(const QString& dataSourceName) {
    const DataSourceEntry e = DataSource::lookup(dataSourceName);
    if (e.driver.isEmpty())
        throw DbOpenError(QStringLiteral("数据源 %1 未注册").arg(dataSourceName).toStdString());
    if (!QSqlDatabase::isDriverAvailable(e.driver))
        throw DbOpenError(QStringLiteral("数据库驱动 %1 不可用").arg(e.driver).toStdString());

    connection_ = QStringLiteral("dbop-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, connection_);
    DataSource::configure(db, e);
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        if (e.driver == QLatin1String("QPSQL"))
            throw DbOpenError(serverUnreachableText(e.host, e.port > 0 ? e.port : 5432, e.database, why).toStdString());
        throw DbOpenError(QStringLiteral("无法打开数据库 %1：%2").arg(e.database, why).toStdString());
    }
    applyConnectionSettings(db);
    if (e.driver == QLatin1String("QSQLITE")) {
        sqliteFile_ = e.database;
        DatabaseFiles::add(sqliteFile_);
    }
}

DbOP::~DbOP() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    if (!sqliteFile_.isEmpty())
        DatabaseFiles::remove(sqliteFile_);
}

QSqlDatabase DbOP::database() const {
    return QSqlDatabase::database(connection_, false);
}

bool DbOP::run(QSqlQuery& q, const QString& sql, const QVariantList& params) {
    // The server went away during an earlier action: a new connection, as the server is back or not.
    // Still gone, the statement is not tried (Qt would only warn that nothing is open).
    if (lost_)
        reconnect();
    if (lost_)
        return false;
    // A server cannot prepare every statement (a CREATE TRIGGER, say): one without values runs as
    // it is, as nothing is pasted into it.
    if (params.isEmpty() && isServer())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : params)
        q.addBindValue(v);
    return q.exec();
}

DbRows DbOP::query(const QString& sql, const QVariantList& params) {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    const bool ok = run(q, sql, params) && q.isSelect();
    if (!ok) {
        const QString why = q.lastError().text();
        fail(queryFailedText(), sql, why.trimmed().isEmpty() ? QStringLiteral("not a query") : why,
             q.lastError().nativeErrorCode());
        return DbRows();
    }
    // The rows are read at once so no statement stays open on the connection while callers
    // walk them (an open read would keep the worker's writes from being checkpointed).
    std::vector<QSqlRecord> rows;
    while (q.next())
        rows.push_back(q.record());
    q.finish();
    succeeded();
    return DbRows(std::move(rows));
}

namespace {

// The id column the engine fills in, per table. A server has no "last insert id" for identity
// columns: an insert into one of these tables asks for the id back instead.
QString identityColumn(const QString& sql) {
    static const QRegularExpression insert(QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QHash<QString, QString> ids = {
        {QStringLiteral("customerinfo"), QStringLiteral("cusinfoID")},
        {QStringLiteral("picsave"), QStringLiteral("ID")},
        {QStringLiteral("cplb"), QStringLiteral("lbID")},
        {QStringLiteral("cpmc"), QStringLiteral("chanpinID")},
        {QStringLiteral("changepicset"), QStringLiteral("changeID")},
        {QStringLiteral("renamejournal"), QStringLiteral("ID")},
        {QStringLiteral("suit"), QStringLiteral("suitID")},
    };
    const QRegularExpressionMatch m = insert.match(sql);
    return m.hasMatch() ? ids.value(m.captured(1).toLower()) : QString();
}

} // namespace

namespace {
bool changesAnOrder(const QString& sql) {
    static const QRegularExpression write(
        QStringLiteral("^\\s*(update|insert\\s+into|delete\\s+from)\\s+(picsave|customerinfo|renamejournal)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch();
}
} // namespace

int DbOP::ExecSql(const QString& sql, const QVariantList& params) {
    if (writeCheck_ && changesAnOrder(sql))
        return execChecked(sql, params);
    return execPlain(sql, params);
}

int DbOP::execChecked(const QString& sql, const QVariantList& params) {
    const bool own = !inTransaction_;
    if (own && !transaction())
        return 0;
    if (!checkedInTransaction_) {
        const QString refused = writeCheck_(database());
        if (!refused.isEmpty()) {
            if (own)
                rollback();
            fail(refused, sql, QStringLiteral("lease check: ") + refused);
            // A lost order is said as what it is; a check that could not be made is a failure
            // like any other (the server away, say).
            if (refused != execFailedText())
                lastFailure_ = refused;
            return 0;
        }
        checkedInTransaction_ = true;
    }
    const int done = execPlain(sql, params);
    if (!own)
        return done;
    if (!done) {
        const QString failure = lastFailure_, why = lastError_, code = lastErrorCode_;
        rollback();
        lastFailure_ = failure;
        lastError_ = why;
        lastErrorCode_ = code;
        return 0;
    }
    const int affected = rowsAffected_;
    const qlonglong id = lastInsertId_;
    if (!commit())
        return 0;
    rowsAffected_ = affected;
    lastInsertId_ = id;
    return 1;
}

int DbOP::execPlain(const QString& sql, const QVariantList& params) {
    QSqlQuery q(database());
    const QString id = isServer() ? identityColumn(sql) : QString();
    if (!run(q, id.isEmpty() ? sql : sql + QStringLiteral(" returning ") + id, params)) {
        fail(execFailedText(), sql, q.lastError().text(), q.lastError().nativeErrorCode());
        return 0;
    }
    rowsAffected_ = q.numRowsAffected();
    if (!id.isEmpty())
        lastInsertId_ = q.next() ? q.value(0).toLongLong() : 0;
    else if (isServer())
        lastInsertId_ = 0; // asking the server (lastval()) fails and aborts an open transaction
    else
        lastInsertId_ = q.lastInsertId().toLongLong();
    succeeded();
    return 1;
}

bool DbOP::isServer() const {
    return database().driverName() == QLatin1String("QPSQL");
}

bool DbOP::isLockFailure(const QString& why, const QString& code) {
    // 5/6: SQLITE_BUSY/SQLITE_LOCKED (extended codes keep them in the low byte); a server's codes
    // are five-character SQLSTATEs, 55P03 its lock_not_available, which its lock_timeout raises.
    bool numeric = false;
    const int n = code.size() < 5 ? code.toInt(&numeric) : 0;
    if (numeric && ((n & 0xff) == 5 || (n & 0xff) == 6))
        return true;
    return code == QLatin1String("55P03") || why.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
           why.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive) ||
           why.contains(QLatin1String("lock timeout"), Qt::CaseInsensitive);
}

QString DbOP::withLockReason(const QString& text, const QString& why, const QString& code) {
    if (!isLockFailure(why, code) || text.endsWith(lockedText()))
        return text;
    return text + QLatin1Char('\n') + lockedText();
}

bool DbOP::lastFailureWasDuplicate(const QString& column) const {
    // 23505: the server's unique_violation; SQLite names the failed index's columns.
    const bool duplicate = lastErrorCode_ == QLatin1String("23505") ||
                           lastError_.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
    return duplicate && (column.isEmpty() || lastError_.contains(column, Qt::CaseInsensitive));
}

void DbOP::reconnect() {
    lost_ = false;
    QSqlDatabase db = database();
    db.close();
    if (db.open()) {
        applyConnectionSettings(db);
        if (serverGoneLogged.exchange(false))
            qWarning("database server: connected again");
    } else {
        lost_ = true;
    }
}

bool DbOP::connectionLost() {
    if (!isServer())
        return false;
    QSqlDatabase db = database();
    if (!db.isOpen())
        return true;
    // A statement the server refused leaves the connection as it was; one that never got an answer
    // does not. 25P02: refused because an earlier statement of the transaction was.
    QSqlQuery probe(db);
    return !probe.exec(QStringLiteral("select 1")) && probe.lastError().nativeErrorCode() != QLatin1String("25P02");
}

void DbOP::fail(const QString& text, const QString& sql, const QString& why, const QString& code) {
    // Said as what it is: the action's changes are not in the database (its transaction ended with
    // the connection), and the next action connects again.
    const bool wasLost = lost_;
    if (!lost_ && connectionLost())
        lost_ = true;
    lastFailure_ = lost_ ? serverLostText() : withLockReason(text, why, code);
    lastError_ = why;
    lastErrorCode_ = code;
    if (inTransaction_ && isLockFailure(why, code)) {
        transactionLockWhy_ = why;
        transactionLockCode_ = code;
    }
    if (!lost_)
        logFailure(text, sql, why);
    else if (!wasLost && !serverGoneLogged.exchange(true))
        qWarning("database server: connection lost: %s [%s]", qUtf8Printable(why), qUtf8Printable(sql));
}

void DbOP::succeeded() {
    lastFailure_.clear();
    lastError_.clear();
    lastErrorCode_.clear();
}

bool DbOP::transaction() {
    if (lost_)
        reconnect();
    if (lost_) {
        fail(execFailedText(), QStringLiteral("BEGIN"), QStringLiteral("connection lost"));
        return false;
    }
    QSqlDatabase db = database();
    bool ok = false;
    QString why, code;
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // IMMEDIATE takes the write lock now: a locked database fails before the first change.
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        why = q.lastError().text();
        code = q.lastError().nativeErrorCode();
    } else {
        ok = db.transaction();
        why = db.lastError().text();
        code = db.lastError().nativeErrorCode();
    }
    if (!ok) {
        fail(execFailedText(), QStringLiteral("BEGIN"), why, code);
        return false;
    }
    inTransaction_ = true;
    checkedInTransaction_ = false;
    transactionLockWhy_.clear();
    transactionLockCode_.clear();
    succeeded();
    return true;
}

bool DbOP::commit() {
    inTransaction_ = false;
    checkedInTransaction_ = false;
    // The transaction went with the connection; the driver would only warn that it is closed.
    if (lost_) {
        fail(execFailedText(), QStringLiteral("COMMIT"), QStringLiteral("connection lost"));
        return false;
    }
    QSqlDatabase db = database();
    if (!db.commit()) {
        const bool locked = !transactionLockWhy_.isEmpty() || !transactionLockCode_.isEmpty();
        fail(execFailedText(), QStringLiteral("COMMIT"), locked ? transactionLockWhy_ : db.lastError().text(),
             locked ? transactionLockCode_ : db.lastError().nativeErrorCode());
        return false;
    }
    succeeded();
    return true;
}

bool DbOP::rollback() {
    inTransaction_ = false;
    checkedInTransaction_ = false;
    if (lost_)
        return false;
    QSqlDatabase db = database();
    if (!db.rollback()) {
        // The commit's or statement's failure is the one to report; this is only logged.
        logFailure(execFailedText(), QStringLiteral("ROLLBACK"), db.lastError().text());
        return false;
    }
    return true;
}
