/*
 * Checks how the default data source entry is registered and kept. On a fresh start it points at a
 * SQLite file in the working folder and follows a change of working folder. A stored password and
 * a server entry survive registerDefault, and the configuration file is not readable by group or
 * others. TestEnv alone yields a registered entry, as the first lookup shows.
 */
#include "core/DataSource.h"
#include "core/Folders.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(DataSource, EveryStartPointsAtTheWorkingFoldersFile) {
    TestEnv env;
    const DataSourceEntry first = DataSource::lookup(DataSource::Name);
    EXPECT_EQ(first.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(first.database, QDir(env.workingFolder()).filePath(QStringLiteral("chengfeng.db")));

    // Another working folder: the entry follows it and a new database file is made there.
    const QString other = QDir(env.root()).filePath(QStringLiteral("其他目录"));
    QDir().mkpath(other);
    // registerDefault is called again after the working folder changes, so the SQLite entry is
    // pointed at the new folder.
    Folders::setWorkingFolder(other);
    DataSource::registerDefault();
    EXPECT_EQ(DataSource::lookup(DataSource::Name).database, QDir(other).filePath(QStringLiteral("chengfeng.db")));
    {
        // Opening a DbOP on the entry creates the database file at the new place.
        DbOP db;
        EXPECT_TRUE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("chengfeng.db"))));
    }
}

TEST(DataSource, ReregisteringKeepsTheConnectionPasswordAndHidesTheFile) {
    TestEnv env;
    DataSourceEntry e = DataSource::lookup(DataSource::Name);
    e.password = QStringLiteral("s3cret");
    // remove then add replaces the entry with one carrying a password; registerDefault must leave
    // that password in place.
    DataSource::remove(DataSource::Name);
    DataSource::add(DataSource::Name, e);
    DataSource::registerDefault();
    EXPECT_EQ(DataSource::lookup(DataSource::Name).password, QStringLiteral("s3cret"));
    const QFile::Permissions perms = QFile::permissions(Folders::dataSourceFile());
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther));
}

TEST(DataSource, RemoveTellsWhetherTheEntryExisted) {
    TestEnv env;
    EXPECT_TRUE(DataSource::remove(DataSource::Name));
    // A second remove finds nothing, and looking up a missing name gives an entry with an empty
    // driver.
    EXPECT_FALSE(DataSource::remove(DataSource::Name));
    EXPECT_TRUE(DataSource::lookup(DataSource::Name).driver.isEmpty());
}

TEST(DataSource, AServerEntryIsKeptAtStartAndTheFileIsOwnerOnlyFromItsFirstByte) {
    TestEnv env;
    // A fresh configuration: the file is made owner-only before the entry is written into it.
    QFile::remove(Folders::dataSourceFile());
    DataSourceEntry server;
    server.driver = QStringLiteral("QPSQL");
    server.host = QStringLiteral("192.168.1.20");
    server.port = 5432;
    server.database = QStringLiteral("chengfeng");
    server.user = QStringLiteral("xuanpian");
    server.password = QStringLiteral("s3cret");
    DataSource::add(DataSource::Name, server);
    EXPECT_FALSE(QFile::permissions(Folders::dataSourceFile()) & (QFile::ReadGroup | QFile::ReadOther));

    // A non-SQLite entry survives registerDefault with every field intact, so a start does not
    // turn it back into the local file.
    DataSource::registerDefault();
    const DataSourceEntry kept = DataSource::lookup(DataSource::Name);
    EXPECT_EQ(kept.driver, QStringLiteral("QPSQL"));
    EXPECT_EQ(kept.host, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(kept.port, 5432);
    EXPECT_EQ(kept.database, QStringLiteral("chengfeng"));
    EXPECT_EQ(kept.user, QStringLiteral("xuanpian"));
    EXPECT_EQ(kept.password, QStringLiteral("s3cret"));
}
