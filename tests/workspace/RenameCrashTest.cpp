/*
 * Checks that renaming a photo in its three folders and in its record ends with one name for both,
 * whatever step is cut off. The first test relaunches itself as a child process on a temporary
 * root, with fault settings that kill it at a named step. It then reopens that root, runs start-up
 * recovery and compares the record with the files. The second test runs the rename in process with
 * failures injected around the commit, and checks the returned message, the files and the journal
 * rows before running the same recovery.
 */
#include "platform/Folders.h"
#include "orders/PhotoRename.h"
#include "orders/Recovery.h"
#include "platform/FaultPoint.h"
#include "support/Crash.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString oldName = QStringLiteral("DSC_0001.jpg");
const QString newName = QStringLiteral("(水晶相册)DSC_0001.jpg");

QStringList foldersOf() {
    QStringList folders;
    for (const char* r : {"littlepic", "copypic", "smallpic"})
        folders << QDir(Folders::workRoot()).filePath(QString::fromLatin1(r) + QStringLiteral("/张三婚纱"));
    return folders;
}

// One order with two photos, each in all three folders.
void makeOrder(DbOP& db) {
    // The order is fixed at cusinfoID 1, the ID the rename and stored() use.
    const QStringList f = foldersOf();
    ASSERT_EQ(db.ExecSql(QStringLiteral("insert into customerinfo (cusinfoID, orderid, cusname, filename, "
                                        "littlepicrote, copypicrote, relittlepicrote) values (1, 'A001', '张三', "
                                        "'张三婚纱', ?, ?, ?)"),
                         {f[0], f[1], f[2]}),
              1);
    // Two photos, so one stays on hand untouched; stored() reads ID 1, which the tests expect to
    // be the first photo inserted, oldName.
    for (const QString& name : {oldName, QStringLiteral("DSC_0002.jpg")}) {
        ASSERT_EQ(db.ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, "
                                            "isyasuo) values (1, ?, ?, ?, ?, 1)"),
                             {name, name, name, name}),
                  1);
        for (const QString& folder : f) {
            QDir().mkpath(folder);
            // Real 300 by 200 images in every folder, so each rename step has a file to move.
            ASSERT_TRUE(Photos::write(QDir(folder).filePath(name), 300, 200));
        }
    }
}

QString stored(DbOP& db) {
    const DbRows rows = db.query(QStringLiteral("select littlename from picsave where ID = 1"));
    return rows.field(QStringLiteral("littlename"));
}

} // namespace

// Run by the test below in a child process, which the fault variables kill at their step.
TEST(RenameCrash, DISABLED_ChildRenames) {
    const QString root = qEnvironmentVariable("XP_TEST_ROOT");
    ASSERT_FALSE(root.isEmpty());
    TestEnv env(root);
    DbOP& db = env.db();
    // The callback writes all three name columns of ID 1 and counts as success when ExecSql
    // returns 1.
    PhotoRename::apply(db, 1, foldersOf(), oldName, newName, [&] {
        return db.ExecSql(QStringLiteral("update picsave set mbname = ?, littlename = ?, relittlename = ? where ID = 1"),
                          {newName, newName, newName}) == 1;
    });
}

TEST(RenameCrash, EveryStepKilledEndsWithOneNameForRecordAndFiles) {
    struct Case {
        // kill names the step the child dies at, fail makes a step fail before that, and renamed
        // says whether the record should end with the new name.
        const char* kill;
        const char* fail;
        bool renamed;
    } cases[] = {
        {"rename.journal:1", "", false},   {"rename.file:1", "", false},
        {"rename.file:2", "", false},      {"rename.file:3", "", false},
        {"rename.committed:1", "", true},
        // The third file cannot be renamed, and putting the first two back is cut short.
        {"rename.undo:1", "rename.file:3", false}, {"rename.undo:2", "rename.file:3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill);
        QTemporaryDir dir;
        {
            TestEnv env(dir.path());
            makeOrder(env.db());
        }
        const Crash::Child child = Crash::run(QStringLiteral("RenameCrash.DISABLED_ChildRenames"), dir.path(),
                                              QString::fromLatin1(c.kill), QString::fromLatin1(c.fail));
        // The child must have died at its step; its output is printed if it did not.
        EXPECT_TRUE(child.killed) << child.output.toStdString();

        TestEnv env(dir.path());
        ScriptedPrompter prompter;
        // Recovery on the next start must report no problems and no message, and must leave the
        // record and files in agreement.
        const Recovery::Outcome o = Recovery::atStart(env.db());
        EXPECT_EQ(o.problems, QStringList());
        EXPECT_EQ(Recovery::messageOf(o), QString());
        // Only a kill after the commit keeps the new name; every earlier kill ends on the old
        // name.
        EXPECT_EQ(stored(env.db()), c.renamed ? newName : oldName);
        EXPECT_EQ(Crash::disagreements(env.db()), QStringList());
    }
}

// The commit's answer lost, or the connection gone after it: the files follow the record, and the
// journal stays until they do.
TEST(RenameCrash, FilesFollowTheRecordWhenTheCommitIsInDoubt) {
    const QString unconfirmed =
        QStringLiteral("无法确认照片记录是否已保存，照片改名未确认！下次启动时将按照片记录核对文件名。");
    struct Case {
        const char* fail;
        bool recordWritten;
        QString message;
        bool filesRenamed; // right after the rename
        // Rows left in renamejournal right after apply returns.
        int journalLeft;
        bool renamed; // after the next start
    } cases[] = {
        {"", true, QString(), true, 0, true},
        {"", false, QStringLiteral("照片记录无法保存，照片未改名！"), false, 0, false},
        // The server has the new name although commit said no.
        {"rename.answer:1", true, QString(), true, 0, true},
        {"rename.dropped:1", true, unconfirmed, true, 1, true},
        {"rename.dropped:1", false, unconfirmed, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fail) + (c.recordWritten ? " written" : " not written"));
        QTemporaryDir dir;
        TestEnv env(dir.path());
        DbOP& db = env.db();
        makeOrder(db);
        // In process, faults only make steps fail: the kill list is empty, and both lists are
        // cleared right after the call.
        FaultPoint::configure("", c.fail);
        const QString message = PhotoRename::apply(db, 1, foldersOf(), oldName, newName, [&] {
            // With recordWritten false the record step fails without writing anything.
            return c.recordWritten &&
                   db.ExecSql(QStringLiteral("update picsave set mbname = ?, littlename = ?, relittlename = ? where ID = 1"),
                              {newName, newName, newName}) == 1;
        });
        FaultPoint::configure("", "");
        EXPECT_EQ(message, c.message);
        for (const QString& folder : foldersOf()) {
            EXPECT_EQ(QFileInfo::exists(QDir(folder).filePath(newName)), c.filesRenamed) << folder.toStdString();
            EXPECT_EQ(QFileInfo::exists(QDir(folder).filePath(oldName)), !c.filesRenamed) << folder.toStdString();
        }
        // An unconfirmed commit leaves its journal row for start-up recovery to settle by the
        // record: the files stay renamed if the record was written and go back if not.
        const DbRows rows = db.query(QStringLiteral("select count(*) as n from renamejournal"));
        ASSERT_TRUE(rows.ok());
        EXPECT_EQ(rows.intField(QStringLiteral("n")), c.journalLeft);

        ScriptedPrompter prompter;
        const Recovery::Outcome o = Recovery::atStart(db);
        EXPECT_EQ(o.problems, QStringList());
        EXPECT_EQ(stored(db), c.renamed ? newName : oldName);
        EXPECT_EQ(Crash::disagreements(db), QStringList());
    }
}
