/*
 * Converts between the settings window's fields and a data source entry, checks those fields,
 * probes a server and writes the registered entry. refusal() validates, entryOf() and fieldsOf()
 * convert each way, tryConnect() opens and closes a throwaway connection, write() replaces the
 * entry under DataSource::Name and puts the old one back when the new one does not read back, and
 * connectAtStart() opens the program's connection, keeping a server's failure as text instead of
 * throwing.
 */
#include "data/ServerSettings.h"

#include "data/DbOP.h"
#include "platform/Folders.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Each probe takes the next number for its connection name, so probes in different threads do not
// replace each other's connection.
QAtomicInt probeCounter;

const QString Driver = QStringLiteral("QPSQL");
constexpr int DefaultPort = 5432;

bool sameEntry(const DataSourceEntry& a, const DataSourceEntry& b) {
    // Every field, password included, must match: write() uses this to check that the entry reads
    // back as it was given.
    return a.driver == b.driver && a.database == b.database && a.host == b.host && a.port == b.port &&
           a.user == b.user && a.password == b.password;
}

} // namespace

namespace ServerSettings {

QString refusal(const Fields& f) {
    if (!f.server)
        return QString();
    const QString host = f.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("请输入服务器地址！");
    // A name or an IPv4/IPv6 address; anything else would only fail later with a driver's text.
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9.:\\-]+$"));
    if (!hostForm.match(host).hasMatch())
        return QStringLiteral("服务器地址只能由字母、数字、点、短横线和冒号组成！");
    static const QRegularExpression portForm(QStringLiteral("^[0-9]{1,5}$"));
    const QString port = f.port.trimmed();
    // At most five digits keeps toInt() from overflowing; "0" and "70000" are both refused.
    if (!portForm.match(port).hasMatch() || port.toInt() < 1 || port.toInt() > 65535)
        return QStringLiteral("端口必须是 1 到 65535 之间的整数！");
    if (f.database.trimmed().isEmpty())
        return QStringLiteral("请输入数据库名！");
    if (f.user.trimmed().isEmpty())
        return QStringLiteral("请输入用户名！");
    return QString();
}

DataSourceEntry entryOf(const Fields& f) {
    DataSourceEntry e;
    if (!f.server) {
        // The embedded database is only a driver and the working folder's file; host, user and
        // password stay empty.
        e.driver = QStringLiteral("QSQLITE");
        e.database = Folders::databaseFile();
        return e;
    }
    e.driver = Driver;
    e.host = f.host.trimmed();
    e.port = f.port.trimmed().toInt();
    e.database = f.database.trimmed();
    e.user = f.user.trimmed();
    // Spaces may belong to a password.
    e.password = f.password;
    return e;
}

Fields fieldsOf(const DataSourceEntry& e) {
    Fields f;
    // These defaults fill the window even for the embedded file, so switching to a server starts
    // from port 5432 and database "chengfeng".
    f.port = QString::number(DefaultPort);
    f.database = QStringLiteral("chengfeng");
    if (e.driver != Driver)
        return f;
    f.server = true;
    f.host = e.host;
    if (e.port > 0)
        f.port = QString::number(e.port);
    if (!e.database.isEmpty())
        f.database = e.database;
    f.user = e.user;
    f.password = e.password;
    return f;
}

QString tryConnect(const DataSourceEntry& e) {
    const int port = e.port > 0 ? e.port : DefaultPort;
    if (!QSqlDatabase::isDriverAvailable(e.driver))
        return DbOP::serverUnreachableText(e.host, port, e.database,
                                           QStringLiteral("数据库驱动 %1 不可用").arg(e.driver));
    // Names run "server-settings-probe-0", "server-settings-probe-1" and so on.
    const QString connection = QStringLiteral("server-settings-probe-%1").arg(probeCounter.fetchAndAddRelaxed(1));
    bool opened = false;
    QString why;
    {
        // The handle lives only inside this block: Qt's removeDatabase below expects no
        // QSqlDatabase still referring to the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, connection);
        DataSource::configure(db, e);
        // Set after configure() so that an entry with port 0 is tried on 5432, the same port the
        // message reports.
        db.setPort(port);
        opened = db.open();
        if (opened)
            db.close();
        else
            why = db.lastError().text();
    }
    QSqlDatabase::removeDatabase(connection);
    if (opened)
        return QString();
    return DbOP::serverUnreachableText(e.host, port, e.database,
                                       why.trimmed().isEmpty() ? QStringLiteral("连接失败") : why);
}

bool write(const DataSourceEntry& e, QString* why) {
    // Kept so that a failed write can restore the entry that was working.
    const DataSourceEntry before = DataSource::lookup(DataSource::Name);
    DataSource::remove(DataSource::Name);
    if (e.driver == Driver)
        DataSource::add(DataSource::Name, e);
    else
        DataSource::registerDefault();
    const DataSourceEntry after = DataSource::lookup(DataSource::Name);
    // Success is judged by reading back: a server entry must match field by field, the embedded
    // one only by its driver.
    const bool written = e.driver == Driver ? sameEntry(after, e) : after.driver == e.driver;
    if (written)
        return true;
    // The entry that was there stays usable.
    DataSource::remove(DataSource::Name);
    // An empty driver means nothing was registered before, so nothing is restored.
    if (!before.driver.isEmpty())
        DataSource::add(DataSource::Name, before);
    if (why)
        *why = QStringLiteral("无法写入数据源设置文件 %1，请检查该文件及其文件夹的权限。")
                   .arg(Folders::shown(Folders::dataSourceFile()));
    return false;
}

StartConnection connectAtStart() {
    StartConnection c;
    try {
        c.db = std::make_unique<DbOP>();
    } catch (const DbOpenError& e) {
        // The embedded file's failure is rethrown; a server's is kept in unreachable with db left
        // empty, so the start can go on and show why.
        if (DataSource::lookup(DataSource::Name).driver != Driver)
            throw;
        c.unreachable = QString::fromUtf8(e.what());
    }
    return c;
}

} // namespace ServerSettings
