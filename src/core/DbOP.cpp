/*
 * Opens one named Qt SQL connection per object from a registered data source, tunes SQLite
 * connections and registers their file, and undoes both in the destructor. OpenSql runs a prepared
 * select, copies every row into memory and puts the cursor on the first one; the field readers
 * read the row under that cursor. ExecSql runs other statements and keeps the affected row count
 * and the last insert id. A failure stores the driver's text and goes to a message box on the
 * window thread, or to the log on any other thread. Transactions go straight to the connection.
 */
#include "DbOP.h"

#include "DataSource.h"
#include "DatabaseFiles.h"
#include "Prompter.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Shared by every thread, so each connection gets its own name; fetchAndAdd returns the old value,
// so the first connection is "dbop-0".
QAtomicInt connectionCounter;

// Message boxes belong to the window thread; a worker's failures go to the log instead.
void reportFailure(const QString& text, const QString& why) {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or off the window thread, the failure goes to the log.
    if (app && QThread::currentThread() == app->thread())
        Prompter::current().message(nullptr, text, DbOP::failureCaption());
    else
        qWarning("%s: %s", qUtf8Printable(text), qUtf8Printable(why));
}

void applyConnectionSettings(QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QSQLITE"))
        return;
    QSqlQuery q(db);
    // The background worker writes while the window reads: WAL lets readers go on, and the busy
    // timeout makes a writer wait for the other connection instead of failing at once.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=10000"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}
} // namespace

DbOP::DbOP(const QString& dataSourceName) {
    const DataSourceEntry e = DataSource::lookup(dataSourceName);
    if (e.driver.isEmpty())
        throw DbOpenError(QStringLiteral("数据源 %1 未注册").arg(dataSourceName).toStdString());
    if (!QSqlDatabase::isDriverAvailable(e.driver))
        throw DbOpenError(QStringLiteral("数据库驱动 %1 不可用").arg(e.driver).toStdString());

    // Qt keys connections by name, so one name per DbOP keeps two objects from sharing or
    // replacing each other's connection.
    connection_ = QStringLiteral("dbop-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, connection_);
    db.setDatabaseName(e.database);
    if (!e.host.isEmpty())
        db.setHostName(e.host);
    if (e.port > 0)
        db.setPort(e.port);
    if (!e.user.isEmpty())
        db.setUserName(e.user);
    if (!e.password.isEmpty())
        db.setPassword(e.password);
    if (!db.open()) {
        const QString why = db.lastError().text();
        // The handle is let go before removeDatabase, which otherwise sees the connection still in
        // use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw DbOpenError(QStringLiteral("无法打开数据库 %1：%2").arg(e.database, why).toStdString());
    }
    applyConnectionSettings(db);
    if (e.driver == QLatin1String("QSQLITE")) {
        sqliteFile_ = e.database;
        DatabaseFiles::add(sqliteFile_);
    }
}

DbOP::~DbOP() {
    // The copied records go before the connection closes.
    rows_.clear();
    {
        // Scoped so this handle is gone before removeDatabase below; false keeps an unopened
        // connection from being opened just to close it.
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

bool DbOP::OpenSql(const QString& sql, const QVariantList& params) {
    rows_.clear();
    row_ = 0;
    QSqlQuery q(database());
    // Forward-only is enough, since the rows are read once, straight through.
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : params)
            q.addBindValue(v);
        // A statement that runs but is not a select counts as a failure here.
        ok = q.exec() && q.isSelect();
    }
    if (!ok) {
        lastError_ = q.lastError().text();
        reportFailure(queryFailedText(), lastError_);
        return false;
    }
    // The rows are read at once so no statement stays open on the connection while callers
    // walk them (an open read would keep the worker's writes from being checkpointed).
    while (q.next())
        rows_.push_back(q.record());
    q.finish();
    // A select with no rows is a success with Eof true.
    eof_ = rows_.empty();
    lastError_.clear();
    return true;
}

int DbOP::ExecSql(const QString& sql, const QVariantList& params) {
    // Clearing the rows also ends any walk over an earlier select's rows.
    rows_.clear();
    row_ = 0;
    QSqlQuery q(database());
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : params)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        lastError_ = q.lastError().text();
        reportFailure(execFailedText(), lastError_);
        return 0;
    }
    rowsAffected_ = q.numRowsAffected();
    lastInsertId_ = q.lastInsertId().toLongLong();
    lastError_.clear();
    return 1;
}

const QSqlRecord* DbOP::current() const {
    // Past the last row, or after a failure or an ExecSql, there is no current record.
    return atEnd() ? nullptr : &rows_[row_];
}

QVariant DbOP::value(const QString& name) const {
    const QSqlRecord* r = current();
    return r ? r->value(name) : QVariant();
}

QString DbOP::field(const QString& name) const {
    const QVariant v = value(name);
    // A NULL column reads as an empty text, not as "0" or similar.
    return v.isNull() ? QString() : v.toString();
}

int DbOP::intField(const QString& name) const {
    // " 12 " gives 12; an empty, NULL or non-numeric value gives 0.
    return field(name).trimmed().toInt();
}

bool DbOP::flag(const QString& name) const {
    const QString t = field(name).trimmed();
    // "1", "true" or "TRUE" (spaces trimmed) give true; "yes", "2", empty and NULL give false.
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool DbOP::isNull(const QString& name) const {
    return value(name).isNull();
}

bool DbOP::transaction() {
    return database().transaction();
}

bool DbOP::commit() {
    return database().commit();
}

bool DbOP::rollback() {
    return database().rollback();
}
