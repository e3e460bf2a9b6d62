#include "data/Schema.h"

#include "data/DbOP.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Version 1: every table the program uses and the settings row with its defaults.
const QStringList migration1 = {
    QStringLiteral("create table customerinfo ("
                   "cusinfoID integer primary key autoincrement, orderid text, cusname text, "
                   "cusxingbie text, phonenum text, info text, picrote text, createtime text, "
                   "filename text, copypicrote text, littlepicrote text, relittlepicrote text, "
                   "filenum text, littlepic integer not null default 0, seletpic integer not null default 0, "
                   "issheji integer not null default 0, changetime text, changeman text)"),
    QStringLiteral("create index customerinfo_littlepicrote on customerinfo (littlepicrote)"),
    QStringLiteral("create table picsave ("
                   "ID integer primary key autoincrement, cusinfoID integer, yname text, littlename text, "
                   "mbname text, relittlename text, picindex integer, picorder integer, bitmapindex integer, "
                   "isselect integer not null default 1, isyasuo integer not null default 0, "
                   "suofang real, suofang1 real, picleibie text, setpicname text, setxiupian text)"),
    QStringLiteral("create index picsave_cusinfoID on picsave (cusinfoID)"),
    QStringLiteral("create table xtgnset ("
                   "ID integer primary key, xptime text, xptx text, daopianrote text, fenpianrote text, "
                   "copyrote text, littlepicrote text, recompic text, shejirote text, stoptime integer, "
                   "link text, daluan integer not null default 0, texiao integer not null default 0, "
                   "weixuan integer not null default 0, yinglouname text, xpsavetime text, closeurl text)"),
    QStringLiteral("create table userinfo ("
                   "username text not null unique, password text not null, "
                   "manager integer not null default 0)"),
    QStringLiteral("create table cplb (lbID integer primary key autoincrement, lbname text)"),
    QStringLiteral("create table cpmc (chanpinID integer primary key autoincrement, lbID integer, cpname text)"),
    QStringLiteral("create table changepicset (changeID integer primary key autoincrement, changepicset text)"),
    QStringLiteral("create table suit (suitpicrote text, suitpicname text, orderID text, showPic text, "
                   "bigpicrote text, smallpicrote text)"),
    QStringLiteral("create table filename (filename text)"),
    QStringLiteral("insert into xtgnset (ID, xptime, xptx, daopianrote, fenpianrote, copyrote, littlepicrote, "
                   "recompic, shejirote, stoptime, link, daluan, texiao, weixuan, yinglouname, xpsavetime, "
                   "closeurl) values (1, '10', '选片时间到了，请抓紧时间！', '', '', '', '', '', '', 10, '', "
                   "0, 0, 0, '', '', '')"),
};

// Version 2: an import is recorded as in progress until its photos are all copied, and a photo's
// rename is journalled until its record is written, so the next start can finish or undo either.
const QStringList migration2 = {
    QStringLiteral("alter table customerinfo add column importstate integer not null default 0"),
    QStringLiteral("create table renamejournal (ID integer primary key autoincrement, picID integer not null, "
                   "oldname text not null, newname text not null, folders text not null)"),
};

// Version 3: an order may carry a package: the photos it includes and the price of each extra one
// (a decimal text such as "30" or "12.50"); null means no package.
const QStringList migration3 = {
    QStringLiteral("alter table customerinfo add column packagephotos integer"),
    QStringLiteral("alter table customerinfo add column extraprice text"),
};

// Version 4: the activity pictures get an id of their own, which keeps the order they were added
// in; they were sorted by SQLite's rowid, which a server does not have. Statements marked
// "sqlite:" or "server:" run on that engine only.
const QStringList migration4 = {
    QStringLiteral("create table suit_new (suitID integer primary key autoincrement, suitpicrote text, "
                   "suitpicname text, orderID text, showPic text, bigpicrote text, smallpicrote text)"),
    QStringLiteral("sqlite:insert into suit_new (suitpicrote, suitpicname, orderID, showPic, bigpicrote, "
                   "smallpicrote) select suitpicrote, suitpicname, orderID, showPic, bigpicrote, smallpicrote "
                   "from suit order by rowid"),
    QStringLiteral("server:insert into suit_new (suitpicrote, suitpicname, orderID, showPic, bigpicrote, "
                   "smallpicrote) select suitpicrote, suitpicname, orderID, showPic, bigpicrote, smallpicrote "
                   "from suit"),
    QStringLiteral("drop table suit"),
    QStringLiteral("alter table suit_new rename to suit"),
};

// Version 5: several counters on one database. An order open for selection is leased to one counter,
// which renews the lease's heartbeat (seconds on the database's clock) while it keeps the order; the
// settings row and the orders carry a version so a save over another counter's change is refused;
// and the index a studio of 100,000 orders needs for the records list.
const QStringList migration5 = {
    QStringLiteral("create table orderlease (cusinfoID integer primary key, holder text not null, "
                   "heartbeat bigint not null)"),
    QStringLiteral("alter table customerinfo add column rowversion integer not null default 0"),
    QStringLiteral("alter table xtgnset add column rowversion integer not null default 0"),
    // The records window lists one kind of order (design or selection, done or not) newest first.
    QStringLiteral("create index customerinfo_kind_state on customerinfo (issheji, seletpic, cusinfoID)"),
};

// Version 6: how many daily copies of the embedded database file are kept in the working folder.
const QStringList migration6 = {
    QStringLiteral("alter table xtgnset add column backupkeep integer not null default 14"),
};

// Version 7: a lease names the run of the program that holds it (a random id), with the computer,
// the user and the process as people and the start-up recovery need them: two runs on one computer
// are two holders.
const QStringList migration7 = {
    QStringLiteral("alter table orderlease add column holdername text"),
    QStringLiteral("alter table orderlease add column holderhost text"),
    QStringLiteral("alter table orderlease add column holderpid bigint"),
};

// Version 8: culling help. A photo's measures, taken once from its display copy in the background
// (picID is the photo's picsave ID; hash is the 64-bit layout hash as a signed integer; takenms the
// capture time in ms since the epoch). hidden: null until the order's measures were complete, then 1
// for a blurred photo put out of the customer's pool, 0 otherwise. The setting puts them out.
const QStringList migration8 = {
    QStringLiteral("create table picmeasure (picID integer primary key, cusinfoID integer not null, "
                   "sharpness real not null, highlights real not null, shadows real not null, "
                   "brightness real not null, topluma real not null, hash bigint not null, "
                   "takenms bigint not null, hidden integer)"),
    QStringLiteral("create index picmeasure_cusinfoID on picmeasure (cusinfoID)"),
    QStringLiteral("alter table xtgnset add column hideblurred integer not null default 0"),
};

// Order numbers and folder names are unique. A file from before may hold duplicates, which only staff
// can sort out: the index is made at the first start that finds none, and the checks before each
// insert stand in until then.
struct UniqueIndex {
    const char* name;
    const char* table;
    const char* column;
};
constexpr UniqueIndex uniqueIndexes[] = {
    {"customerinfo_orderid_unique", "customerinfo", "orderid"},
    {"customerinfo_filename_unique", "customerinfo", "filename"},
};

bool isServer(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL");
}

// The tables are written for SQLite; a server spells an id drawn by the engine its own way, and
// keeps the slideshow interval as the text it was typed as (SQLite keeps any text in any column;
// the settings window checks it when it is used). Empty: not for this engine.
QString forEngine(const QSqlDatabase& db, QString statement) {
    const bool server = isServer(db);
    if (statement.startsWith(QLatin1String("sqlite:")))
        return server ? QString() : statement.mid(7);
    if (statement.startsWith(QLatin1String("server:")))
        return server ? statement.mid(7) : QString();
    if (server) {
        statement.replace(QStringLiteral("integer primary key autoincrement"),
                          QStringLiteral("integer generated by default as identity primary key"));
        statement.replace(QStringLiteral("stoptime integer,"), QStringLiteral("stoptime text,"));
        // A server's "real" is single precision: a zoom factor of 0.36 would come back as 0.360000014.
        statement.replace(QStringLiteral(" real"), QStringLiteral(" double precision"));
    }
    return statement;
}

// One transaction holding the lock that two first starts would both need: the second waits and
// then finds the tables made.
bool begin(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (isServer(db))
        return db.transaction() && q.exec(QStringLiteral("select pg_advisory_xact_lock(7305011)"));
    return q.exec(QStringLiteral("begin immediate"));
}

bool end(QSqlDatabase& db, bool ok) {
    QSqlQuery q(db);
    if (isServer(db))
        return ok ? db.commit() : (db.rollback(), false);
    if (!ok) {
        q.exec(QStringLiteral("rollback"));
        return false;
    }
    return q.exec(QStringLiteral("commit"));
}

int readVersion(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select version from schemainfo")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool upgrade(QSqlDatabase& db, const std::vector<QStringList>& migrations) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("create table if not exists schemainfo (version integer not null)")))
        return false;
    const int from = readVersion(db);
    if (from >= static_cast<int>(migrations.size()))
        return true;
    for (int v = from; v < static_cast<int>(migrations.size()); ++v)
        for (const QString& statement : migrations[static_cast<size_t>(v)]) {
            const QString sql = forEngine(db, statement);
            if (!sql.isEmpty() && !q.exec(sql))
                return false;
        }
    if (!q.exec(QStringLiteral("delete from schemainfo")))
        return false;
    q.prepare(QStringLiteral("insert into schemainfo (version) values (?)"));
    q.addBindValue(static_cast<int>(migrations.size()));
    return q.exec();
}

bool indexExists(QSqlDatabase& db, const QString& name) {
    QSqlQuery q(db);
    q.prepare(isServer(db) ? QStringLiteral("select indexname from pg_indexes where indexname = ?")
                           : QStringLiteral("select name from sqlite_master where type = 'index' and name = ?"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

bool ensureUniqueIndexes(QSqlDatabase& db) {
    QSqlQuery q(db);
    for (const UniqueIndex& u : uniqueIndexes) {
        const QString name = QString::fromLatin1(u.name);
        if (indexExists(db, name))
            continue;
        const QString table = QString::fromLatin1(u.table);
        const QString column = QString::fromLatin1(u.column);
        if (!q.exec(QStringLiteral("select %1 from %2 where %1 <> '' group by %1 having count(*) > 1").arg(column, table)))
            return false;
        if (q.next()) {
            qWarning("%s: duplicates in %s.%s, left without a unique index", u.name, u.table, u.column);
            continue;
        }
        if (!q.exec(QStringLiteral("create unique index %1 on %2 (%3) where %3 <> ''").arg(name, table, column)))
            return false;
    }
    return true;
}

} // namespace

namespace Schema {

QString nowSecondsSql(const DbOP& db) {
    return db.isServer() ? QStringLiteral("cast(extract(epoch from now()) as bigint)")
                         : QStringLiteral("cast(strftime('%s', 'now') as integer)");
}

int version(DbOP& dbop) {
    QSqlDatabase db = dbop.database();
    if (!db.tables().contains(QStringLiteral("schemainfo"), Qt::CaseInsensitive))
        return 0;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select version from schemainfo")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool ensure(DbOP& dbop) {
    QSqlDatabase db = dbop.database();
    const std::vector<QStringList> migrations = {migration1, migration2, migration3, migration4, migration5, migration6,
                                                 migration7, migration8};
    // Every step in one transaction: a failure leaves the database as it was.
    if (!begin(db))
        return false;
    return end(db, upgrade(db, migrations) && ensureUniqueIndexes(db));
}

} // namespace Schema
