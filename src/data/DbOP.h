#pragma once
#include "data/DbRows.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

class QSqlQuery;

// A database connection could not be opened.
class DbOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One connection to the registered data source. Each query returns its own rows (DbRows): walking
// them while running other statements on the connection is safe.
// Threads: an instance is used only by the thread that made it (Qt SQL's rule); a worker thread
// makes its own.
// Every value is passed as a bound parameter ("?" in the SQL text): no user or database text is
// ever pasted into a statement. A failure is returned and logged, never shown: the window that
// started the action shows lastFailureText() (or its own message) once. A lost server connection is
// logged once when it goes and once when it is back, not with every statement failing meanwhile.
class DbOP {
public:
    // Connects through the named data source entry; throws DbOpenError when it cannot.
    explicit DbOP(const QString& dataSourceName = QStringLiteral("chengfeng"));
    ~DbOP();
    DbOP(const DbOP&) = delete;
    DbOP& operator=(const DbOP&) = delete;

    // A statement returning rows, all read at once. Not ok() on failure (then lastFailureText() says
    // why, as for ExecSql).
    DbRows query(const QString& sql, const QVariantList& params = {});
    // A statement returning no rows: 1 on success, 0 on failure.
    int ExecSql(const QString& sql, const QVariantList& params = {});

    // Of the last successful ExecSql.
    int rowsAffected() const { return rowsAffected_; }
    qlonglong lastInsertId() const { return lastInsertId_; }
    // The driver's text of the last failure (for the log); empty after a success.
    QString lastError() const { return lastError_; }
    // The last failure was a row that a unique index refused (a duplicate order number, say);
    // with a column, one whose index covers that column.
    bool lastFailureWasDuplicate(const QString& column = QString()) const;
    // What the user is shown for the last failure: queryFailedText() or execFailedText(); empty
    // after a success.
    QString lastFailureText() const { return lastFailure_; }
    // The last failure was another connection's lock held past the busy timeout (SQLite's
    // SQLITE_BUSY, a server's lock timeout).
    bool lastFailureWasLocked() const { return isLockFailure(lastError_, lastErrorCode_); }
    // A driver's error text and native code that say the database was locked by another connection.
    static bool isLockFailure(const QString& why, const QString& code = QString());
    // text with the lock named on a second line, when why/code say it was a lock; text otherwise.
    static QString withLockReason(const QString& text, const QString& why, const QString& code = QString());
    // A window's own failure text, with the lock named when the last failure was one.
    QString withLastReason(const QString& text) const { return withLockReason(text, lastError_, lastErrorCode_); }

    // Prefer the Transaction guard. A failed begin or commit is a failure like a failed statement.
    bool transaction();
    bool commit();
    bool rollback();

    // Writes to the order open on this connection are checked against its lease: while a check is
    // set, a statement that changes rows of an order (picsave, customerinfo, renamejournal) runs in
    // one transaction with the check (once per transaction). A non-empty answer is the failure's
    // text: the statement is not run and nothing of the transaction is written.
    using WriteCheck = std::function<QString(const QSqlDatabase&)>;
    void setWriteCheck(WriteCheck check) { writeCheck_ = std::move(check); }
    bool hasWriteCheck() const { return static_cast<bool>(writeCheck_); }

    // How long a statement waits for another connection's write lock before it fails.
    static constexpr int busyTimeoutMs = 2000;

    QSqlDatabase database() const;
    // Connected to a database server (PostgreSQL) rather than the embedded file.
    bool isServer() const;
    QString connectionName() const { return connection_; }

    // A database server that cannot be reached or refuses the connection.
    static QString serverUnreachableText(const QString& host, int port, const QString& database, const QString& why) {
        return QStringLiteral("无法连接数据库服务器 %1:%2（数据库 %3）。\n请检查：服务器是否已开启，本机与服务器之间的网络"
                              "是否连通，端口是否被防火墙挡住，数据库名、用户名和密码是否正确。\n（%4）")
            .arg(host, QString::number(port), database, why.simplified());
    }
    static QString serverLostText() {
        return QStringLiteral("与数据库服务器的连接已断开，本次操作没有保存。\n请检查网络和数据库服务器，然后再试一次。");
    }
    // Messages the windows show on failure.
    static QString queryFailedText() { return QStringLiteral("不是查询语句"); }
    static QString execFailedText() { return QStringLiteral("执行SQL语句错误!"); }
    static QString failureCaption() { return QStringLiteral("警告!"); }
    // The second line of a failure caused by another program's lock.
    static QString lockedText() { return QStringLiteral("数据库正被其他程序占用，请稍后再试。"); }

private:
    bool run(QSqlQuery& q, const QString& sql, const QVariantList& params);
    int execChecked(const QString& sql, const QVariantList& params);
    int execPlain(const QString& sql, const QVariantList& params);
    bool connectionLost();
    void reconnect();
    void fail(const QString& text, const QString& sql, const QString& why, const QString& code = QString());
    void succeeded();

    QString connection_;
    QString sqliteFile_; // the embedded database's file, registered with DatabaseFiles
    int rowsAffected_ = 0;
    qlonglong lastInsertId_ = 0;
    QString lastError_;
    QString lastErrorCode_;
    bool lost_ = false; // the server connection broke; the next statement connects again
    QString lastFailure_;
    WriteCheck writeCheck_;
    bool inTransaction_ = false;
    // A statement of the open transaction failed on another connection's lock: the server then
    // refuses the commit without saying why, and the lock is the reason to show.
    QString transactionLockWhy_, transactionLockCode_;
    bool checkedInTransaction_ = false;
};
