/*
 * The dialog behind a photo import: it builds its form, fills it for a new import (LoadDefaults)
 * or as a read-only view of a stored order (ShowOrder), checks the fields, and then runs the
 * import in stages. confirmImport hands off to storeOrder, whose listAndStore runs on ImportDb's
 * worker; its result comes back to orderStored on the window thread, which passes the listed files
 * to the host's import run, and the run's result goes to wrapUpImport. importDb, sourceFolder,
 * folderName, the derived folders and orderRowId_ are the state these steps share. LoadDefaults
 * must come first, because chooseSourceFolder and confirmImport do nothing while importDb is null.
 */
#include "ui/import/ImportDialog.h"

#include "orders/PhotoFiles.h"
#include "platform/Clock.h"
#include "data/DbOP.h"
#include "ui/common/FormParts.h"
#include "platform/Folders.h"
#include "orders/OpenOrder.h"
#include "orders/Orders.h"
#include "orders/Recovery.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"
#include "platform/DateText.h"
#include "platform/FaultPoint.h"
#include "platform/SafeName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

// The buttons are connected only after makeFields, because before that the pointers do not exist;
// layOut also needs every field created.
ImportDialog::ImportDialog(SelectionHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setWindowTitle(QStringLiteral("导入照片"));
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowModality(Qt::ApplicationModal);
    makeFields();
    layOut();
    connect(btn_rot, &QPushButton::clicked, this, &ImportDialog::chooseSourceFolder);
    connect(btn_ext, &QPushButton::clicked, this, &QDialog::close);
    connect(btn_ok, &QPushButton::clicked, this, &ImportDialog::confirmImport);
}

// Every widget is a child of the dialog, so Qt deletes it with the dialog. Auto-default is off on
// every button, so pressing Enter in a field presses neither 确认 nor 取消.
void ImportDialog::makeFields() {
    edt_num = FormParts::edit(this, "edt_num");
    edt_name = FormParts::edit(this, "edt_name");
    edt_phone = FormParts::edit(this, "edt_phone");
    cbb_xingbie = new QComboBox(this);
    cbb_xingbie->setObjectName(QStringLiteral("cbb_xingbie"));
    // LoadDefaults replaces this single empty item with the empty, 先生 and 女士 entries.
    cbb_xingbie->addItem(QString());
    edt_rot = FormParts::edit(this, "edt_rot");
    btn_rot = new QPushButton(QStringLiteral("..."), this);
    btn_rot->setObjectName(QStringLiteral("btn_rot"));
    btn_rot->setAutoDefault(false);
    btn_rot->setFixedWidth(32);
    edt_info = FormParts::edit(this, "edt_info");
    edt_package = FormParts::edit(this, "edt_package");
    edt_package->setPlaceholderText(QStringLiteral("无套餐可不填"));
    edt_extraprice = FormParts::edit(this, "edt_extraprice");
    edt_extraprice->setPlaceholderText(QStringLiteral("元/张"));
    rzstspn6 = new QLabel(this);
    rzstspn6->setObjectName(QStringLiteral("rzstspn6"));
    rzstspn6->setFrameShape(QFrame::Panel);
    rzstspn6->setFrameShadow(QFrame::Sunken);
    issheji = new QCheckBox(QStringLiteral("导入设计"), this);
    issheji->setObjectName(QStringLiteral("issheji"));
    ittlepicture = new QCheckBox(QStringLiteral("自动生成小图"), this);
    ittlepicture->setObjectName(QStringLiteral("ittlepicture"));
    // The box stays hidden, yet newOrder still reads it as littlepic, and LoadDefaults checks it
    // for each new import.
    ittlepicture->hide();
    btn_ok = new QPushButton(QStringLiteral("确认"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setAutoDefault(false);
    btn_ext = new QPushButton(QStringLiteral("取消"), this);
    btn_ext->setObjectName(QStringLiteral("btn_ext"));
    btn_ext->setAutoDefault(false);
}

// Label and field pairs sit in a four-column grid; the path row and the remarks row span columns 1
// to 3.
void ImportDialog::layOut() {
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("选片单号："), this), 0, 0);
    g->addWidget(edt_num, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("客户姓名："), this), 0, 2);
    g->addWidget(edt_name, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("联系方式："), this), 1, 0);
    g->addWidget(edt_phone, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("客户性别："), this), 1, 2);
    g->addWidget(cbb_xingbie, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("选片路径："), this), 2, 0);
    auto* rot = new QHBoxLayout;
    rot->addWidget(edt_rot);
    rot->addWidget(btn_rot);
    g->addLayout(rot, 2, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("备注说明："), this), 3, 0);
    g->addWidget(edt_info, 3, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("套餐张数："), this), 4, 0);
    g->addWidget(edt_package, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("超出单价："), this), 4, 2);
    g->addWidget(edt_extraprice, 4, 3);
    g->addWidget(new QLabel(QStringLiteral("导片日期："), this), 5, 0);
    g->addWidget(rzstspn6, 5, 1);
    g->addWidget(issheji, 5, 2);
    g->setColumnMinimumWidth(1, 130);
    g->setColumnMinimumWidth(3, 130);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ittlepicture);
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_ext);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(g);
    layout->addLayout(buttons);
    setMinimumWidth(428);
}

// Resets the form for a new order. The db kept here is the one that chooseSourceFolder,
// CheckFields and confirmImport use.
void ImportDialog::LoadDefaults(DbOP* db) {
    importDb = db;
    edt_num->clear();
    edt_name->clear();
    edt_phone->clear();
    edt_info->clear();
    edt_package->clear();
    edt_extraprice->clear();
    ittlepicture->setChecked(true);
    // newOrder stores this text as the order's createtime, so the time shown is the time recorded.
    rzstspn6->setText(DateText::dateTime(Clock::now()));
    edt_rot->clear();
    if (db) {
        // The path starts as the settings' daopianrote; confirmImport refuses to import while the
        // path still equals it.
        if (const std::optional<SettingsRow> s = SettingsRow::load(*db))
            edt_rot->setText(s->daopianrote);
    }
    cbb_xingbie->clear();
    cbb_xingbie->addItems({QString(), QStringLiteral("先生"), QStringLiteral("女士")});
    cbb_xingbie->setCurrentIndex(0);
    // The folder chooser opens at the prefilled path.
    chooserStart = edt_rot->text();
}

// Clearing importDb makes chooseSourceFolder and confirmImport return at once, besides disabling
// their buttons. The fields turn read-only even when the read fails.
void ImportDialog::ShowOrder(DbOP& db, const QString& orderId) {
    importDb = nullptr;
    const DbRows rows = db.query(QStringLiteral("select * from customerinfo where cusinfoID = ?"), {orderId});
    const bool read = rows.ok();
    if (!read)
        showDbFailure(this, db);
    if (read) {
        edt_num->setText(rows.field(QStringLiteral("orderid")));
        edt_name->setText(rows.field(QStringLiteral("cusname")));
        edt_info->setText(rows.field(QStringLiteral("info")));
        edt_phone->setText(rows.field(QStringLiteral("phonenum")));
        edt_rot->setText(rows.field(QStringLiteral("picrote")));
        rzstspn6->setText(rows.field(QStringLiteral("createtime")));
    }
    if (read) {
        // The package fields are filled only when the lookup succeeded and the order has a
        // package; otherwise they stay empty.
        const DbResult<std::optional<Package>> package = packageOfOrder(db, orderId);
        if (package && *package) {
            edt_package->setText(QString::number((*package)->photos));
            edt_extraprice->setText((*package)->priceText());
        }
    }
    for (QLineEdit* e : {edt_num, edt_name, edt_phone, edt_rot, edt_info, edt_package, edt_extraprice})
        e->setReadOnly(true);
    btn_ok->setEnabled(false);
    btn_rot->setEnabled(false);
}

// Example: "a:b'c'd'" loses its colon to give "ab'c'd'", then its first two quotes to give
// "abcd'"; a third quote stays.
QString ImportDialog::FolderNameOf(const QString& displayName) {
    QString n = displayName;
    const int colon = n.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        n.remove(colon, 1);
    for (int i = 0; i < 2; ++i) {
        const int quote = n.indexOf(QLatin1Char('\''));
        if (quote >= 0)
            n.remove(quote, 1);
    }
    return n;
}

// Each folder is its settings root, then a fixed subfolder, then folderName, in native separators.
// For example, copyrote "D:/p" with folderName "Li" gives D:/p/copypic/Li. Call this only after
// folderName is set.
void ImportDialog::deriveFolders() {
    const std::optional<SettingsRow> s = importDb ? SettingsRow::load(*importDb) : std::nullopt;
    const QString little = s ? s->littlepicrote : QString();
    const QString copy = s ? s->copyrote : QString();
    const QString display = s ? s->recompic : QString();
    littleRoot = QDir::toNativeSeparators(QDir(little).filePath(QStringLiteral("littlepic")));
    orderLittleFolder = QDir::toNativeSeparators(QDir(littleRoot).filePath(folderName));
    orderCopyFolder = QDir::toNativeSeparators(QDir(QDir(copy).filePath(QStringLiteral("copypic"))).filePath(folderName));
    orderDisplayFolder_ =
        QDir::toNativeSeparators(QDir(QDir(display).filePath(QStringLiteral("smallpic"))).filePath(folderName));
}

void ImportDialog::chooseSourceFolder() {
    if (!importDb)
        return;
    const QString chosen = Prompter::current().chooseFolder(this, QStringLiteral("请选择一个文件夹:"), chooserStart);
    if (chosen.isEmpty())
        return;
    // cleanPath drops a trailing separator; without that, fileName() of "C:/x/" would be empty and
    // the folder name would be lost.
    sourceFolder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    folderName = FolderNameOf(QFileInfo(QDir::cleanPath(chosen)).fileName());
    edt_rot->setText(sourceFolder);
    deriveFolders();
}

// The checks run in a fixed order, and only the first one that fails is reported. The
// duplicate-number count comes before the emptiness checks, and a database failure is reported by
// reportFailure, after which the method returns false.
bool ImportDialog::CheckFields() {
    Prompter& p = Prompter::current();
    const DbResult<int> sameNumber = Orders::countWithNumber(*importDb, edt_num->text().trimmed());
    if (!reportFailure(this, sameNumber))
        return false;
    if (*sameNumber > 0) {
        p.message(this, QStringLiteral("选片单号重复！"), QString());
        return false;
    }
    // The path is tested untrimmed here, so a path of spaces passes; confirmImport's isDir check
    // then refuses it.
    const struct {
        bool empty;
        const char* text;
    } checks[] = {
        {edt_num->text().trimmed().isEmpty(), "请输入选片单号"},
        {edt_name->text().trimmed().isEmpty(), "请输入客户姓名"},
        {edt_rot->text().isEmpty(), "请输入选片路径"},
        {cbb_xingbie->currentText().isEmpty(), "请选择客户性别"},
    };
    for (const auto& c : checks) {
        if (c.empty) {
            p.message(this, QString::fromUtf8(c.text), QString());
            return false;
        }
    }
    // The name becomes a folder name when the order is delivered or exported.
    if (!SafeName::isSafe(edt_name->text().trimmed())) {
        p.message(this, SafeName::refusalText(QStringLiteral("客户姓名")), QString());
        return false;
    }
    // The package is parsed here only to refuse bad input; newOrder parses it again and keeps the
    // result.
    const PackageInput package = Package::parse(edt_package->text(), edt_extraprice->text());
    if (!package.refusal.isEmpty()) {
        p.message(this, package.refusal, QString());
        return false;
    }
    return true;
}

void ImportDialog::confirmImport() {
    if (!importDb)
        return;
    Prompter& p = Prompter::current();
    // The host's left list is cleared before the checks, so it is empty even when the import is
    // refused.
    host_.ClearLeftList();
    if (!CheckFields())
        return;

    // A typed folder counts like a chosen one: its name gives the order's folder name.
    const QString typed = edt_rot->text().trimmed();
    const QFileInfo typedInfo(typed);
    if (!typedInfo.isDir()) {
        p.message(this, QStringLiteral("选片路径不存在，请选择一个照片文件夹！"), QString());
        return;
    }
    // When no folder was chosen, sourceFolder is empty, so a typed path always takes this branch.
    // A relative path is resolved against the current directory by absoluteFilePath.
    if (QDir::cleanPath(typed) != QDir::cleanPath(sourceFolder)) {
        sourceFolder = QDir::toNativeSeparators(QDir::cleanPath(typedInfo.absoluteFilePath()));
        folderName = FolderNameOf(QFileInfo(QDir::cleanPath(typedInfo.absoluteFilePath())).fileName());
        deriveFolders();
    }
    if (!SafeName::isSafe(folderName)) {
        p.message(this, QStringLiteral("照片文件夹名称“%1”不能用作目录名，请改名后再导入！").arg(folderName), QString());
        return;
    }

    // An existing small-copy folder means an order under this folder name was already imported.
    if (QFileInfo(orderLittleFolder).exists()) {
        p.message(this, QStringLiteral("导入照片名称重复，请在已导照片中确认是否已经导入！"), QString());
        return;
    }

    const std::optional<SettingsRow> s = SettingsRow::load(*importDb);
    // The comparison uses the untrimmed text, as the field was prefilled by LoadDefaults.
    if (s && edt_rot->text() == s->daopianrote) {
        p.message(this, QStringLiteral("请选择一个要导片的客户"), QString());
        return;
    }

    // importFolder is fixed here; the dialog hides, and orderStored or wrapUpImport shows it again
    // when no photos come in.
    importFolder = sourceFolder;
    hide();
    host_.HaltCompression();
    storeOrder();
}

// The order and the folder are copied into the worker lambda, so the worker never touches the
// dialog's widgets; the second lambda runs on the window thread.
void ImportDialog::storeOrder() {
    orderRowId_.clear();
    host_.ShowProgress(0);
    host_.setBusy(true);
    const NewOrder order = newOrder();
    const QString folder = importFolder;
    db_.run<Stored>([order, folder](DbOP& db) { return listAndStore(db, order, folder); },
                    [this](const Stored& stored) { orderStored(stored); });
}

// The listed files travel back in Stored, so the import run copies exactly the files that got
// records.
ImportDialog::Stored ImportDialog::listAndStore(DbOP& db, const NewOrder& order, const QString& folder) {
    Stored s;
    // The folder is listed once: the records written and the photos copied are the same.
    s.files = PhotoFiles::list(folder);
    s.id = Orders::insertWithPhotos(db, order, s.files, &s.refusal);
    return s;
}

void ImportDialog::orderStored(const Stored& stored) {
    host_.setBusy(false);
    // The failure path undoes what confirmImport and storeOrder set up: the progress bar, the
    // hidden dialog and the halted compression.
    if (!stored.id) {
        // Without its order row and photo records the photos would be copied for nobody.
        host_.ShowProgress(-1);
        show();
        Prompter& p = Prompter::current();
        // A number or folder stored by another counter since the checks is said as the checks say it.
        const bool taken = stored.refusal == Orders::InsertRefusal::NumberTaken ||
                           stored.refusal == Orders::InsertRefusal::FolderTaken;
        if (taken)
            p.message(this, stored.id.message(), QString());
        else
            p.message(this, DbOP::withLockReason(orderNotSavedText(), stored.id.detail()), QStringLiteral("警告！"));
        host_.ResumeCompression();
        emit importFinished(0);
        return;
    }
    orderRowId_ = QString::number(*stored.id);
    // Its heartbeat goes on while the photos are copied.
    host_.order().hold(orderRowId_);
    FaultPoint::hit("import.rows");
    // Made only once the order is recorded as being imported, so a crash from here on is undone
    // at the next start, folders and all.
    QDir().mkpath(orderLittleFolder);
    QDir().mkpath(orderCopyFolder);
    // The callback receives the number of photos imported; wrapUpImport decides from it whether to
    // close the dialog or show it again.
    host_.RunImport(orderRowId_, importFolder, stored.files, [this](int n) { wrapUpImport(n); });
}

// With n > 0 the import is done. When the workspace reports the import undone, the dialog only
// shows again, without deleting rows; otherwise the order that brought nothing is removed.
void ImportDialog::wrapUpImport(int n) {
    if (n > 0) {
        host_.workspace().showImported();
        close();
        emit importFinished(n);
        return;
    }
    if (host_.workspace().importUndone()) {
        show();
        emit importFinished(0);
        return;
    }
    removeOrderWithoutPhotos();
}

void ImportDialog::removeOrderWithoutPhotos() {
    // The order's folders, then its rows; what a failure leaves is undone at the next start.
    const QString id = orderRowId_;
    // The hold is released first, so that undoImport can remove the order's rows and folders.
    host_.order().letGo(id);
    WriteLog(QStringLiteral("num = 0") + id);
    host_.setBusy(true);
    db_.run<DbStatus>([id](DbOP& db) { return Recovery::undoImport(db, id); },
                      [this, id](const DbStatus& removed) {
                          host_.setBusy(false);
                          WriteLog(QStringLiteral("num = 0delete from picsave where cusinfoID =") + id);
                          show();
                          reportFailure(this, removed);
                          emit importFinished(0);
                      });
}

// Text fields are trimmed, except the remarks; the folders come from deriveFolders and folderName
// as they were when confirmImport ran.
NewOrder ImportDialog::newOrder() const {
    NewOrder o;
    o.orderid = edt_num->text().trimmed();
    o.cusname = edt_name->text().trimmed();
    o.picrote = edt_rot->text().trimmed();
    o.cusxingbie = cbb_xingbie->currentText();
    o.phonenum = edt_phone->text().trimmed();
    o.createtime = rzstspn6->text().trimmed();
    o.littlepic = ittlepicture->isChecked();
    o.info = edt_info->text();
    o.copypicrote = orderCopyFolder;
    o.littlepicrote = orderLittleFolder;
    o.relittlepicrote = orderDisplayFolder_;
    o.filename = folderName;
    o.issheji = issheji->isChecked();
    o.package = Package::parse(edt_package->text(), edt_extraprice->text()).package;
    return o;
}

// Each message is appended to log/WebUpdata.log under the working folder, which is created if
// needed. When the file cannot be opened, the line is dropped without a word.
void ImportDialog::WriteLog(const QString& message) {
    QDir work(Folders::workingFolder());
    work.mkpath(QStringLiteral("log"));
    QFile f(work.filePath(QStringLiteral("log/WebUpdata.log")));
    if (!f.open(QIODevice::Append))
        return;
    const QDateTime now = Clock::now();
    const QLocale locale = QLocale::system();
    QString when = locale.toString(now.date(), QLocale::ShortFormat);
    // The time is added only when it is not exactly midnight; for example, 00:00:00 logs only the
    // short date.
    if (now.time() != QTime(0, 0))
        when += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    f.write((message + QStringLiteral("---->") + when + QStringLiteral("\r\n")).toUtf8());
}
