/*
 * Exercises CopyToServer, which copies the working folder's embedded SQLite file into an empty
 * PostgreSQL database that ServerDb provides; the fixture skips each test when no server is
 * available. SetUp registers the file as the source connection, creates its schema with
 * Schema::ensure, fills it with fill() and connects target_ to the server. copy() opens the file
 * through ReadOnlyFile and hands it to CopyToServer::copy. The tests compare every table row by
 * row as text, check the file's hash before and after, and check that refusals and failures leave
 * no copied data on the server. The last two tests drive the command-line entry point.
 */
#include "data/CopyToServer.h"
#include "data/DataSource.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "data/Schema.h"
#include "support/ServerDb.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

// Copying a studio's embedded file to an empty database on the test server (XP_TEST_SERVER, a
// throwaway cluster the test script starts); skipped without one.

namespace {

// The connection names registered with DataSource for the file and for the server.
const QString source = QStringLiteral("copy-source");
const QString target = QStringLiteral("copy-target");

// What the file holds, per table: the column its rows are compared in order of, and how many.
struct Table {
    const char* name;
    const char* order;
    int rows;
};
// The row counts fill() leaves behind. xtgnset's single row is the settings row of a new database,
// which fill updates. renamejournal stays empty.
const std::vector<Table> tables = {
    {"changepicset", "changeID", 1}, {"cplb", "lbID", 2},     {"cpmc", "chanpinID", 2},
    {"customerinfo", "cusinfoID", 2}, {"filename", "filename", 1}, {"picsave", "ID", 3},
    {"renamejournal", "ID", 0},     {"suit", "suitID", 2},    {"userinfo", "username", 1},
    {"xtgnset", "ID", 1},
};

// Requires ExecSql to return exactly 1. A failed ASSERT returns only from this helper, so the
// calling test keeps running.
void exec(DbOP& db, const QString& sql, const QVariantList& values = {}) {
    ASSERT_EQ(db.ExecSql(sql, values), 1) << sql << db.lastError();
}

// Orders, photos, categories, products, an account, the settings and activity pictures, with
// gaps in the ids and values of every kind.
void fill(DbOP& db) {
    // Ids 3 and 7 leave gaps, so a copy that renumbered rows would not match.
    exec(db, QStringLiteral("insert into customerinfo (cusinfoID, orderid, cusname, littlepicrote, seletpic, "
                            "packagephotos, extraprice) values (?, ?, ?, ?, ?, ?, ?)"),
         {3, QStringLiteral("A003"), QStringLiteral("张三"), QStringLiteral("A003_张三"), 1, 20, QStringLiteral("30")});
    // Double quotes, doubled single quotes and a newline test how values are carried between the
    // engines.
    exec(db, QStringLiteral("insert into customerinfo (cusinfoID, orderid, cusname, info) values (?, ?, ?, ?)"),
         {7, QStringLiteral("A007"), QStringLiteral("李四 \"小李\" 'O''Neil'"), QStringLiteral("第一行\n第二行")});
    // suofang takes 0.36, a repeating third and null. picleibie takes text, null and an empty
    // string, which rowsOf keeps apart.
    for (const QVariantList& p : {QVariantList{2, 3, QStringLiteral("IMG_0001.jpg"), 1, 0.36, QStringLiteral("[1][12]")},
                                  QVariantList{5, 3, QStringLiteral("IMG_0002.jpg"), 0, 1.0 / 3.0, QVariant()},
                                  QVariantList{9, 7, QStringLiteral("照片.jpg"), 1, QVariant(), QStringLiteral("")}})
        exec(db, QStringLiteral("insert into picsave (ID, cusinfoID, yname, isselect, suofang, picleibie) "
                                "values (?, ?, ?, ?, ?, ?)"),
             p);
    exec(db, QStringLiteral("insert into cplb (lbID, lbname) values (?, ?), (?, ?)"),
         {1, QStringLiteral("相册"), 4, QStringLiteral("摆台")});
    exec(db, QStringLiteral("insert into cpmc (chanpinID, lbID, cpname) values (?, ?, ?), (?, ?, ?)"),
         {2, 1, QStringLiteral("12寸相册"), 6, 4, QStringLiteral("水晶摆台")});
    exec(db, QStringLiteral("insert into changepicset (changeID, changepicset) values (?, ?)"), {3, QStringLiteral("精修")});
    exec(db, QStringLiteral("insert into userinfo (username, password, manager) values (?, ?, ?)"),
         {QStringLiteral("admin"), QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$abc$def"), 1});
    // Updates row 1 rather than inserting, since the settings row already exists.
    exec(db, QStringLiteral("update xtgnset set yinglouname = ?, stoptime = ?, daluan = ? where ID = 1"),
         {QStringLiteral("澄枫影楼"), 15, 1});
    exec(db, QStringLiteral("insert into suit (suitID, suitpicrote, suitpicname) values (?, ?, ?), (?, ?, ?)"),
         {2, QStringLiteral("/活动"), QStringLiteral("春季.jpg"), 5, QStringLiteral("/活动"), QStringLiteral("夏季.jpg")});
    exec(db, QStringLiteral("insert into filename (filename) values (?)"), {QStringLiteral("A003_张三")});
}

// Each row as one text, null marked, in the given order: the same on both engines for the same data.
QStringList rowsOf(const QSqlDatabase& db, const QString& table, const QStringList& columns, const QString& order) {
    QSqlQuery q(db);
    // Table, columns and order come from the test's own lists and are put into the text directly.
    EXPECT_TRUE(q.exec(QStringLiteral("select %1 from %2 order by %3").arg(columns.join(QStringLiteral(", ")), table, order)))
        << q.lastError().text();
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << (q.isNull(i) ? QStringLiteral("∅") : q.value(i).toString());
        rows << values.join(QStringLiteral(" | "));
    }
    return rows;
}

QStringList columnsOf(const QSqlDatabase& file, const QString& table) {
    QSqlQuery q(file);
    // The table name is bound as a parameter. cid order gives declaration order, and this one
    // column list is then used for both engines.
    q.prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
    q.addBindValue(table);
    EXPECT_TRUE(q.exec());
    QStringList columns;
    while (q.next())
        columns << q.value(0).toString();
    return columns;
}

QStringList serverTables(DbOP& db) {
    QStringList names;
    QSqlQuery q(db.database());
    // Tables of the current schema, sorted by name. Tests use it to show that the server gained no
    // tables.
    EXPECT_TRUE(q.exec(QStringLiteral("select table_name from information_schema.tables "
                                      "where table_schema = current_schema() order by table_name")));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

qint64 count(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    // If the query fails, the assertion reports the table and value(0) converts to 0.
    EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from %1").arg(table)) && q.next()) << table;
    return q.value(0).toLongLong();
}

// The file with its write-ahead log, where the newest pages of an open database are.
QByteArray fileHash() {
    // Hashes the main file and its -wal file, with a "|" after each. A missing file adds only the
    // separator, so the hash still differs if a file appears.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& name : {Folders::databaseFile(), Folders::databaseFile() + QStringLiteral("-wal")}) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly))
            h.addData(f.readAll());
        h.addData(QByteArrayView("|"));
    }
    return h.result();
}

// Appended to the failure text whenever a refused row undoes the copy.
const QString undone = QStringLiteral("\n已全部撤销，目标数据库和复制前一样是空的。本机数据库文件未作改动。");

class CopyToServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is made first, so a skipped test never builds a TestEnv.
        server_.emplace();
        if (!server_->available())
            GTEST_SKIP() << "no server (XP_TEST_SERVER)";
        env_.emplace();
        // The working folder's file, made and filled by the program's own data layer, then closed.
        DataSourceEntry file;
        file.driver = QStringLiteral("QSQLITE");
        file.database = Folders::databaseFile();
        // The source entry points the SQLite driver at the working folder's file.
        DataSource::add(source, file);
        {
            // DbOP is scoped to this block, so its connection is closed before copy() opens the
            // file read-only.
            DbOP db(source);
            ASSERT_TRUE(Schema::ensure(db));
            fill(db);
        }
        server_->useFor(target);
        // target_ connects to the server through the target name that useFor was given.
        target_ = std::make_unique<DbOP>(target);
    }

    void TearDown() override {
        // Released in reverse order of SetUp: the server connection goes before the environment
        // and the server.
        target_.reset();
        env_.reset();
        server_.reset();
    }

    void onFile(const QString& sql, const QVariantList& values = {}) {
        // Each change opens and closes its own connection, so it is finished before fileHash or
        // copy() reads the file.
        DbOP db(source);
        exec(db, sql, values);
    }

    // Runs on the target before the copy: sql in the server's own language.
    void onServer(const QString& sql) {
        QSqlQuery q(target_->database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text();
    }

    // Makes the server do `body` on every row about to go into picsave that matches `when`: the
    // trigger is put on the table as soon as Schema::ensure makes it.
    void armPicsave(const QString& when, const QString& body) {
        // The row trigger's function runs body and then returns new. Whether the row goes in
        // depends on what body does.
        onServer(QStringLiteral("create function xp_refuse() returns trigger language plpgsql as $$ begin %1; "
                                "return new; end $$")
                     .arg(body));
        // The copy creates picsave itself, so the row trigger cannot be attached in advance. This
        // event trigger attaches it the first time a CREATE TABLE finds picsave present and the
        // trigger missing.
        onServer(QStringLiteral("create function xp_arm() returns event_trigger language plpgsql as $$ begin "
                                "if to_regclass('picsave') is not null and not exists (select 1 from pg_trigger "
                                "where tgname = 'xp_refuse') then execute 'create trigger xp_refuse before insert "
                                "on picsave for each row when (%1) execute function xp_refuse()'; end if; end $$")
                     .arg(when));
        // Fires only at the end of CREATE TABLE commands.
        onServer(QStringLiteral("create event trigger xp_arm on ddl_command_end when tag in ('CREATE TABLE') "
                                "execute function xp_arm()"));
    }

    CopyToServer::Result copy() {
        // The read-only file stays open for the whole copy call.
        const CopyToServer::ReadOnlyFile file(Folders::databaseFile());
        EXPECT_TRUE(file.isOpen()) << file.failure();
        return CopyToServer::copy(file.database(), *target_);
    }

    // Optionals let SetUp build these in order and stop early on a skip, and let TearDown destroy
    // them in a chosen order.
    std::optional<ServerDb> server_;
    std::optional<TestEnv> env_;
    std::unique_ptr<DbOP> target_;
};

} // namespace

TEST_F(CopyToServerTest, EveryRowArrivesWithItsIdAndValuesAndTheFileIsUntouched) {
    // Taken before the copy, to show that the copy leaves both the file and its WAL byte for byte
    // the same.
    const QByteArray before = fileHash();
    const CopyToServer::Result r = copy();
    ASSERT_TRUE(r.ok) << r.failure << r.detail;
    EXPECT_EQ(fileHash(), before);

    // Every table of the file, with as many rows as it holds.
    const CopyToServer::ReadOnlyFile file(Folders::databaseFile());
    QStringList expected;
    qint64 total = 0;
    {
        QSqlQuery q(file.database());
        // Every table except SQLite's internal ones and schemainfo, by name. r.tables must list
        // the same tables in that order with the same counts.
        ASSERT_TRUE(q.exec(QStringLiteral("select name from sqlite_master where type = 'table' and name not like "
                                          "'sqlite%' and name <> 'schemainfo' order by name")));
        while (q.next()) {
            const qint64 n = count(file.database(), q.value(0).toString());
            // The same "table：n 行" form the report prints.
            expected << QStringLiteral("%1：%2 行").arg(q.value(0).toString()).arg(n);
            total += n;
        }
    }
    QStringList copied;
    for (const CopyToServer::TableRows& t : r.tables)
        copied << QStringLiteral("%1：%2 行").arg(t.table).arg(t.rows);
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(r.total, total);

    // Column lists come from the file and are used on both sides. Each table must hold fill's
    // count and the same texts in the same order on the server.
    for (const Table& t : tables) {
        const QString name = QString::fromLatin1(t.name);
        const QStringList columns = columnsOf(file.database(), name);
        const QStringList here = rowsOf(file.database(), name, columns, QString::fromLatin1(t.order));
        EXPECT_EQ(here.size(), t.rows) << t.name;
        EXPECT_EQ(rowsOf(target_->database(), name, columns, QString::fromLatin1(t.order)), here) << t.name;
    }
    // The server is stamped with the schema version this program writes.
    EXPECT_EQ(Schema::version(*target_), Schema::CurrentVersion);

    const DataSourceEntry server = DataSource::lookup(target);
    // The report is the per-table lines, then the server address, the total, and the command that
    // switches this machine to the server.
    EXPECT_EQ(CopyToServer::report(r, server),
              expected.join(QLatin1Char('\n')) +
                  QStringLiteral("\n已复制到服务器 %1:%2/%3，共 %4 行。本机数据库文件未作改动。\n"
                                 "要让本机改用服务器，请运行：xuanpian --server %1:%2/%3 --user postgres\n")
                      .arg(server.host, QString::number(server.port), server.database, QString::number(total)));
}

// Each insert leaves the id out. The server must hand out the largest copied id plus one:
// customerinfo gets 8 after 7, picsave 10 after 9, and the empty renamejournal 1.
TEST_F(CopyToServerTest, NewRowsOnTheServerGetIdsAboveTheCopiedOnes) {
    ASSERT_TRUE(copy().ok);
    const struct {
        const char* insert;
        QVariantList values;
        qlonglong largestCopied;
    } cases[] = {
        {"insert into customerinfo (orderid) values (?)", {QStringLiteral("A008")}, 7},
        {"insert into picsave (cusinfoID, yname) values (?, ?)", {7, QStringLiteral("IMG_0003.jpg")}, 9},
        {"insert into cplb (lbname) values (?)", {QStringLiteral("框画")}, 4},
        {"insert into cpmc (lbID, cpname) values (?, ?)", {1, QStringLiteral("24寸")}, 6},
        {"insert into changepicset (changepicset) values (?)", {QStringLiteral("调色")}, 3},
        {"insert into suit (suitpicname) values (?)", {QStringLiteral("秋季.jpg")}, 5},
        {"insert into renamejournal (picID, oldname, newname, folders) values (?, ?, ?, ?)",
         {2, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("")}, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(target_->ExecSql(QString::fromUtf8(c.insert), c.values), 1) << c.insert << target_->lastError();
        EXPECT_EQ(target_->lastInsertId(), c.largestCopied + 1) << c.insert;
    }
}

TEST_F(CopyToServerTest, ATargetHoldingTheProgramsTablesIsRefusedAndLeftAsItWas) {
    // A counter already ran on it (every table is named), or one table was made by hand.
    for (const bool programRan : {true, false}) {
        // One case where Schema::ensure already ran on the target with a user row, and one with a
        // single hand-made cplb table.
        SCOPED_TRACE(programRan);
        // A new ServerDb for each case, with target_ reconnected to it.
        ServerDb fresh;
        fresh.useFor(target);
        target_ = std::make_unique<DbOP>(target);
        if (programRan) {
            ASSERT_TRUE(Schema::ensure(*target_));
            exec(*target_, QStringLiteral("insert into userinfo (username, password) values (?, ?)"),
                 {QStringLiteral("admin"), QStringLiteral("x")});
        } else {
            onServer(QStringLiteral("create table cplb (lbid integer, lbname text)"));
            exec(*target_, QStringLiteral("insert into cplb (lbid, lbname) values (?, ?)"), {1, QStringLiteral("相册")});
        }
        // Table names and row counts are taken before the copy and compared after it, to show
        // nothing changed.
        const QStringList before = serverTables(*target_);
        QStringList countsBefore;
        for (const QString& t : before)
            countsBefore << QString::number(count(target_->database(), t));

        const CopyToServer::Result r = copy();
        EXPECT_FALSE(r.ok);
        // The message lists the program's tables found there, joined with 、. That is every table
        // after ensure, and only cplb in the hand-made case.
        EXPECT_EQ(r.failure, QStringLiteral("目标数据库不是空的，已有本程序的表：%1。请在服务器上新建一个空数据库，再复制到那里。")
                                 .arg(programRan ? before.join(QStringLiteral("、")) : QStringLiteral("cplb")));
        EXPECT_TRUE(r.tables.empty());
        EXPECT_EQ(serverTables(*target_), before);
        QStringList countsAfter;
        for (const QString& t : before)
            countsAfter << QString::number(count(target_->database(), t));
        EXPECT_EQ(countsAfter, countsBefore);
        // Closed while the case's ServerDb still exists.
        target_.reset();
    }
}

TEST_F(CopyToServerTest, AFileWithoutTheCurrentSchemaIsRefusedBeforeTheServerIsTouched) {
    const QString path = Folders::shown(Folders::databaseFile());
    const struct {
        const char* change;
        QVariantList values;
        QString failure;
    } cases[] = {
        {"update schemainfo set version = ?", {Schema::CurrentVersion - 1},
         QStringLiteral("本机数据库文件的版本是 %1，本程序需要版本 %2。请先在本机正常启动一次程序（它会把文件升级到新版本），"
                        "退出程序后再复制。")
             .arg(Schema::CurrentVersion - 1)
             .arg(Schema::CurrentVersion)},
        {"update schemainfo set version = ?", {Schema::CurrentVersion + 1},
         QStringLiteral("本机数据库文件的版本是 %1，比本程序的版本 %2 新。请用新版程序复制。")
             .arg(Schema::CurrentVersion + 1)
             .arg(Schema::CurrentVersion)},
        {"drop table schemainfo", {},
         QStringLiteral("本机数据库文件 %1 不是本程序的数据库（没有版本记录），无法复制。").arg(path)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Version one below, version one above, or no version table at all.
        onFile(QString::fromUtf8(c.change), c.values);
        const QByteArray before = fileHash();
        const CopyToServer::Result r = copy();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(fileHash(), before);
        // No table appears on the server, so each check runs before the server is touched.
        EXPECT_EQ(serverTables(*target_), QStringList());
        // Puts schemainfo back at the current version so the next case starts from a valid file.
        // The drop case recreates the table first.
        if (QString::fromUtf8(c.change).startsWith(QLatin1String("drop")))
            onFile(QStringLiteral("create table schemainfo (version integer not null)"));
        onFile(QStringLiteral("delete from schemainfo"));
        onFile(QStringLiteral("insert into schemainfo (version) values (?)"), {Schema::CurrentVersion});
    }
}

// Two ways a picsave row is refused: text in a column the server types strictly, and a trigger
// raising an error on the row with ID 9.
TEST_F(CopyToServerTest, ARowTheServerRefusesUndoesTheWholeCopy) {
    const struct {
        const char* fileChange;    // SQLite keeps any value in any column; the server does not
        const char* serverRefuses; // a trigger's condition on the picsave row
        QString failure;
    } cases[] = {
        {"update picsave set picindex = '第二张' where ID = 5", "",
         QStringLiteral("服务器不接受表 picsave 中 ID 为 5 的一行。") + undone},
        {"", "new.id = 9", QStringLiteral("服务器不接受表 picsave 中 ID 为 9 的一行。") + undone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        ServerDb fresh;
        fresh.useFor(target);
        target_ = std::make_unique<DbOP>(target);
        // An empty text is tested by its first character and means no change for that side.
        if (*c.fileChange)
            onFile(QString::fromUtf8(c.fileChange));
        if (*c.serverRefuses)
            armPicsave(QString::fromUtf8(c.serverRefuses), QStringLiteral("raise exception '不收这一行'"));
        const QByteArray before = fileHash();

        const CopyToServer::Result r = copy();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_FALSE(r.detail.isEmpty());
        // A failed copy reports no table counts.
        EXPECT_TRUE(r.tables.empty());
        // As it was: no table of the program, so the copy can be made again once the cause is fixed.
        EXPECT_EQ(serverTables(*target_), QStringList());
        EXPECT_EQ(fileHash(), before);
        target_.reset();
        // Undoes the file change so the fixture's data holds for the next case.
        if (*c.fileChange)
            onFile(QStringLiteral("update picsave set picindex = null where ID = 5"));
    }
}

TEST_F(CopyToServerTest, AServerThatGoesAwayMidwayKeepsNoCopiedRow) {
    // The connection ends while the photos are being copied, after the orders went in.
    armPicsave(QStringLiteral("new.id = 5"), QStringLiteral("perform pg_terminate_backend(pg_backend_pid())"));
    const CopyToServer::Result r = copy();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, QStringLiteral("复制时与数据库服务器的连接中断了。\n服务器上没有留下复制的数据，但可能留有本程序新建的表："
                                        "请删除并重新建立目标数据库，再复制一次。本机数据库文件未作改动。"));
    EXPECT_FALSE(r.detail.isEmpty());

    // A new connection, because the copy's connection was ended.
    DbOP again(target);
    for (const Table& t : tables) {
        const QString name = QString::fromLatin1(t.name);
        // The settings row is the one every new database starts with, not the file's.
        if (name == QLatin1String("xtgnset")) {
            // yinglouname is empty, not the value fill wrote to the file.
            const DbRows rows = again.query(QStringLiteral("select yinglouname from xtgnset"));
            ASSERT_TRUE(rows.ok());
            EXPECT_EQ(rows.rowCount(), 1);
            EXPECT_EQ(rows.field(QStringLiteral("yinglouname")), QString());
        } else {
            // Every other table exists but holds no rows.
            EXPECT_EQ(count(again.database(), name), 0) << t.name;
        }
    }
}

TEST_F(CopyToServerTest, TheCommandCopiesTheWorkingFoldersFileAndSaysHowToSwitch) {
    const DataSourceEntry server = DataSource::lookup(target);
    const QString address = QStringLiteral("%1:%2/%3").arg(server.host, QString::number(server.port), server.database);
    // The fixture's own connection is closed before the command makes its own.
    target_.reset();
    // Standard input is swapped for a single newline, which answers the password prompt with an
    // empty line. It is restored after the call.
    std::istringstream password("\n");
    std::streambuf* const keyboard = std::cin.rdbuf(password.rdbuf());
    testing::internal::CaptureStdout();
    const int status = CopyToServer::fromCommandLine(
        {QStringLiteral("xuanpian"), QStringLiteral("--copy-to-server"), address, QStringLiteral("--user"),
         QStringLiteral("postgres")},
        QDir(env_->root()).filePath(QStringLiteral("instance.lock")));
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    std::cin.rdbuf(keyboard);
    EXPECT_EQ(status, 0);
    // changepicset comes first because tables are reported by name.
    EXPECT_TRUE(printed.startsWith(QStringLiteral("changepicset：1 行\n"))) << printed;
    // 15 is the sum of the counts in tables: 1+2+2+2+1+3+0+2+1+1.
    EXPECT_TRUE(printed.endsWith(QStringLiteral("已复制到服务器 %1，共 15 行。本机数据库文件未作改动。\n"
                                                "要让本机改用服务器，请运行：xuanpian --server %1 --user postgres\n")
                                     .arg(address)))
        << printed;
    // The connection's entry was only for the copy.
    EXPECT_TRUE(DataSource::lookup(QStringLiteral("chengfeng-copy")).driver.isEmpty());
    DbOP copied(target);
    // Both orders reached the server.
    EXPECT_EQ(count(copied.database(), QStringLiteral("customerinfo")), 2);
}

TEST(CopyToServerCommand, ABadCommandLineOrAMissingFileIsRefusedWithoutAPassword) {
    TestEnv env;
    // No file here: the command is run in the wrong folder.
    const QString elsewhere = QDir(env.root()).filePath(QStringLiteral("别处"));
    QDir().mkpath(elsewhere);
    // The working folder is an empty subfolder, so the database file does not exist there.
    Folders::setWorkingFolder(elsewhere);
    const QString missing = Folders::shown(Folders::databaseFile());
    const struct {
        QStringList arguments;
        int status;
        QString printed;
    } cases[] = {
        {{QStringLiteral("--copy-to-server"), QStringLiteral("192.168.1.20:5432"), QStringLiteral("--user"), QStringLiteral("xp")},
         2, QStringLiteral("服务器地址格式应为 主机[:端口]/数据库，例如 192.168.1.20:5432/chengfeng\n")},
        {{QStringLiteral("--copy-to-server"), QStringLiteral("192.168.1.20:70000/chengfeng"), QStringLiteral("--user"),
          QStringLiteral("xp")},
         2, QStringLiteral("端口必须是 1 到 65535 之间的整数！\n")},
        {{QStringLiteral("--copy-to-server"), QStringLiteral("192.168.1.20/chengfeng")}, 2,
         QStringLiteral("请用 --user 给出数据库用户名！\n")},
        {{QStringLiteral("--copy-to-server"), QStringLiteral("192.168.1.20/chengfeng"), QStringLiteral("--user"),
          QStringLiteral("xp"), QStringLiteral("--server"), QStringLiteral("192.168.1.20/chengfeng")},
         2, QStringLiteral("--copy-to-server 与 --server 不能同时使用：先复制，再用 --server 让本机改用服务器。\n")},
        {{QStringLiteral("--copy-to-server"), QStringLiteral("192.168.1.20/chengfeng"), QStringLiteral("--user"), QStringLiteral("xp")},
         1,
         QStringLiteral("找不到本机数据库文件 %1。请在本机的工作文件夹（平时启动程序的文件夹）中运行此命令。\n").arg(missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')));
        // Refusals are printed to standard error.
        testing::internal::CaptureStderr();
        const int status = CopyToServer::fromCommandLine(QStringList{QStringLiteral("xuanpian")} + c.arguments,
                                                           QDir(env.root()).filePath(QStringLiteral("instance.lock")));
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed);
        // A refusal never creates the missing database file.
        EXPECT_FALSE(QFile::exists(Folders::databaseFile()));
    }
}
