#include "data/DataSource.h"

#include <QSqlDatabase>

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QSettings open() {
    const QString file = Folders::dataSourceFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Made readable by its owner only before anything, a password perhaps, is written to it.
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return QSettings(file, QSettings::IniFormat);
}

void restrictToOwner() {
    // The entry may hold a connection password: only the owner may read the file.
    QFile::setPermissions(Folders::dataSourceFile(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

namespace DataSource {

bool remove(const QString& name) {
    QSettings s = open();
    const bool existed = s.childGroups().contains(name);
    s.remove(name);
    s.sync();
    return existed;
}

void add(const QString& name, const DataSourceEntry& entry) {
    {
        QSettings s = open();
        s.beginGroup(name);
        s.setValue(QStringLiteral("Driver"), entry.driver);
        s.setValue(QStringLiteral("Database"), entry.database);
        if (!entry.host.isEmpty())
            s.setValue(QStringLiteral("Host"), entry.host);
        if (entry.port > 0)
            s.setValue(QStringLiteral("Port"), entry.port);
        if (!entry.user.isEmpty())
            s.setValue(QStringLiteral("User"), entry.user);
        if (!entry.password.isEmpty())
            s.setValue(QStringLiteral("Password"), entry.password);
        s.endGroup();
        s.sync();
    }
    restrictToOwner();
}

DataSourceEntry lookup(const QString& name) {
    QSettings s = open();
    DataSourceEntry e;
    s.beginGroup(name);
    e.driver = s.value(QStringLiteral("Driver")).toString();
    e.database = s.value(QStringLiteral("Database")).toString();
    e.host = s.value(QStringLiteral("Host")).toString();
    e.port = s.value(QStringLiteral("Port")).toInt();
    e.user = s.value(QStringLiteral("User")).toString();
    e.password = s.value(QStringLiteral("Password")).toString();
    s.endGroup();
    return e;
}

void configure(QSqlDatabase& db, const DataSourceEntry& e) {
    db.setDatabaseName(e.database);
    if (!e.host.isEmpty())
        db.setHostName(e.host);
    if (e.port > 0)
        db.setPort(e.port);
    if (!e.user.isEmpty())
        db.setUserName(e.user);
    if (!e.password.isEmpty())
        db.setPassword(e.password);
    // An address that never answers fails within seconds rather than after the system's minutes.
    if (e.driver == QLatin1String("QPSQL"))
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds));
}

void registerDefault() {
    const DataSourceEntry previous = lookup(Name);
    // A studio's server is kept as it was set up; only the embedded file follows the working folder.
    if (previous.driver == QLatin1String("QPSQL"))
        return;
    remove(Name);
    DataSourceEntry e;
    e.driver = QStringLiteral("QSQLITE");
    e.database = Folders::databaseFile();
    e.password = previous.password;
    add(Name, e);
}

} // namespace DataSource
