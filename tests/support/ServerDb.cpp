#include "ServerDb.h"

#include "core/DataSource.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QAtomicInt counter;

// Runs one statement on the server's maintenance database.
bool admin(const QString& host, int port, const QString& statement) {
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
            ok = q.exec(statement);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

ServerDb::ServerDb() {
    const QString server = qEnvironmentVariable("XP_TEST_SERVER");
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return;
    host_ = server.left(colon);
    port_ = server.mid(colon + 1).toInt();
    const QString name = QStringLiteral("xp_test_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1));
    admin(host_, port_, QStringLiteral("drop database if exists %1").arg(name));
    if (admin(host_, port_, QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(name)))
        name_ = name;
}

ServerDb::~ServerDb() {
    if (!name_.isEmpty())
        admin(host_, port_, QStringLiteral("drop database if exists %1 with (force)").arg(name_));
}

void ServerDb::useFor(const QString& dataSource) const {
    DataSourceEntry e;
    e.driver = QStringLiteral("QPSQL");
    e.host = host_;
    e.port = port_;
    e.database = name_;
    e.user = QStringLiteral("postgres");
    DataSource::remove(dataSource);
    DataSource::add(dataSource, e);
}
