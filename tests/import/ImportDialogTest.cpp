/*
 * Drives the import dialog as a user would: filling its fields, choosing or typing a source
 * folder, pressing confirm and answering scripted prompts. It then checks the customerinfo order
 * row, the picsave rows, the copies below the working root and the display copies made by the
 * window's worker. The Import fixture builds the environment, points the settings at an import
 * root and shows the main window with a dialog on it. Its teardown waits for the display copy
 * worker. Other tests cover refusals and their order, names that cannot be folders, storage
 * failures, a full disk and the read-only data view.
 */
#include "platform/Folders.h"
#include "orders/SettingsRow.h"
#include "orders/ImportDb.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportDialog.h"
#include "orders/DisplayCopyWorker.h"
#include "platform/FaultPoint.h"
#include "support/Crash.h"
#include "support/Photos.h"
#include "support/QtMessages.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"
#include "ui/workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Import {
    // Declared first: members are built in order, so the environment and its database exist before
    // the main window and are destroyed after it.
    TestEnv env;
    ScriptedPrompter prompter;
    MainWindow w;
    QString importRoot;
    // Made in the constructor after the window is shown, since the dialog is parented to it.
    std::unique_ptr<ImportDialog> dlg;

    Import() {
        importRoot = QDir(env.root()).filePath(QStringLiteral("导片"));
        QDir().mkpath(importRoot);
        // Stored as the import root so that the dialog opens on this folder.
        env.db().ExecSql(QStringLiteral("update xtgnset set daopianrote = ? where ID = 1"), {importRoot});
        w.show();
        dlg = std::make_unique<ImportDialog>(w, &w);
        dlg->LoadDefaults(&w.mainDb());
        dlg->show();
    }
    // The worker is waited for in the destructor body, before dlg, w and env are destroyed, so no
    // display copy is still being written below env's folders.
    ~Import() { w.displayCopyWorker->waitIdle(); }

    QString source(const QString& name) {
        // Each source folder lies inside the import root and is created on demand.
        const QString s = QDir(importRoot).filePath(name);
        QDir().mkpath(s);
        return s;
    }
    void fill(const QString& num, const QString& folder, const QString& name = QStringLiteral("张三")) {
        dlg->edt_num->setText(num);
        dlg->edt_name->setText(name);
        // Padded with blanks; the stored phone number is expected trimmed.
        dlg->edt_phone->setText(QStringLiteral(" 13800000000 "));
        // Index 2 picks the third item; index 0 is the empty item, which the dialog refuses.
        dlg->cbb_xingbie->setCurrentIndex(2);
        // Choosing goes through btn_rot, which takes the folder queued on the prompter. Clearing
        // afterwards keeps later text checks free of that step. An empty folder skips this, so a
        // test can type the path itself.
        if (!folder.isEmpty()) {
            prompter.folders.push_back(folder);
            dlg->btn_rot->click();
            prompter.clear();
        }
    }
    // Presses "确认" and waits for the import to end; -1 when the dialog refused before it began.
    int confirm() {
        QSignalSpy done(dlg.get(), &ImportDialog::importFinished);
        dlg->btn_ok->click();
        // A dialog still visible with no finished signal right after the click counts as a refusal
        // before the import began.
        if (dlg->isVisible() && done.isEmpty())
            return -1;
        // The isEmpty check keeps a signal that arrived before the wait from being counted as a
        // timeout.
        if (!done.wait(60000) && done.isEmpty())
            return -2;
        return done.takeFirst().at(0).toInt();
    }
    int count(const QString& sql, const QVariantList& params = {}) {
        const DbRows rows = env.db().query(sql, params);
        // Every query using this aliases its count as n.
        return rows.intField(QStringLiteral("n"));
    }
};

} // namespace

TEST(ImportDialog, OpensWithTheImportRootAndTheTime) {
    Import s;
    EXPECT_EQ(s.dlg->windowTitle(), QStringLiteral("导入照片"));
    EXPECT_EQ(s.dlg->edt_rot->text(), s.importRoot);
    ASSERT_EQ(s.dlg->cbb_xingbie->count(), 3);
    EXPECT_EQ(s.dlg->cbb_xingbie->itemText(1), QStringLiteral("先生"));
    EXPECT_EQ(s.dlg->cbb_xingbie->itemText(2), QStringLiteral("女士"));
    EXPECT_EQ(s.dlg->cbb_xingbie->currentText(), QString());
    EXPECT_TRUE(s.dlg->ittlepicture->isChecked());
    EXPECT_FALSE(s.dlg->issheji->isChecked());
    EXPECT_FALSE(s.dlg->rzstspn6->text().isEmpty());
}

TEST(ImportDialog, ImportsEveryPhotoWithCopiesAndDisplayCopies) {
    Import s;
    const QString src = s.source(QStringLiteral("张三'婚纱"));
    // 40 photos: mixed sizes, both extensions, one turned by EXIF, one truncated.
    struct Made {
        QString name;
        QSize size;
    };
    std::vector<Made> made;
    for (int i = 0; i < 40; ++i) {
        // Every third photo, starting with 0, gets the upper-case extension, so both spellings are
        // found.
        const QString name = QStringLiteral("IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(i % 3 ? "jpg" : "JPG");
        // Sizes cycle by i % 4, covering each small-copy denominator once: 8, 4, 8 (just over 960)
        // and 1.
        const QSize size = i % 4 == 0 ? QSize(2400, 1600) : i % 4 == 1 ? QSize(600, 900) : i % 4 == 2 ? QSize(961, 720) : QSize(200, 150);
        QByteArray bytes = Photos::jpeg(size.width(), size.height(), i);
        // Photo 5, stored 600x900, is turned by EXIF orientation 6.
        if (i == 5)
            bytes = Photos::withOrientation(bytes, 6);
        // Photo 7 loses its second half, so it cannot be decoded.
        if (i == 7)
            bytes.truncate(bytes.size() / 2);
        ASSERT_TRUE(Photos::write(QDir(src).filePath(name), bytes));
        made.push_back({name, size});
    }
    // Not a photo by extension, so it is not counted among the 40 found.
    Photos::write(QDir(src).filePath(QStringLiteral("readme.txt")), QByteArray("not a photo"));

    s.fill(QStringLiteral("A'001"), src);
    s.dlg->edt_info->setText(QStringLiteral("要'加急"));
    // Yes to the confirmation and yes to starting the selection.
    s.prompter.answers = {true, true};
    const QtMessages messages;
    // The truncated photo is not part of the order.
    ASSERT_EQ(s.confirm(), 39);
    s.w.displayCopyWorker->waitIdle();
    // No folder or file routine was handed an empty name on the way.
    EXPECT_EQ(messages.containing(QStringLiteral("QDir")), QStringList());

    // Three prompts in order: the confirmation, the list of unreadable photos and the start
    // question; the unreadable list names only photo 7.
    EXPECT_EQ(s.prompter.texts(), (QStringList{ImportRun::confirmText(), ImportRun::unreadableText({made[7].name}),
                                               ImportRun::startText()}));
    EXPECT_EQ(s.prompter.shown[0].caption, QStringLiteral("搜索到 40 张照片，是否确认导片！"));
    EXPECT_EQ(s.prompter.shown[2].caption, QStringLiteral("是否现在选片"));
    EXPECT_FALSE(s.dlg->isVisible());

    DbOP& db = s.env.db();
    DbRows rows = db.query(QStringLiteral("select * from customerinfo"));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.rowCount(), 1);
    const QString id = rows.field(QStringLiteral("cusinfoID"));
    EXPECT_EQ(rows.field(QStringLiteral("orderid")), QStringLiteral("A'001"));
    EXPECT_EQ(rows.field(QStringLiteral("phonenum")), QStringLiteral("13800000000"));
    EXPECT_EQ(rows.field(QStringLiteral("cusxingbie")), QStringLiteral("女士"));
    EXPECT_EQ(rows.field(QStringLiteral("info")), QStringLiteral("要'加急"));
    // The folder's quote is dropped, as FolderNameOf does.
    EXPECT_EQ(rows.field(QStringLiteral("filename")), QStringLiteral("张三婚纱"));
    EXPECT_EQ(rows.field(QStringLiteral("filenum")), QStringLiteral("39"));
    const QString work = Folders::workRoot();
    const QString copy = QDir(work).filePath(QStringLiteral("copypic/张三婚纱"));
    const QString little = QDir(work).filePath(QStringLiteral("littlepic/张三婚纱"));
    const QString display = QDir(work).filePath(QStringLiteral("smallpic/张三婚纱"));
    // Stored folder paths use native separators.
    EXPECT_EQ(rows.field(QStringLiteral("copypicrote")), QDir::toNativeSeparators(copy));
    EXPECT_EQ(rows.field(QStringLiteral("littlepicrote")), QDir::toNativeSeparators(little));
    EXPECT_EQ(rows.field(QStringLiteral("relittlepicrote")), QDir::toNativeSeparators(display));
    // Starting the selection opened the new order in the main window.
    EXPECT_EQ(s.w.order().id(), id);
    EXPECT_EQ(s.w.order().displayFolder(), QDir::toNativeSeparators(display));
    EXPECT_TRUE(s.w.workspace().orderLoaded());
    EXPECT_FALSE(s.w.workspace().idle());
    EXPECT_TRUE(s.w.workspace().iconMode());
    EXPECT_TRUE(s.w.workspace().shufflePending());

    // Every stored photo is selected, its order equals its index, and both name columns repeat the
    // source name.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where cusinfoID = ? and isselect = 1 "
                                     "and picorder = picindex and littlename = yname and mbname = yname"),
                      {id}),
              39);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where relittlename = littlename")), 39);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where yname = ?"), {made[7].name}), 0);

    // Copies byte for byte; small copies of the decoder's scaled sizes, upright.
    for (size_t i = 0; i < made.size(); ++i) {
        const QString name = made[i].name;
        if (i == 7) {
            EXPECT_FALSE(QFile::exists(QDir(copy).filePath(name)));
            EXPECT_FALSE(QFile::exists(QDir(little).filePath(name)));
            continue;
        }
        EXPECT_EQ(Photos::read(QDir(copy).filePath(name)), Photos::read(QDir(src).filePath(name))) << name;
        QSize expected;
        const QSize sz = made[i].size;
        // Small copies use the decoder's scale: 2400x1600 over 8 is 300x200, 600x900 over 4 is
        // 150x225, 961x720 over 8 is 121x90, and 200x150 stays whole.
        if (sz == QSize(2400, 1600))
            expected = QSize(300, 200);
        else if (sz == QSize(600, 900))
            expected = QSize(150, 225);
        else if (sz == QSize(961, 720))
            expected = QSize(121, 90);
        else
            expected = QSize(200, 150);
        // Photo 5 is upright, so 150x225 becomes 225x150.
        if (i == 5)
            expected.transpose();
        EXPECT_EQ(Photos::sizeOf(QDir(little).filePath(name)), expected) << name;
    }

    // The worker makes the display copies of every readable photo (1920 x 1080 screen).
    s.w.displayCopyWorker->waitIdle();
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where isyasuo = 1")), 39);
    rows = db.query(QStringLiteral("select * from picsave where yname = ?"), {made[0].name});
    ASSERT_TRUE(rows.ok());
    // 2400x1600 on 1920x1080: height decides (0.675 against 0.8), giving 1620x1080. Both factor
    // columns hold the float printed at 15 digits.
    EXPECT_EQ(rows.field(QStringLiteral("suofang")), QStringLiteral("0.675000011920929"));
    EXPECT_EQ(rows.field(QStringLiteral("suofang1")), QStringLiteral("0.675000011920929"));
    EXPECT_EQ(Photos::sizeOf(QDir(display).filePath(made[0].name)), QSize(1620, 1080));
    rows = db.query(QStringLiteral("select * from picsave where yname = ?"), {made[1].name});
    ASSERT_TRUE(rows.ok());
    // 600x900 already fits the screen, so the factor is 1 and the size is kept.
    EXPECT_EQ(rows.field(QStringLiteral("suofang")), QStringLiteral("1"));
    EXPECT_EQ(Photos::sizeOf(QDir(display).filePath(made[1].name)), QSize(600, 900));
    // The turned photo is 900x600 upright, which fits without scaling.
    EXPECT_EQ(Photos::sizeOf(QDir(display).filePath(made[5].name)), QSize(900, 600));
    EXPECT_FALSE(QFile::exists(QDir(display).filePath(made[7].name)));
    // The unreadable photo cost nothing else: the order and its folders are all there.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 1);
    EXPECT_TRUE(QDir(copy).exists());
}

TEST(ImportDialog, AFolderOfUnreadableFilesImportsNothingAndCanBeImportedAgain) {
    Import s;
    const QString src = s.source(QStringLiteral("王五"));
    Photos::write(QDir(src).filePath(QStringLiteral("empty.jpg")), QByteArray());
    Photos::write(QDir(src).filePath(QStringLiteral("text.JPG")), QByteArray("not a photo"));
    s.fill(QStringLiteral("2001"), src);
    s.prompter.answers = {true};
    // Nothing readable means no start question, no rows and no copy folders; the dialog stays
    // open.
    EXPECT_EQ(s.confirm(), 0);
    EXPECT_EQ(s.prompter.texts(),
              (QStringList{ImportRun::confirmText(), ImportRun::unreadableText({"empty.jpg", "text.JPG"})}));
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 0);
    EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("copypic/王五"))).exists());
    EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("littlepic/王五"))).exists());

    // With a readable photo added, the same folder imports.
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.prompter.clear();
    s.prompter.answers = {true, false};
    EXPECT_EQ(s.confirm(), 1);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 1);
}

// A name the program cannot carry through its folders, deliveries and renames is left in the
// source folder and named, like an unreadable photo.
TEST(ImportDialog, PhotoNamesThatCannotBeCarriedAreNamedAndLeftOut) {
    Import s;
    // A folder holding only such names imports nothing and stays open.
    const QString only = s.source(QStringLiteral("钱七"));
    // The write succeeds, so the file system here allows the name that the import refuses.
    ASSERT_TRUE(Photos::write(QDir(only).filePath(QStringLiteral("a:b.jpg")), 300, 200));
    s.fill(QStringLiteral("7"), only);
    s.prompter.answers = {true};
    // Nothing imported, and only the bad-name text follows the confirmation.
    EXPECT_EQ(s.confirm(), 0);
    EXPECT_EQ(s.prompter.texts(), (QStringList{ImportRun::confirmText(), ImportRun::badNameText({"a:b.jpg"})}));
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
    // The refused photo is left in its source folder.
    EXPECT_TRUE(QFile::exists(QDir(only).filePath(QStringLiteral("a:b.jpg"))));

    const QString src = s.source(QStringLiteral("钱六"));
    const QString bad = QStringLiteral("2026-12-14 10:30:01.jpg");
    for (const QString& name : {QStringLiteral("a.jpg"), bad, QStringLiteral("b.jpg")})
        ASSERT_TRUE(Photos::write(QDir(src).filePath(name), 300, 200));
    Photos::write(QDir(src).filePath(QStringLiteral("broken.jpg")), QByteArray("not a photo"));
    s.prompter.clear();
    s.fill(QStringLiteral("6"), src);
    s.prompter.answers = {true, false};
    // Of the four photos, only the two with usable names and readable data are imported.
    EXPECT_EQ(s.confirm(), 2);
    // One message names the bad name first and the unreadable photo after it.
    const QString leftOut = QStringLiteral(
        "照片文件名不能使用，未导入：2026-12-14 10:30:01.jpg\n"
        "文件名不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请改名后再导入。\n"
        "照片无法读取：broken.jpg");
    EXPECT_EQ(s.prompter.texts(), (QStringList{ImportRun::confirmText(), leftOut, ImportRun::startText()}));
    EXPECT_EQ(s.prompter.shown[0].caption, QStringLiteral("搜索到 4 张照片，是否确认导片！"));
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 2);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where yname = ?"), {bad}), 0);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo where filenum = '2'")), 1);
    for (const char* sub : {"copypic/钱六", "littlepic/钱六"}) {
        const QDir d(QDir(Folders::workRoot()).filePath(QString::fromUtf8(sub)));
        // Only the two imported photos appear in either copy folder.
        EXPECT_EQ(d.entryList(QDir::Files), (QStringList{"a.jpg", "b.jpg"})) << sub;
    }
    // The source folder is as it was.
    EXPECT_EQ(QDir(src).entryList(QDir::Files),
              (QStringList{bad, QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("broken.jpg")}));
}

// Everything an import writes lies below the working folder; the program folder is only read.
TEST(ImportDialog, AnOrderIsKeptBelowTheWorkingFolder) {
    Import s;
    const QString src = s.source(QStringLiteral("郑十"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.fill(QStringLiteral("10"), src);
    s.prompter.answers = {true, false};
    EXPECT_EQ(s.confirm(), 1);
    s.w.displayCopyWorker->waitIdle();
    const QDir work(s.env.workingFolder());
    DbOP& db = s.env.db();
    const DbRows rows =
        db.query(QStringLiteral("select copypicrote, littlepicrote, relittlepicrote from customerinfo"));
    ASSERT_TRUE(rows.ok());
    // Paths below the working folder, in the native form that the database stores.
    auto below = [&](const char* path) { return QDir::toNativeSeparators(work.filePath(QString::fromUtf8(path))); };
    EXPECT_EQ(rows.field(QStringLiteral("copypicrote")), below("澄枫选片/copypic/郑十"));
    EXPECT_EQ(rows.field(QStringLiteral("littlepicrote")), below("澄枫选片/littlepic/郑十"));
    EXPECT_EQ(rows.field(QStringLiteral("relittlepicrote")), below("澄枫选片/smallpic/郑十"));
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("澄枫选片/copypic/郑十/a.jpg"))));
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("澄枫选片/smallpic/郑十/a.jpg"))));
    const std::optional<SettingsRow> settings = SettingsRow::load(db);
    ASSERT_TRUE(settings.has_value());
    // The settings row now points its two folders below the working folder.
    EXPECT_EQ(settings->shejirote, QDir::toNativeSeparators(work.filePath(QStringLiteral("澄枫设计"))));
    EXPECT_EQ(settings->fenpianrote, QDir::toNativeSeparators(work.filePath(QStringLiteral("澄枫选片"))));
    // The program folder is still empty, including hidden entries.
    EXPECT_EQ(QDir(s.env.programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST(ImportDialog, DecliningTheConfirmationRemovesTheOrder) {
    Import s;
    const QString src = s.source(QStringLiteral("李四"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.fill(QStringLiteral("1002"), src);
    // No to the confirmation: the order row written for it is removed again.
    s.prompter.answers = {false};
    EXPECT_EQ(s.confirm(), 0);
    EXPECT_EQ(s.prompter.texts(), QStringList{ImportRun::confirmText()});
    // The main window records that the import was undone.
    EXPECT_TRUE(s.w.workspace().importUndone());
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 0);
    EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("littlepic/李四"))).exists());
    EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("copypic/李四"))).exists());
    // The dialog removed nothing itself, so it wrote no log.
    EXPECT_FALSE(QFile::exists(QDir(s.env.workingFolder()).filePath(QStringLiteral("log/WebUpdata.log"))));
    // The same folder can be imported at once.
    s.prompter.clear();
    // The same folder imports at once after the decline.
    s.prompter.answers = {true, false};
    EXPECT_EQ(s.confirm(), 1);
}

TEST(ImportDialog, NotStartingTheSelectionLeavesTheOrderStoredAndCompressing) {
    Import s;
    const QString src = s.source(QStringLiteral("王五"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 2400, 1600);
    Photos::write(QDir(src).filePath(QStringLiteral("b.JPG")), 300, 200);
    s.fill(QStringLiteral("1003"), src);
    s.prompter.answers = {true, false};
    EXPECT_EQ(s.confirm(), 2);
    // Without the selection the workspace stays idle; the order is shown but not loaded.
    EXPECT_TRUE(s.w.workspace().idle());
    EXPECT_FALSE(s.w.workspace().orderLoaded());
    EXPECT_TRUE(s.w.workspace().orderShown());
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo where filenum = '2'")), 1);
    // The timer stays stopped because nothing was loaded.
    EXPECT_FALSE(s.w.tmr1->isActive());
    s.w.displayCopyWorker->waitIdle();
    // Display copies are still made for both photos.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where isyasuo = 1")), 2);
}

TEST(ImportDialog, AFolderWithoutPhotosIsUndoneAndLogged) {
    Import s;
    const QString src = s.source(QStringLiteral("空文件夹"));
    s.fill(QStringLiteral("1004"), src);
    // No answers are queued: an empty folder ends before any confirmation is asked.
    EXPECT_EQ(s.confirm(), 0);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("文件夹无照片，请确认！")});
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
    EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("littlepic/空文件夹"))).exists());
    const QString log = QString::fromUtf8(
        Photos::read(QDir(s.env.workingFolder()).filePath(QStringLiteral("log/WebUpdata.log"))));
    // Lines end in CRLF, and empty pieces are skipped.
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("num = 01---->"))) << lines[0];
    // The second line holds the delete statement for the order's picsave rows.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("num = 0delete from picsave where cusinfoID =1---->"))) << lines[1];
}

TEST(ImportDialog, RefusalsComeInTheirOrderAndWriteNothing) {
    Import s;
    const QString src = s.source(QStringLiteral("赵六"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    // One row with an empty number and one with 900, so both a typed and an empty number count as
    // duplicates.
    s.env.db().ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values ('', '旧'), ('900', '旧')"));

    struct Case {
        QString num, name, folder;
        int sex;
        QString text;
    };
    // The duplicate check comes first, even before an empty number is reported; then come the
    // name, the folder, the choice at index 0, and whether the folder exists.
    const std::vector<Case> cases = {
        {"900", "", "", 0, "选片单号重复！"},
        {"", "", "", 0, "选片单号重复！"}, // a row with an empty number exists
        {"901", "", src, 2, "请输入客户姓名"},
        {"901", "张", "", 2, "请输入选片路径"},
        {"901", "张", src, 0, "请选择客户性别"},
        {"901", "张", s.importRoot + "/不存在", 2, "选片路径不存在，请选择一个照片文件夹！"},
    };
    for (const Case& c : cases) {
        s.prompter.clear();
        s.dlg->edt_num->setText(c.num);
        s.dlg->edt_name->setText(c.name);
        s.dlg->edt_rot->setText(c.folder);
        s.dlg->cbb_xingbie->setCurrentIndex(c.sex);
        EXPECT_EQ(s.confirm(), -1) << c.text;
        EXPECT_EQ(s.prompter.texts(), QStringList{c.text});
    }
    // With the empty-number row gone, an empty number gets its own message.
    s.env.db().ExecSql(QStringLiteral("delete from customerinfo where orderid = ''"));
    s.prompter.clear();
    s.dlg->edt_num->clear();
    EXPECT_EQ(s.confirm(), -1);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("请输入选片单号")});
    // Only the 900 row inserted above remains, and nothing in picsave.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 1);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 0);
}

TEST(ImportDialog, TheImportRootItselfAndAFolderImportedBefore) {
    Import s;
    Photos::write(QDir(s.importRoot).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.fill(QStringLiteral("1"), QString());
    // Typed, since the dialog already opens with the import root in this field.
    s.dlg->edt_rot->setText(s.importRoot); // typed, as the dialog opens with it
    EXPECT_EQ(s.confirm(), -1);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("请选择一个要导片的客户")});
    // The refusal leaves no folder behind that would make it count as imported.
    s.prompter.clear();
    // A second press meets the same refusal, showing that the first one created nothing.
    EXPECT_EQ(s.confirm(), -1);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("请选择一个要导片的客户")});
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
}

TEST(ImportDialog, TypedFolderCountsLikeAChosenOne) {
    Import s;
    const QString src = s.source(QStringLiteral("孙七"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.fill(QStringLiteral("7"), QString());
    // A typed folder takes the place of choosing one through btn_rot.
    s.dlg->edt_rot->setText(src);
    s.prompter.answers = {true, false};
    EXPECT_EQ(s.confirm(), 1);
    const DbRows rows = s.env.db().query(QStringLiteral("select filename from customerinfo"));
    // The order's folder name comes from the typed folder.
    EXPECT_EQ(rows.field(QStringLiteral("filename")), QStringLiteral("孙七"));
    EXPECT_TRUE(QFile::exists(QDir(Folders::workRoot()).filePath(QStringLiteral("littlepic/孙七/a.jpg"))));
}

TEST(ImportDialog, AFolderNameThatCannotBeAFolderIsRefused) {
    Import s;
    // A folder name containing two dots is refused before any order is written.
    const QString src = s.source(QStringLiteral("周..八"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.fill(QStringLiteral("8"), src);
    EXPECT_EQ(s.confirm(), -1);
    EXPECT_EQ(s.prompter.texts(),
              QStringList{QStringLiteral("照片文件夹名称“周..八”不能用作目录名，请改名后再导入！")});
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
}

TEST(ImportDialog, ACustomerNameThatCannotBeAFolderIsRefused) {
    Import s;
    const QString src = s.source(QStringLiteral("吴九"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    const QString refused =
        QStringLiteral("客户姓名不能含有 \\ / : * ? \" < > | 等字符或 ..，也不能以 . 或空格结尾，请重新输入！");
    // Each reserved character, the dot-only names, a double dot inside, a trailing dot and a tab
    // are all refused.
    const char* names[] = {"吴/九", "吴\\九", "吴:九", "吴*九", "吴?九", "\"吴九\"", "<吴九>", "吴|九",
                           "..",    ".",      "吴..九", "吴九.",  "吴\t九"};
    for (const char* name : names) {
        s.prompter.clear();
        s.fill(QStringLiteral("9"), src, QString::fromUtf8(name));
        EXPECT_EQ(s.confirm(), -1) << name;
        EXPECT_EQ(s.prompter.texts(), QStringList{refused}) << name;
        EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0) << name;
        EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 0) << name;
        EXPECT_FALSE(QFileInfo::exists(QDir(Folders::workRoot()).filePath(QStringLiteral("littlepic/吴九")))) << name;
    }
    // Blanks around a name are not kept, so they do not count.
    s.prompter.clear();
    // The blanks around this name are trimmed before the check, so it is accepted.
    s.fill(QStringLiteral("9"), src, QStringLiteral(" 吴九 "));
    s.prompter.answers = {true, false};
    EXPECT_EQ(s.confirm(), 1);
    const DbRows rows = s.env.db().query(QStringLiteral("select cusname from customerinfo"));
    EXPECT_EQ(rows.field(QStringLiteral("cusname")), QStringLiteral("吴九"));
}

TEST(ImportDialog, AnImportWhoseOrderCannotBeFoundCopiesNothing) {
    Import s;
    const QString src = s.source(QStringLiteral("郑十"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    const QString current = QDir::currentPath();
    // Listed beforehand so that any file or folder written relative to the current folder would
    // show up.
    const QStringList before = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    s.prompter.answers = {true};
    const QtMessages messages;
    // As the main window starts it (MainWindow::RunImport).
    ImportRun run(s.w);
    QSignalSpy finished(&run, &ImportRun::finished);
    run.start(QStringLiteral("999"), src, {QStringLiteral("a.jpg")}); // no such order
    ASSERT_TRUE(finished.wait(10000));
    // Nothing is copied, the failure is reported after the confirmation, and the window is enabled
    // again.
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0);
    EXPECT_EQ(s.prompter.texts(),
              (QStringList{ImportRun::confirmText(), QStringLiteral("找不到导入的订单，照片未导入！")}));
    EXPECT_EQ(QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(messages.containing(QStringLiteral("QDir")), QStringList());
    EXPECT_TRUE(s.w.isEnabled());
}

TEST(ImportDialog, FolderNameLosesTheFirstColonAndTwoQuotes) {
    // The first colon and the first two single quotes are removed: O'Br'ie'n keeps its third
    // quote, and a:b:c keeps its second colon.
    const std::pair<const char*, const char*> cases[] = {
        {"张三", "张三"}, {"a:b:c", "ab:c"}, {"O'Br'ie'n", "OBrie'n"}, {"x'y", "xy"}, {"C:'a'", "Ca"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ImportDialog::FolderNameOf(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ImportDialog, ChoosingAFolderAndCancellingLeavesTheOpenOrderAlone) {
    Import s;
    const QString src = s.source(QStringLiteral("吴九"));
    s.prompter.folders.push_back(src);
    // Choose the folder, then cancel the dialog.
    s.dlg->btn_rot->click();
    s.dlg->btn_ext->click();
    // No order exists for the folder yet: the main window is not pointed at one.
    EXPECT_FALSE(s.w.order().isOpen());
    EXPECT_FALSE(s.dlg->isVisible());
}

TEST(ImportDialog, DataViewShowsTheOpenOrderReadOnly) {
    TestEnv env;
    ScriptedPrompter prompter;
    MainWindow w;
    // Inserted directly, so the view shows a row that this test wrote itself.
    env.db().ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname, info, phonenum, picrote, createtime, "
                                    "littlepicrote) values (?, ?, ?, ?, ?, ?, ?)"),
                     {QStringLiteral("55"), QStringLiteral("钱'十"), QStringLiteral("备注"), QStringLiteral("139"),
                      QStringLiteral("/srv/x"), QStringLiteral("2014-1-7 9:5:3"), QStringLiteral("/w/l/x")});
    ImportDialog view(w);
    // The view is looked up by the row id just inserted.
    view.ShowOrder(env.db(), QString::number(env.db().lastInsertId()));
    EXPECT_EQ(view.edt_num->text(), QStringLiteral("55"));
    EXPECT_EQ(view.edt_name->text(), QStringLiteral("钱'十"));
    EXPECT_EQ(view.edt_rot->text(), QStringLiteral("/srv/x"));
    EXPECT_EQ(view.rzstspn6->text(), QStringLiteral("2014-1-7 9:5:3"));
    EXPECT_TRUE(view.edt_name->isReadOnly());
    EXPECT_FALSE(view.btn_ok->isEnabled());
    EXPECT_FALSE(view.btn_rot->isEnabled());
    // Every field is read-only: confirm and folder choice are disabled, and the combo holds a
    // single item.
    EXPECT_EQ(view.cbb_xingbie->count(), 1);
}

// An order that cannot be read is said once, not shown as an empty order.
TEST(ImportDialog, DataViewSaysOnceWhenTheOrderCannotBeRead) {
    TestEnv env;
    ScriptedPrompter prompter;
    MainWindow w;
    prompter.clear();
    // Renaming the table makes the view's query fail.
    ASSERT_EQ(env.db().ExecSql(QStringLiteral("alter table customerinfo rename to customerinfo_aside")), 1);
    ImportDialog view(w);
    view.ShowOrder(env.db(), QStringLiteral("/w/l/x"));
    // A single warning is shown, and confirm stays disabled.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("不是查询语句")});
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("警告!"));
    EXPECT_FALSE(view.btn_ok->isEnabled());
}

TEST(ImportDialog, AnOrderNumberWithBlanksIsStoredTrimmedWithItsPhotos) {
    Import s;
    const QString src = s.source(QStringLiteral("郑十"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    s.env.db().ExecSql(QStringLiteral("insert into customerinfo (orderid, cusname) values ('123', '旧')"));
    // The blanks are trimmed before the duplicate check, so this matches the existing 123.
    s.fill(QStringLiteral(" 123 "), src);
    EXPECT_EQ(s.confirm(), -1);
    EXPECT_EQ(s.prompter.texts(), QStringList{QStringLiteral("选片单号重复！")});
    s.prompter.clear();
    s.dlg->edt_num->setText(QStringLiteral("A001 "));
    s.prompter.answers = {true, false};
    // A001 is stored trimmed, and its one photo row points at that order.
    EXPECT_EQ(s.confirm(), 1);
    const DbRows rows = s.env.db().query(
        QStringLiteral("select cusinfoID, filenum from customerinfo where orderid = 'A001'"));
    const QString id = rows.field(QStringLiteral("cusinfoID"));
    EXPECT_EQ(rows.field(QStringLiteral("filenum")), QStringLiteral("1"));
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave where cusinfoID = ?"), {id}), 1);
}

// The order row and its photo records are stored together or not at all: when the database
// refuses (another program holds its write lock, or the commit itself is refused), the import
// stops with one message, copies nothing and leaves no row. The order is stored off the window
// thread, so the import ends (with no photo) once the dialog shows again.
TEST(ImportDialog, AnOrderThatCannotBeStoredStopsTheImportWithOneMessage) {
    // Two ways the storing can be refused, each with its own message.
    struct Case {
        const char* what;
        bool lockHeld;
        QString text;
    };
    for (const Case& c : {Case{"write lock held", true, QStringLiteral("订单无法保存，照片未导入！\n数据库正被其他程序占用，请稍后再试。")},
                          Case{"commit refused", false, QStringLiteral("订单无法保存，照片未导入！")}}) {
        Import s;
        const QString src = s.source(QStringLiteral("周八"));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_TRUE(Photos::write(QDir(src).filePath(QLatin1String(name)), 300, 200));
        s.fill(QStringLiteral("1008"), src);
        std::optional<WriteLock> lock;
        if (c.lockHeld) {
            // The lock is held on another connection until reset below.
            lock.emplace();
            ASSERT_TRUE(lock->held());
        } else {
            // A constraint checked only at COMMIT: every insert succeeds, the commit does not.
            ASSERT_TRUE(refuseCommitsAfterInsertInto(s.w.mainDb(), QStringLiteral("picsave")));
            // The import's own connection checks the deferred key too (SQLite: when told to).
            ImportDb::connectionOpened = [](DbOP& db) {
                if (!db.isServer())
                    db.ExecSql(QStringLiteral("PRAGMA foreign_keys = ON"));
            };
        }
        int result = -1;
        // Must end well within 15 s, so the import is not left waiting on the lock.
        const qint64 ms = millisecondsOf([&] { result = s.confirm(); });
        ImportDb::connectionOpened = nullptr;
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_LT(ms, 15000) << c.what;
        EXPECT_EQ(s.prompter.texts(), QStringList{c.text}) << c.what;
        ASSERT_FALSE(s.prompter.shown.empty());
        EXPECT_EQ(s.prompter.shown[0].caption, QStringLiteral("警告！"));
        EXPECT_TRUE(s.dlg->isVisible());
        // Released before counting so that the counting queries are not blocked.
        lock.reset();
        EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0) << c.what;
        EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 0) << c.what;
        EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("littlepic/周八"))).exists()) << c.what;
        EXPECT_FALSE(QDir(QDir(Folders::workRoot()).filePath(QStringLiteral("copypic/周八"))).exists()) << c.what;
    }
}

TEST(ImportDialog, ADiskThatFillsUpUndoesTheImportWithOneMessage) {
    Import s;
    const QString src = s.source(QStringLiteral("孙七"));
    for (int i = 0; i < 8; ++i)
        Photos::write(QDir(src).filePath(QStringLiteral("IMG_%1.jpg").arg(i)), 400, 300, i);
    Photos::write(QDir(src).filePath(QStringLiteral("broken.jpg")), QByteArray("no photo"));
    s.fill(QStringLiteral("B7"), src);
    s.prompter.answers = {true};
    // The third file written fails, as on a full disk.
    FaultPoint::configure("", "import.write:3");
    const int n = s.confirm();
    // Cleared at once so that the retry below meets no fault.
    FaultPoint::configure("", "");
    EXPECT_EQ(n, 0);
    const QStringList texts = s.prompter.texts();
    // Only the confirmation and the failure appear; the unreadable photo is never reported because
    // the import stopped first.
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('|'));
    EXPECT_EQ(texts.at(0), ImportRun::confirmText());
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("写入照片“IMG_"))) << texts.at(1);
    EXPECT_TRUE(texts.at(1).endsWith(
        QStringLiteral(".jpg”失败，磁盘可能已满。导片已取消，已复制的照片和记录已删除，请检查后重新导入！")))
        << texts.at(1);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 0);
    // No files or records are left that disagree with each other.
    EXPECT_EQ(Crash::disagreements(s.env.db()), QStringList());
    EXPECT_TRUE(s.dlg->isVisible());

    // Imported again at once, with room on the disk.
    s.prompter.clear();
    s.prompter.answers = {true, false};
    // The eight readable photos are imported, and the broken one is reported as before.
    EXPECT_EQ(s.confirm(), 8);
    EXPECT_EQ(s.prompter.texts(), (QStringList{ImportRun::confirmText(), ImportRun::unreadableText({"broken.jpg"}),
                                               ImportRun::startText()}));
    EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from picsave")), 8);
    s.w.displayCopyWorker->waitIdle();
    EXPECT_EQ(Crash::disagreements(s.env.db()), QStringList());
}

TEST(ImportDialog, APackageIsStoredWithTheOrderAndBadInputIsRefused) {
    Import s;
    const QString src = s.source(QStringLiteral("周八"));
    Photos::write(QDir(src).filePath(QStringLiteral("a.jpg")), 300, 200);
    EXPECT_EQ(s.dlg->edt_extraprice->placeholderText(), QStringLiteral("元/张"));
    s.fill(QStringLiteral("P1"), src);
    // Refused before anything is written.
    const struct {
        const char* photos;
        const char* price;
        const char* text;
    } bad[] = {
        {"30张", "", "套餐张数必须是不小于 0 的整数！"},
        {"30", "12.345", "超出单价必须是数字，最多两位小数！"},
        {"", "50", "请先输入套餐张数，再输入超出单价！"},
    };
    for (const auto& b : bad) {
        s.dlg->edt_package->setText(QString::fromUtf8(b.photos));
        s.dlg->edt_extraprice->setText(QString::fromUtf8(b.price));
        s.prompter.clear();
        EXPECT_EQ(s.confirm(), -1);
        EXPECT_EQ(s.prompter.texts(), QStringList{QString::fromUtf8(b.text)});
        EXPECT_EQ(s.count(QStringLiteral("select count(*) as n from customerinfo")), 0);
    }
    // The count is trimmed before parsing.
    s.dlg->edt_package->setText(QStringLiteral(" 30 "));
    s.dlg->edt_extraprice->setText(QStringLiteral("12.5"));
    s.prompter.clear();
    s.prompter.answers = {true, false};
    ASSERT_EQ(s.confirm(), 1);
    const DbRows rows =
        s.env.db().query(QStringLiteral("select packagephotos, extraprice from customerinfo"));
    EXPECT_EQ(rows.intField(QStringLiteral("packagephotos")), 30);
    // The price is stored with two decimals: 12.5 reads back as 12.50.
    EXPECT_EQ(rows.field(QStringLiteral("extraprice")), QStringLiteral("12.50"));
}
