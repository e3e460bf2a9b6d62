/*
 * Builds the system settings dialog: one tab holding a group of times and options and a group of
 * folders, with OK, exit and a hidden activity-pictures button below. The opener calls
 * LoadSettings with a borrowed database. It fills the boxes from SettingsRow::load and keeps the
 * row's version in loadedVersion_. saveSettings checks the interval, gathers every box into a
 * SettingsRow and saves it with that version. It then stores this computer's customer screen and
 * accepts. The working folders' rows are collected in hiddenRow_, hidden again on every load and
 * shown by F5 together with the activity-pictures button.
 */
#include "ui/settings/SettingsWindow.h"
#include "ui/common/CustomerScreen.h"

#include "ui/common/FormParts.h"

#include "data/DbOP.h"
#include "platform/Folders.h"
#include "ui/common/Prompter.h"
#include "data/DbResult.h"
#include "ui/common/DbFailureBox.h"
#include "orders/SettingsRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
using FormParts::button;
// Passed to FormParts::edit for every box made by box(), so all the line edits of this window
// share one length.
constexpr int MaxLength = 60;

// The optional text is only the first thing shown. LoadSettings overwrites every box that has a
// settings field, so "10" is seen only when no row was loaded.
QLineEdit* box(QWidget* parent, const char* name, const QString& text = QString()) {
    QLineEdit* e = FormParts::edit(parent, name, MaxLength);
    e->setText(text);
    return e;
}

} // namespace

// The page is created without a parent and becomes the tab's child through addTab. Both groups and
// the buttons must exist before LoadSettings or HideHiddenFolders runs, since those use
// btn_xitongsure, btn_suitpic and hiddenRow_.
SettingsWindow::SettingsWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("系统设置"));
    setObjectName(QStringLiteral("SettingsWindow"));

    auto* page = new QWidget;
    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, QStringLiteral("系统功能设置"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(buildTimeGroup(page));
    pageLayout->addWidget(buildFolderGroup(page));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buildButtons());
}

// Selection period, reminder, studio, slideshow and options.
QWidget* SettingsWindow::buildTimeGroup(QWidget* page) {
    auto* timeGroup = new QGroupBox(QStringLiteral("选片时间设定"), page);
    edt_time = box(timeGroup, "edt_time", QStringLiteral("10"));
    edt_tixing = box(timeGroup, "edt_tixing");
    edt_yinglou = box(timeGroup, "edt_yinglou");
    edt_stoptime = box(timeGroup, "edt_stoptime", QStringLiteral("10"));
    chk_daluan = new QCheckBox(QStringLiteral("导片时是否自动打乱照片"), timeGroup);
    chk_daluan->setObjectName(QStringLiteral("chk_daluan"));
    texiao = new QCheckBox(QStringLiteral("图片特效显示"), timeGroup);
    texiao->setObjectName(QStringLiteral("texiao"));
    weixuan = new QCheckBox(QStringLiteral("是否分出未选照片"), timeGroup);
    weixuan->setObjectName(QStringLiteral("weixuan"));
    chk_hideblurred = new QCheckBox(QStringLiteral("导入后隐藏模糊照片"), timeGroup);
    chk_hideblurred->setObjectName(QStringLiteral("chk_hideblurred"));
    chk_hideblurred->setToolTip(QStringLiteral("照片测完清晰度后，模糊的照片移出顾客的选片列表；工作人员按 H 查看并恢复"));

    auto* tg = new QGridLayout(timeGroup);
    tg->addWidget(new QLabel(QStringLiteral("选片时间设定："), timeGroup), 0, 0);
    tg->addWidget(edt_time, 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("分钟"), timeGroup), 0, 2);
    tg->addWidget(new QLabel(QStringLiteral("时间到提醒："), timeGroup), 1, 0);
    tg->addWidget(edt_tixing, 1, 1, 1, 2);
    tg->addWidget(new QLabel(QStringLiteral("影楼名称："), timeGroup), 2, 0);
    tg->addWidget(edt_yinglou, 2, 1, 1, 2);
    tg->addWidget(new QLabel(QStringLiteral("照片自动浏览时间间隔："), timeGroup), 3, 0);
    tg->addWidget(edt_stoptime, 3, 1);
    tg->addWidget(new QLabel(QStringLiteral("秒钟"), timeGroup), 3, 2);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chk_daluan);
    checks->addWidget(texiao);
    checks->addWidget(weixuan);
    checks->addWidget(chk_hideblurred);
    checks->addStretch();
    tg->addLayout(checks, 4, 0, 1, 3);
    // QSpinBox clamps setValue to this range, so a stored count above 365 shows as 365, one below
    // 1 shows as 1, and that clamped number is what a save writes back.
    spn_backupkeep = new QSpinBox(timeGroup);
    spn_backupkeep->setObjectName(QStringLiteral("spn_backupkeep"));
    spn_backupkeep->setRange(1, 365);
    spn_backupkeep->setValue(14);
    tg->addWidget(new QLabel(QStringLiteral("每日备份保留："), timeGroup), 5, 0);
    tg->addWidget(spn_backupkeep, 5, 1);
    tg->addWidget(new QLabel(QStringLiteral("份（本机数据库文件，存于工作目录 backup 文件夹）"), timeGroup), 5, 2);
    cbb_customerScreen = new QComboBox(timeGroup);
    cbb_customerScreen->setObjectName(QStringLiteral("cbb_customerScreen"));
    tg->addWidget(new QLabel(QStringLiteral("客户屏幕："), timeGroup), 6, 0);
    tg->addWidget(cbb_customerScreen, 6, 1);
    tg->addWidget(new QLabel(QStringLiteral("（看片、幻灯片和对比在此屏幕全屏显示，本机屏幕显示预览；仅本机）"), timeGroup), 6, 2);
    // Runs only after cbb_customerScreen exists, and reads the saved choice once, when the window
    // is built.
    fillCustomerScreens();
    return timeGroup;
}

// The folders; the working folders' rows stay hidden until F5.
QWidget* SettingsWindow::buildFolderGroup(QWidget* page) {
    auto* folderGroup = new QGroupBox(QStringLiteral("导片分片目录设定"), page);
    edt_daopianrote = box(folderGroup, "edt_daopianrote");
    edt_fenpianrote = box(folderGroup, "edt_fenpianrote");
    edt_sheji = box(folderGroup, "edt_sheji");
    edt_link = box(folderGroup, "edt_link");
    edt_closeurl = box(folderGroup, "edt_closeurl");
    edt_copyrote = box(folderGroup, "edt_copyrote");
    edt_littlerote = box(folderGroup, "edt_littlerote");
    edt_recompic = box(folderGroup, "edt_recompic");
    const QString choose = QStringLiteral("选择");
    btn_daoru = button(folderGroup, "btn_daoru", choose);
    btn_fenpian = button(folderGroup, "btn_fenpian", choose);
    btn_sheji = button(folderGroup, "btn_sheji", choose);
    btn_copyrote = button(folderGroup, "btn_copyrote", choose);
    btn_littlerote = button(folderGroup, "btn_littlerote", choose);
    btn2 = button(folderGroup, "btn2", choose);

    auto* fg = new QGridLayout(folderGroup);
    int row = 0;
    // row is captured by reference, so each call fills the next grid row: the eight calls below
    // take rows 0 to 7, and the last three are hidden.
    auto addRow = [&](const QString& label, QLineEdit* edit, QPushButton* chooser, bool hidden) {
        auto* l = new QLabel(label, folderGroup);
        fg->addWidget(l, row, 0);
        fg->addWidget(edit, row, 1);
        if (chooser) {
            fg->addWidget(chooser, row, 2);
            // edit is captured by value, so each chooser writes into its own row's box, whatever
            // folder ChooseFolder returns.
            connect(chooser, &QPushButton::clicked, this, [this, edit] { edit->setText(ChooseFolder()); });
        }
        if (hidden)
            hiddenRow_ << l << edit << chooser;
        ++row;
    };
    addRow(QStringLiteral("导片路径："), edt_daopianrote, btn_daoru, false);
    addRow(QStringLiteral("分片目录设定："), edt_fenpianrote, btn_fenpian, false);
    addRow(QStringLiteral("导出设计目录："), edt_sheji, btn_sheji, false);
    addRow(QStringLiteral("软件地址："), edt_link, nullptr, false);
    addRow(QStringLiteral("关闭时打开网址："), edt_closeurl, nullptr, false);
    addRow(QStringLiteral("拷贝图片路径："), edt_copyrote, btn_copyrote, true);
    addRow(QStringLiteral("压缩图片路径："), edt_littlerote, btn_littlerote, true);
    addRow(QStringLiteral("最小图片地址："), edt_recompic, btn2, true);
    // Keeps the path column at least 360 pixels wide so long folder paths stay readable.
    fg->setColumnMinimumWidth(1, 360);
    return folderGroup;
}

// The activity-pictures button starts hidden and appears only through ShowHiddenFolders. Exit
// rejects without saving anything.
QLayout* SettingsWindow::buildButtons() {
    btn_xitongsure = button(this, "btn_xitongsure", QStringLiteral("确定"));
    btn_xitongexit = button(this, "btn_xitongexit", QStringLiteral("退  出"));
    btn_suitpic = button(this, "btn_suitpic", QStringLiteral("活动图片"));
    btn_suitpic->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_suitpic);
    buttons->addStretch();
    buttons->addWidget(btn_xitongsure);
    buttons->addWidget(btn_xitongexit);

    connect(btn_xitongsure, &QPushButton::clicked, this, &SettingsWindow::saveSettings);
    connect(btn_xitongexit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_suitpic, &QPushButton::clicked, this, &SettingsWindow::showActivityPictures);
    return buttons;
}

// mkpath makes suit/BigPic and suit/SmallPic under the working folder, parents included, and
// succeeds when they already exist. The folders are made even when the opener set no
// openActivityPictures, in which case nothing opens.
void SettingsWindow::showActivityPictures() {
    const QDir work(Folders::workingFolder());
    const QString big = work.filePath(QStringLiteral("suit/BigPic"));
    const QString small = work.filePath(QStringLiteral("suit/SmallPic"));
    QDir().mkpath(big);
    QDir().mkpath(small);
    if (openActivityPictures)
        openActivityPictures(big, small);
}

void SettingsWindow::HideHiddenFolders() {
    for (QWidget* w : hiddenRow_)
        w->setVisible(false);
    btn_suitpic->setVisible(false);
}

// The activity pictures are kept rarely: their button shows with the hidden rows.
void SettingsWindow::ShowHiddenFolders() {
    for (QWidget* w : hiddenRow_)
        w->setVisible(true);
    btn_suitpic->setVisible(true);
}

// All hidden widgets are shown and hidden together, so the first one stands for the set. isHidden
// follows the explicit show/hide rather than the window's own visibility, so the answer holds
// before the dialog is shown. With no hidden rows it is false.
bool SettingsWindow::hiddenFoldersShown() const {
    return !hiddenRow_.isEmpty() && !hiddenRow_.first()->isHidden();
}

// The database is stored even when null, so a later save reports failure instead of writing. The
// rows are hidden on every load, so F5 is needed again each time the window is reopened.
void SettingsWindow::LoadSettings(DbOP* db) {
    settingsDb = db;
    HideHiddenFolders();
    if (!db)
        return;
    const std::optional<SettingsRow> s = SettingsRow::load(*db);
    if (!s) {
        // Saving the empty boxes would overwrite every setting.
        showDbFailure(this, DbOP::queryFailedText());
        btn_xitongsure->setEnabled(false);
        return;
    }
    // Re-enabled here because an earlier load that failed may have disabled it.
    btn_xitongsure->setEnabled(true);
    // The version the save sends back. It stays -1 until a row has been loaded.
    loadedVersion_ = s->rowversion;
    edt_time->setText(s->xptime);
    edt_tixing->setText(s->xptx);
    edt_yinglou->setText(s->yinglouname);
    edt_daopianrote->setText(s->daopianrote);
    edt_fenpianrote->setText(s->fenpianrote);
    edt_copyrote->setText(s->copyrote);
    edt_littlerote->setText(s->littlepicrote);
    edt_recompic->setText(s->recompic);
    edt_stoptime->setText(s->stoptime);
    edt_sheji->setText(s->shejirote);
    edt_link->setText(s->link);
    edt_closeurl->setText(s->closeurl);
    chk_daluan->setChecked(s->daluan);
    texiao->setChecked(s->texiao);
    weixuan->setChecked(s->weixuan);
    chk_hideblurred->setChecked(s->hideblurred);
    spn_backupkeep->setValue(s->backupkeep);
}

QString SettingsWindow::ChooseFolder() {
    return Prompter::current().chooseFolder(this, QStringLiteral("请选择一个文件夹:"));
}

// The interval is checked before anything is gathered. For example, " 5 " is trimmed and read as
// 5, and "007" is stored as "7". "5.5", an empty box and "-1" are refused, and 0 is allowed. The
// other boxes are saved as typed, except the close address, which is trimmed.
void SettingsWindow::saveSettings() {
    Prompter& p = Prompter::current();
    bool isNumber = false;
    const int interval = edt_stoptime->text().trimmed().toInt(&isNumber);
    if (!isNumber || interval < 0) {
        p.message(this, badIntervalText(), QStringLiteral("警告！"));
        edt_stoptime->setFocus();
        return;
    }
    SettingsRow s;
    s.xptime = edt_time->text();
    s.xptx = edt_tixing->text();
    s.yinglouname = edt_yinglou->text();
    s.stoptime = QString::number(interval);
    s.daluan = chk_daluan->isChecked();
    s.texiao = texiao->isChecked();
    s.weixuan = weixuan->isChecked();
    s.hideblurred = chk_hideblurred->isChecked();
    s.daopianrote = edt_daopianrote->text();
    s.fenpianrote = edt_fenpianrote->text();
    s.shejirote = edt_sheji->text();
    s.copyrote = edt_copyrote->text();
    s.littlepicrote = edt_littlerote->text();
    s.recompic = edt_recompic->text();
    s.link = edt_link->text();
    s.closeurl = edt_closeurl->text().trimmed();
    s.backupkeep = spn_backupkeep->value();
    // Called after every folder box is copied, so it works on what the user typed.
    s.applyFolderFallbacks();
    s.rowversion = loadedVersion_;
    bool changedElsewhere = false;
    // When save fails with changedElsewhere set, the user sees the changed-elsewhere text instead
    // of the general failure text, which carries the database's last reason when there is a
    // database.
    if (!settingsDb || !s.save(*settingsDb, &changedElsewhere)) {
        const QString failed = settingsDb ? settingsDb->withLastReason(saveFailedText()) : saveFailedText();
        p.message(this, changedElsewhere ? settingsChangedElsewhereText() : failed, QStringLiteral("警告！"));
        return;
    }
    // This computer's own choice, beside its data-source entry.
    if (!CustomerScreen::save(cbb_customerScreen->currentData().toString())) {
        p.message(this, customerScreenNotSavedText(), QStringLiteral("警告！"));
        return;
    }
    p.message(this, savedText(), QString());
    accept();
}

// The first item, with empty data, means no customer screen. savedFound starts true when nothing
// is saved, so no extra item is added then.
void SettingsWindow::fillCustomerScreens() {
    const QString saved = CustomerScreen::savedName();
    cbb_customerScreen->clear();
    cbb_customerScreen->addItem(CustomerScreen::noneText(), QString());
    bool savedFound = saved.isEmpty();
    for (QScreen* s : QGuiApplication::screens()) {
        // The counter's own screen is no choice: staff work there.
        if (s == CustomerScreen::counterScreen())
            continue;
        cbb_customerScreen->addItem(CustomerScreen::describe(s), s->name());
        savedFound = savedFound || s->name() == saved;
    }
    // Unplugged now: kept as chosen, offered again when it is back.
    if (!savedFound)
        cbb_customerScreen->addItem(QStringLiteral("%1（未连接）").arg(saved), saved);
    // Example: the saved name "HDMI-2" is not among the screens, so the appended "HDMI-2（未连接）"
    // item carries "HDMI-2" and is selected. findData gives -1 only when the saved name has no
    // item, and max turns that into item 0.
    cbb_customerScreen->setCurrentIndex(std::max(0, cbb_customerScreen->findData(saved)));
}

// F5 reveals the hidden rows only when nothing has focus, the focus is the studio-name box, or the
// dialog itself has it. With focus in any other box, and for every other key, the key goes to
// QDialog.
void SettingsWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F5) {
        QWidget* f = focusWidget();
        if (!f || f == edt_yinglou || f == this) {
            ShowHiddenFolders();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}
