#include "orders/Recovery.h"
#include "ui/import/ImportDialog.h"
#include "orders/DisplayCopyWorker.h"
#include "support/Crash.h"
#include "support/Photos.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "ui/workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString shootOf(const QString& root) {
    return QDir(root).filePath(QStringLiteral("导片/张三婚纱"));
}

// Six photos, one of them not a JPEG at all.
void makeShoot(const QString& root) {
    const QString shoot = shootOf(root);
    QDir().mkpath(shoot);
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("DSC_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (i == 4)
            Photos::write(QDir(shoot).filePath(name), QByteArray("not a photo at all"));
        else
            Photos::write(QDir(shoot).filePath(name), 600 + i * 10, 400, i);
    }
}

// The import dialog's whole run, as a user does it; the second question (start the selection now)
// is answered no. Returns the photos imported.
int importShoot(MainWindow& w, ScriptedPrompter& prompter, const QString& root, bool confirm = true) {
    ImportDialog dlg(w, &w);
    dlg.LoadDefaults(&w.mainDb());
    dlg.show();
    dlg.edt_num->setText(QStringLiteral("A001"));
    dlg.edt_name->setText(QStringLiteral("张三"));
    dlg.cbb_xingbie->setCurrentIndex(2);
    dlg.edt_rot->setText(shootOf(root));
    prompter.answers = {confirm, false};
    QSignalSpy done(&dlg, &ImportDialog::importFinished);
    dlg.btn_ok->click();
    if (done.isEmpty() && !done.wait(60000))
        return -1;
    return done.takeFirst().at(0).toInt();
}

} // namespace

// Run by the test below in a child process, which the fault variables kill at their step.
TEST(ImportCrash, DISABLED_ChildImports) {
    const QString root = qEnvironmentVariable("XP_TEST_ROOT");
    ASSERT_FALSE(root.isEmpty());
    TestEnv env(root);
    ScriptedPrompter prompter;
    MainWindow w;
    w.show();
    importShoot(w, prompter, root, qEnvironmentVariable("XP_TEST_CONFIRM") != QStringLiteral("no"));
    w.displayCopyWorker->waitIdle();
}

TEST(ImportCrash, EveryStepKilledIsUndoneOrKeptWhole) {
    struct Case {
        const char* kill;
        const char* fail;
        bool kept; // the import had finished: the order stays
    } cases[] = {
        {"import.rows:1", "", false},
        {"import.copy:1", "", false},
        {"import.copy:4", "", false},
        {"import.ready:1", "", false},
        {"", "", true}, // not killed: the import runs to its end
        // A copy that fails like a full disk, and the undo of it cut short.
        {"undo.folder:1", "import.write:3", false},
        {"undo.folder:2", "import.write:3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill);
        QTemporaryDir dir;
        makeShoot(dir.path());
        const Crash::Child child = Crash::run(QStringLiteral("ImportCrash.DISABLED_ChildImports"), dir.path(),
                                              QString::fromLatin1(c.kill), QString::fromLatin1(c.fail));
        EXPECT_EQ(child.killed, !c.kept) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains(QStringLiteral("Failure"))) << child.output.toStdString();

        // The next start.
        TestEnv env(dir.path());
        ScriptedPrompter prompter;
        const Recovery::Outcome o = Recovery::atStart(env.db());
        EXPECT_EQ(Crash::disagreements(env.db()), QStringList());
        EXPECT_EQ(o.problems, QStringList());
        EXPECT_EQ(o.undoneImports, c.kept ? QStringList() : QStringList{QStringLiteral("A001（张三）")});
        const DbRows rows = env.db().query(QStringLiteral("select count(*) as n from customerinfo"));
        ASSERT_TRUE(rows.ok());
        EXPECT_EQ(rows.intField(QStringLiteral("n")), c.kept ? 1 : 0);
        if (c.kept)
            continue;
        EXPECT_EQ(Recovery::messageOf(o), QStringLiteral("上次导片未完成，已撤销以下订单，请重新导入：\nA001（张三）"));
        // And the folder imports again at once.
        MainWindow w;
        w.show();
        EXPECT_EQ(importShoot(w, prompter, dir.path()), 5);
        w.displayCopyWorker->waitIdle();
        EXPECT_EQ(Crash::disagreements(env.db()), QStringList());
    }
}

TEST(ImportCrash, AKilledDeclineIsUndoneToo) {
    QTemporaryDir dir;
    makeShoot(dir.path());
    qputenv("XP_TEST_CONFIRM", "no");
    const Crash::Child child =
        Crash::run(QStringLiteral("ImportCrash.DISABLED_ChildImports"), dir.path(), QStringLiteral("undo.folder:1"));
    qunsetenv("XP_TEST_CONFIRM");
    EXPECT_TRUE(child.killed) << child.output.toStdString();
    TestEnv env(dir.path());
    const Recovery::Outcome o = Recovery::atStart(env.db());
    EXPECT_EQ(o.undoneImports, QStringList{QStringLiteral("A001（张三）")});
    EXPECT_EQ(Crash::disagreements(env.db()), QStringList());
}
