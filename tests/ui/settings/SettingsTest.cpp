/*
 * Tests the settings window against the stored settings row. Each test loads the window with
 * LoadSettings on the TestEnv database, edits its boxes, clicks btn_xitongsure and reads the row
 * back through SettingsRow::load; a ScriptedPrompter records the messages and answers folder
 * choices. Other tests cover the number checks, failed and blocked saves, an unreadable row, the
 * F5 shortcut, the 60-character limit of the boxes, and EnsureFolders filling only empty folders.
 */
#include "platform/Folders.h"
#include "orders/SettingsRow.h"
#include "ui/settings/SettingsWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"

#include <QCheckBox>
#include <QDir>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The working root in its shown form, which empty folders fall back to.
QString work() {
    return Folders::shown(Folders::workRoot());
}

// A row that fails to load fails the test but returns an empty row so the remaining checks still
// run.
SettingsRow stored(DbOP& db) {
    const std::optional<SettingsRow> s = SettingsRow::load(db);
    EXPECT_TRUE(s.has_value());
    return s.value_or(SettingsRow());
}

} // namespace

TEST(Settings, SaveAndReloadEveryValue) {
    TestEnv env;
    ScriptedPrompter prompter;
    {
        SettingsWindow w;
        w.LoadSettings(&env.db());
        w.show();
        w.edt_time->setText(QStringLiteral("15"));
        // Quotes and non-ASCII text must be stored exactly as typed.
        w.edt_tixing->setText(QStringLiteral("时间到了，请'抓紧'！"));
        w.edt_yinglou->setText(QStringLiteral("澄枫'影楼"));
        w.edt_stoptime->setText(QStringLiteral("6"));
        w.chk_daluan->setChecked(true);
        w.texiao->setChecked(false);
        w.weixuan->setChecked(true);
        w.edt_daopianrote->setText(QStringLiteral("/srv/导片/O'Brien"));
        w.edt_fenpianrote->setText(QStringLiteral("/srv/分片"));
        w.edt_sheji->setText(QStringLiteral("/srv/设计"));
        w.edt_link->setText(QStringLiteral("http://example.com/软件"));
        w.edt_closeurl->setText(QStringLiteral("https://example.com/"));
        // A successful save shows one message with an empty caption and closes the window.
        w.btn_xitongsure->click();
        EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("保存成功")});
        EXPECT_EQ(prompter.shown[0].caption, QString());
        EXPECT_FALSE(w.isVisible());
    }
    const SettingsRow s = stored(env.db());
    EXPECT_EQ(s.xptime, QStringLiteral("15"));
    EXPECT_EQ(s.xptx, QStringLiteral("时间到了，请'抓紧'！"));
    EXPECT_EQ(s.yinglouname, QStringLiteral("澄枫'影楼"));
    EXPECT_EQ(s.stoptime, QStringLiteral("6"));
    EXPECT_TRUE(s.daluan);
    EXPECT_FALSE(s.texiao);
    EXPECT_TRUE(s.weixuan);
    EXPECT_EQ(s.daopianrote, QStringLiteral("/srv/导片/O'Brien"));
    EXPECT_EQ(s.fenpianrote, QStringLiteral("/srv/分片"));
    EXPECT_EQ(s.shejirote, QStringLiteral("/srv/设计"));
    EXPECT_EQ(s.link, QStringLiteral("http://example.com/软件"));
    EXPECT_EQ(s.closeurl, QStringLiteral("https://example.com/"));

    // A new window shows what was saved, and saving it unchanged writes back the same values.
    SettingsWindow again;
    again.LoadSettings(&env.db());
    EXPECT_EQ(again.edt_yinglou->text(), QStringLiteral("澄枫'影楼"));
    EXPECT_EQ(again.edt_stoptime->text(), QStringLiteral("6"));
    EXPECT_TRUE(again.chk_daluan->isChecked());
    EXPECT_TRUE(again.weixuan->isChecked());
    // Saving unchanged must write back what was loaded, quotes included.
    again.btn_xitongsure->click();
    const SettingsRow t = stored(env.db());
    EXPECT_EQ(t.yinglouname, s.yinglouname);
    EXPECT_EQ(t.xptx, s.xptx);
    EXPECT_EQ(t.fenpianrote, s.fenpianrote);
    // copyrote was never typed in, yet after the saves it holds the working root.
    EXPECT_EQ(t.copyrote, work());
}

TEST(Settings, EmptyFoldersFallBackExceptTheImportRoot) {
    TestEnv env;
    ScriptedPrompter prompter;
    SettingsWindow w;
    w.LoadSettings(&env.db());
    w.edt_daopianrote->setText(QStringLiteral("/srv/导片"));
    // "选择" cancelled empties its box.
    w.btn_daoru->click();
    EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("folder"));
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("请选择一个文件夹:"));
    EXPECT_TRUE(w.edt_daopianrote->text().isEmpty());
    // Queued answer for the next folder choice.
    prompter.folders.push_back(QStringLiteral("/srv/分片"));
    w.btn_fenpian->click();
    EXPECT_EQ(w.edt_fenpianrote->text(), QStringLiteral("/srv/分片"));
    w.edt_fenpianrote->clear();
    w.edt_sheji->clear();
    w.edt_copyrote->clear();
    w.edt_littlerote->clear();
    w.edt_recompic->clear();
    w.btn_xitongsure->click();

    const SettingsRow s = stored(env.db());
    // The import root is the one folder left empty when its box is empty.
    EXPECT_EQ(s.daopianrote, QString());
    EXPECT_EQ(s.fenpianrote, work());
    // The design root falls back to a subfolder of the working folder, not to the working root.
    EXPECT_EQ(s.shejirote, Folders::shown(QDir(env.workingFolder()).filePath(QStringLiteral("澄枫设计"))));
    EXPECT_EQ(s.copyrote, work());
    EXPECT_EQ(s.littlepicrote, work());
    EXPECT_EQ(s.recompic, work());
    // The working root is itself a subfolder of the test's working folder.
    EXPECT_EQ(work(), Folders::shown(QDir(env.workingFolder()).filePath(QStringLiteral("澄枫选片"))));
}

TEST(Settings, IntervalMustBeAWholeNumber) {
    TestEnv env;
    ScriptedPrompter prompter;
    SettingsWindow w;
    w.LoadSettings(&env.db());
    w.show();
    w.edt_yinglou->setText(QStringLiteral("新名字"));
    // Empty, letters, a fraction and a negative number each get the same refusal, and the window
    // stays open.
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("1.5"), QStringLiteral("-3")}) {
        prompter.clear();
        w.edt_stoptime->setText(bad);
        w.btn_xitongsure->click();
        EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("照片自动浏览时间间隔必须是整数秒！")}) << bad;
        EXPECT_TRUE(w.isVisible());
    }
    // Every attempt was refused, so the typed name was never saved.
    EXPECT_EQ(stored(env.db()).yinglouname, QString());
    // A period that is not a number is saved as typed; the countdown reports it.
    prompter.clear();
    // The interval is trimmed to "8" while the non-numeric period is saved as typed.
    w.edt_stoptime->setText(QStringLiteral(" 8 "));
    w.edt_time->setText(QStringLiteral("十分钟"));
    w.btn_xitongsure->click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(stored(env.db()).xptime, QStringLiteral("十分钟"));
    EXPECT_EQ(stored(env.db()).stoptime, QStringLiteral("8"));
}

TEST(Settings, AFailedSaveShowsNoSuccess) {
    TestEnv env;
    ScriptedPrompter prompter;
    SettingsWindow w;
    w.LoadSettings(&env.db());
    w.show();
    // With the row deleted, the save shows the failure text and keeps the window open.
    env.db().ExecSql(QStringLiteral("delete from xtgnset"));
    w.btn_xitongsure->click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("保存失败，设置未改变！")});
    EXPECT_TRUE(w.isVisible());
}

// Another program holds the database: the save fails once within seconds and the window stays.
TEST(Settings, ALockedDatabaseFailsTheSaveOnce) {
    TestEnv env;
    ScriptedPrompter prompter;
    SettingsWindow w;
    w.LoadSettings(&env.db());
    w.show();
    w.edt_yinglou->setText(QStringLiteral("新影楼"));
    // Taken after loading, so only the save meets the lock.
    WriteLock lock;
    ASSERT_TRUE(lock.held());
    const qint64 ms = millisecondsOf([&] { w.btn_xitongsure->click(); });
    // The save must give up on a held database well within 15 seconds instead of waiting
    // indefinitely.
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("保存失败，设置未改变！\n数据库正被其他程序占用，请稍后再试。")});
    EXPECT_TRUE(w.isVisible());
    // Released before the read-back, so the check does not depend on the lock.
    lock.release();
    EXPECT_NE(stored(env.db()).yinglouname, QStringLiteral("新影楼"));
}

// Settings that cannot be read are said once, and the empty boxes cannot be saved over them.
TEST(Settings, UnreadableSettingsCannotBeSavedOver) {
    TestEnv env;
    ScriptedPrompter prompter;
    // With the table renamed, loading fails, shows the database error once and disables saving.
    env.db().ExecSql(QStringLiteral("alter table xtgnset rename to xtgnset_aside"));
    SettingsWindow w;
    w.LoadSettings(&env.db());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("不是查询语句")});
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("警告!"));
    EXPECT_FALSE(w.btn_xitongsure->isEnabled());
}

TEST(Settings, F5ShowsTheHiddenFolderRowsUntilTheNextOpening) {
    TestEnv env;
    ScriptedPrompter prompter;
    SettingsWindow w;
    w.LoadSettings(&env.db());
    w.show();
    EXPECT_FALSE(w.hiddenFoldersShown());
    EXPECT_TRUE(w.edt_copyrote->isHidden());
    EXPECT_TRUE(w.btn_suitpic->isHidden());

    // F5 in another box does nothing; in the studio name box it shows the rows.
    w.activateWindow();
    w.edt_time->setFocus();
    // F5 in the period box leaves the rows hidden.
    QTest::keyClick(w.edt_time, Qt::Key_F5);
    EXPECT_FALSE(w.hiddenFoldersShown());
    w.edt_yinglou->setFocus();
    QTest::keyClick(w.edt_yinglou, Qt::Key_F5);
    EXPECT_TRUE(w.hiddenFoldersShown());
    EXPECT_FALSE(w.edt_copyrote->isHidden());
    // The hidden row's button appears together with its box.
    EXPECT_FALSE(w.btn2->isHidden());

    // Values typed there are saved and kept by the next start.
    w.edt_copyrote->setText(QStringLiteral("/elsewhere"));
    w.btn_xitongsure->click();
    EXPECT_EQ(stored(env.db()).copyrote, QStringLiteral("/elsewhere"));
    // EnsureFolders keeps a folder that is not empty.
    ASSERT_TRUE(EnsureFolders(env.db()));
    EXPECT_EQ(stored(env.db()).copyrote, QStringLiteral("/elsewhere"));

    SettingsWindow next;
    next.LoadSettings(&env.db());
    // Each new window starts with the rows hidden again.
    EXPECT_FALSE(next.hiddenFoldersShown());
}

TEST(Settings, EveryBoxTakesAtMostSixtyCharacters) {
    TestEnv env;
    SettingsWindow w;
    const QList<QLineEdit*> boxes = w.findChildren<QLineEdit*>();
    // At least 12 boxes, so a missing findChildren result cannot pass the test.
    ASSERT_GE(boxes.size(), 12);
    for (QLineEdit* e : boxes) {
        // The spin box's own line edit is skipped.
        if (qobject_cast<QAbstractSpinBox*>(e->parent()))
            continue; // the number box of the backups
        // 80 copies of one non-ASCII character are cut to 60, so the limit counts characters, not
        // bytes.
        e->setText(QString(80, QChar(0x6f84)));
        EXPECT_EQ(e->text().size(), 60) << e->objectName();
    }
}

TEST(Settings, EnsureFoldersFillsOnlyWhatIsMissing) {
    TestEnv env;
    ScriptedPrompter prompter;
    DbOP& db = env.db();
    // Only these two folders are set; the other folder columns are left to EnsureFolders.
    db.ExecSql(QStringLiteral("update xtgnset set fenpianrote = ?, copyrote = ? where ID = 1"),
               {QStringLiteral("/srv/分片"), QStringLiteral("/old")});
    ASSERT_TRUE(EnsureFolders(db));
    const SettingsRow s = stored(db);
    EXPECT_EQ(s.fenpianrote, QStringLiteral("/srv/分片"));
    // An empty design root is filled with Folders::designRoot().
    EXPECT_EQ(s.shejirote, Folders::shown(Folders::designRoot()));
    // Folders named elsewhere stay there: only empty ones are filled in.
    EXPECT_EQ(s.copyrote, QStringLiteral("/old"));
    EXPECT_EQ(s.littlepicrote, work());
    EXPECT_EQ(s.recompic, work());
    // Filling folders shows no message.
    EXPECT_TRUE(prompter.shown.empty());
}
