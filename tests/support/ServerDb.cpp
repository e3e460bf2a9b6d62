/*
 * Creates per-test PostgreSQL databases on the server named by XP_TEST_SERVER, through short-lived
 * connections to the maintenance database as user postgres. The default constructor names the
 * database after the process id and a counter, while the root form derives the name from the
 * folder path so separate processes agree on it. The destructor drops the database unless it is
 * kept, and useFor points a data source entry at it. Without the variable, or when creation fails,
 * name_ stays empty and available() is false.
 */
#include "ServerDb.h"

#include "data/DataSource.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Atomic, so ServerDbs made on different threads of one process still get distinct numbers.
QAtomicInt counter;

bool parseServer(QString& host, int& port) {
    const QString server = qEnvironmentVariable("XP_TEST_SERVER");
    // The split is at the last colon: "host:5432" gives host and 5432. No colon, or one in first
    // place, fails; a port that isn't a number reads as 0.
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    host = server.left(colon);
    port = server.mid(colon + 1).toInt();
    return true;
}

// Runs one statement on the server's maintenance database; with a value, true when it returned a row.
bool admin(const QString& host, int port, const QString& statement, const QVariant& value = QVariant()) {
    const QString connection = QStringLiteral("xp-test-admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            // Without a value, success means the statement ran; with one, the statement is
            // prepared and must return a row, which is how exists works.
            if (value.isNull()) {
                ok = q.exec(statement);
            } else {
                ok = q.prepare(statement);
                q.addBindValue(value);
                ok = ok && q.exec() && q.next();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool exists(const QString& host, int port, const QString& name) {
    return admin(host, port, QStringLiteral("select 1 from pg_database where datname = ?"), name);
}

} // namespace

ServerDb::ServerDb() {
    if (!parseServer(host_, port_))
        return;
    // For example, pid 4242 and the third ServerDb of the process give xp_test_4242_2.
    const QString name = QStringLiteral("xp_test_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1));
    // A leftover database with the same name from an earlier process with the same pid is dropped
    // first.
    admin(host_, port_, QStringLiteral("drop database if exists %1").arg(name));
    // template0 is needed to pick an encoding that may differ from template1's.
    if (admin(host_, port_, QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(name)))
        name_ = name;
}

ServerDb::ServerDb(const QString& root, bool kept) : kept_(kept) {
    if (!parseServer(host_, port_))
        return;
    // Named after the test's folder, so a child process given the folder finds the same database.
    // Hex digits only: a valid name that needs no quoting.
    const QString name = QStringLiteral("xp_test_") +
                         QString::fromLatin1(
                             QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
    // A fresh database drops any old one, closing its sessions with FORCE; a kept one leaves an
    // existing database alone.
    if (!kept)
        admin(host_, port_, QStringLiteral("drop database if exists %1 with (force)").arg(name));
    // For a kept database, create fails when it already exists, so the existence check lets it
    // count; name_ is set only when the database is there.
    if (admin(host_, port_, QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(name)) ||
        (kept && exists(host_, port_, name)))
        name_ = name;
}

ServerDb::~ServerDb() {
    if (!name_.isEmpty() && !kept_)
        admin(host_, port_, QStringLiteral("drop database if exists %1 with (force)").arg(name_));
}

void ServerDb::useFor(const QString& dataSource) const {
    DataSourceEntry e;
    e.driver = QStringLiteral("QPSQL");
    e.host = host_;
    e.port = port_;
    e.database = name_;
    e.user = QStringLiteral("postgres");
    // The entry is replaced, not merged: host, port, database and user postgres, with no password
    // set.
    DataSource::remove(dataSource);
    DataSource::add(dataSource, e);
}
