/*
 * Tests the database schema that a fresh TestEnv opens. It checks the exact column set of each
 * table, the single settings row and its defaults, and that Schema::ensure can run again without
 * duplicating anything. It also checks the embedded engine's journal and lock-wait settings and
 * the upgrade of a file rolled back to version 1. Each test builds its own TestEnv and reads
 * through env.db(), either with DbOP queries returning DbRows or with raw QSqlQuery and QSqlRecord
 * on the underlying QSqlDatabase. Schema::version and Schema::CurrentVersion tie the expectations
 * to the newest schema number.
 */
#include "data/Schema.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

TEST(Schema, NewFileHasEveryTableAndColumn) {
    TestEnv env;
    const QSqlDatabase db = env.db().database();
    // Each entry pairs a table with its full column list, so a column added to the schema but not
    // listed here fails the count check below.
    const std::vector<std::pair<QString, QStringList>> tables = {
        {QStringLiteral("customerinfo"),
         {"cusinfoID", "orderid", "cusname", "cusxingbie", "phonenum", "info", "picrote", "createtime", "filename",
          "copypicrote", "littlepicrote", "relittlepicrote", "filenum", "littlepic", "seletpic", "issheji",
          "changetime", "changeman", "importstate", "packagephotos", "extraprice", "rowversion"}},
        {QStringLiteral("picsave"),
         {"ID", "cusinfoID", "yname", "littlename", "mbname", "relittlename", "picindex", "picorder", "bitmapindex",
          "isselect", "isyasuo", "suofang", "suofang1", "picleibie", "setpicname", "setxiupian"}},
        {QStringLiteral("xtgnset"),
         {"ID", "xptime", "xptx", "daopianrote", "fenpianrote", "copyrote", "littlepicrote", "recompic", "shejirote",
          "stoptime", "link", "daluan", "texiao", "weixuan", "yinglouname", "xpsavetime", "closeurl", "rowversion",
          "backupkeep", "hideblurred"}},
        {QStringLiteral("userinfo"), {"username", "password", "manager"}},
        {QStringLiteral("cplb"), {"lbID", "lbname"}},
        {QStringLiteral("cpmc"), {"chanpinID", "lbID", "cpname"}},
        {QStringLiteral("changepicset"), {"changeID", "changepicset"}},
        {QStringLiteral("suit"), {"suitID", "suitpicrote", "suitpicname", "orderID", "showPic", "bigpicrote", "smallpicrote"}},
        {QStringLiteral("filename"), {"filename"}},
        {QStringLiteral("renamejournal"), {"ID", "picID", "oldname", "newname", "folders"}},
        {QStringLiteral("orderlease"), {"cusinfoID", "holder", "heartbeat", "holdername", "holderhost", "holderpid"}},
        {QStringLiteral("picmeasure"),
         {"picID", "cusinfoID", "sharpness", "highlights", "shadows", "brightness", "topluma", "hash", "takenms",
          "hidden"}},
    };
    for (const auto& [table, columns] : tables) {
        // QSqlDatabase::record of a table that does not exist yields an empty record, so a missing
        // table shows up as a count of 0.
        const QSqlRecord r = db.record(table);
        // Comparing counts catches extra columns, and the lookup by name below catches a renamed
        // one, since indexOf returns -1 for an unknown name.
        EXPECT_EQ(r.count(), columns.size()) << table;
        for (const QString& c : columns)
            EXPECT_GE(r.indexOf(c), 0) << table << "." << c;
    }
    // A freshly made file must already stand at the newest version, leaving ensure nothing to
    // upgrade.
    EXPECT_EQ(Schema::version(env.db()), Schema::CurrentVersion);
}

TEST(Schema, SettingsRowHasItsDefaults) {
    TestEnv env;
    DbOP& db = env.db();
    const DbRows rows = db.query(QStringLiteral("select * from xtgnset"));
    ASSERT_TRUE(rows.ok());
    // Exactly one settings row must exist, and it must have ID 1.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.intField(QStringLiteral("ID")), 1);
    // xptime is compared as text and stoptime as an integer, and both are expected to be 10.
    EXPECT_EQ(rows.field(QStringLiteral("xptime")), QStringLiteral("10"));
    EXPECT_EQ(rows.intField(QStringLiteral("stoptime")), 10);
    for (const char* f : {"daluan", "texiao", "weixuan"})
        EXPECT_FALSE(rows.flag(QString::fromLatin1(f))) << f;
    // These fields start unset; Qt compares a null and an empty QString as equal, so either value
    // passes here.
    for (const char* f : {"daopianrote", "fenpianrote", "shejirote", "copyrote", "littlepicrote", "recompic",
                          "closeurl"})
        EXPECT_EQ(rows.field(QString::fromLatin1(f)), QString()) << f;
}

TEST(Schema, EnsureIsIdempotentAndNewRowsGetTheirFlags) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    // The file is already at the current schema, so a second ensure must succeed and leave the
    // single settings row alone, which the count then checks.
    ASSERT_TRUE(Schema::ensure(db));
    DbRows rows = db.query(QStringLiteral("select count(*) as n from xtgnset"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 1);

    // Only cusinfoID and yname are given, so isselect and isyasuo take their column defaults:
    // isselect set and isyasuo clear.
    db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname) values (?, ?)"), {1, QStringLiteral("a.jpg")});
    rows = db.query(QStringLiteral("select * from picsave"));
    ASSERT_TRUE(rows.ok());
    EXPECT_TRUE(rows.flag(QStringLiteral("isselect")));
    EXPECT_FALSE(rows.flag(QStringLiteral("isyasuo")));
    // Never filed and filed then taken back both count as not filed.
    db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, picleibie) values (?, ?, '')"),
               {1, QStringLiteral("b.jpg")});
    // coalesce turns the NULL picleibie of a.jpg into '', so both rows match and the count is 2.
    rows = db.query(QStringLiteral("select count(*) as n from picsave where coalesce(picleibie, '') = ''"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.intField(QStringLiteral("n")), 2);
}

TEST(Schema, DatabaseRunsInWalModeWithABusyTimeout) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    QSqlQuery q(env.db().database());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next());
    // busy_timeout is in milliseconds, so at least one second of waiting on a locked file is
    // required.
    EXPECT_GE(q.value(0).toInt(), 1000);
}

TEST(Schema, AVersionOneFileIsUpgradedAndItsOrdersAreReady) {
    XP_EMBEDDED_ONLY();
    TestEnv env;
    ScriptedPrompter prompter;
    // The statements below undo the later migrations newest first, so each one finds what it
    // removes. suit is rebuilt without suitID, and the order row is inserted only after
    // importstate, packagephotos and extraprice are gone, so the upgrade must add them to an
    // existing row.
    DbOP& db = env.db();
    // Back to the first version's shape, with an order in it.
    for (const char* sql : {"drop table picmeasure", "alter table xtgnset drop column hideblurred",
                            "drop table orderlease", "drop index customerinfo_kind_state", "alter table customerinfo drop column rowversion",
                            "alter table xtgnset drop column rowversion", "alter table xtgnset drop column backupkeep",
                            "alter table customerinfo drop column importstate", "drop table renamejournal",
                            "alter table customerinfo drop column packagephotos",
                            "alter table customerinfo drop column extraprice",
                            "drop table suit",
                            "create table suit (suitpicrote text, suitpicname text, orderID text, showPic text, "
                            "bigpicrote text, smallpicrote text)",
                            "insert into suit (suitpicrote, suitpicname, orderID) values ('/p/c.jpg', '丙', '1')",
                            "insert into suit (suitpicrote, suitpicname, orderID) values ('/p/a.jpg', '甲', '1')",
                            "update schemainfo set version = 1",
                            "insert into customerinfo (orderid, cusname) values ('A1', '张三')"})
        ASSERT_EQ(db.ExecSql(QString::fromUtf8(sql)), 1) << sql;
    ASSERT_EQ(Schema::version(db), 1);

    // ensure must walk every migration from 1 up to CurrentVersion and end at the newest number.
    ASSERT_TRUE(Schema::ensure(db));
    EXPECT_EQ(Schema::version(db), Schema::CurrentVersion);
    DbRows rows = db.query(QStringLiteral("select importstate from customerinfo where orderid = 'A1'"));
    ASSERT_TRUE(rows.ok());
    ASSERT_FALSE(rows.Eof());
    // The existing order must read 0 in the importstate column the upgrade added.
    EXPECT_EQ(rows.intField(QStringLiteral("importstate")), 0);
    // No package on an order from before.
    rows =
        db.query(QStringLiteral("select packagephotos, extraprice from customerinfo where orderid = 'A1'"));
    ASSERT_TRUE(rows.ok());
    EXPECT_TRUE(rows.isNull(QStringLiteral("packagephotos")));
    EXPECT_TRUE(rows.isNull(QStringLiteral("extraprice")));
    rows = db.query(QStringLiteral("select count(*) as n from renamejournal"));
    // Only success is checked: the query fails if the upgrade did not recreate renamejournal.
    EXPECT_TRUE(rows.ok());
    // The activity pictures keep the order they were added in, now by an id of their own.
    rows = db.query(QStringLiteral("select suitpicname from suit order by orderID, suitID"));
    ASSERT_TRUE(rows.ok());
    QStringList names;
    for (; !rows.atEnd(); rows.next())
        names << rows.field(QStringLiteral("suitpicname"));
    // Rows went in as c.jpg (丙) first and a.jpg (甲) second. The new suitID must follow that
    // insertion order, so 丙 stays first even though its path sorts later.
    EXPECT_EQ(names, (QStringList{QStringLiteral("丙"), QStringLiteral("甲")}));
}
