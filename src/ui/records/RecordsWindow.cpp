#include "ui/records/RecordsWindow.h"

#include "data/DbResult.h"
#include "orders/PhotoMeasures.h"
#include "orders/Orders.h"
#include "ui/common/FormParts.h"
#include "orders/Leases.h"
#include "data/LikePattern.h"

#include "platform/Clock.h"
#include "data/DbOP.h"
#include "platform/Folders.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "orders/OpenOrder.h"
#include "ui/common/OrderPrompts.h"
#include "ui/workspace/SelectionHost.h"
#include "orders/SettingsRow.h"
#include "orders/Compression.h"
#include "platform/DateText.h"
#include "platform/FolderTree.h"
#include "platform/SafeName.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>
#include <vector>

namespace {
using FormParts::button;

QString comparable(const QString& path) {
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// One working folder of an order and the root it must lie below.
struct WorkFolder {
    QString root;
    QString folder;
};

// The copy, small-copy and display-copy folders of the order in db's current row: its own columns,
// or the settings' roots with its folder name. Nothing is derived from an empty folder name (that
// would name the common parent of every order's folders).
std::vector<WorkFolder> foldersOf(const DbRows& db, const std::optional<SettingsRow>& s) {
    const QString name = db.field(QStringLiteral("filename")).trimmed();
    const QDir work(Folders::workRoot());
    const struct {
        const char* sub;
        const char* column;
        QString settingsRoot;
    } kinds[] = {
        {"copypic", "copypicrote", s ? s->copyrote : QString()},
        {"littlepic", "littlepicrote", s ? s->littlepicrote : QString()},
        {"smallpic", "relittlepicrote", s ? s->recompic : QString()},
    };
    std::vector<WorkFolder> folders;
    for (const auto& k : kinds) {
        const QString sub = QString::fromLatin1(k.sub);
        QString folder = db.field(QString::fromLatin1(k.column)).trimmed();
        if (folder.isEmpty() && !name.isEmpty())
            folder = QDir(QDir(k.settingsRoot).filePath(sub)).filePath(name);
        if (!folder.isEmpty())
            folders.push_back({work.filePath(sub), folder});
    }
    return folders;
}

// The working folders of order id that may go with it: none when its folder name is empty, and
// none that another order's folders are, contain or lie in.
// Nothing when the orders cannot be read.
std::optional<std::vector<WorkFolder>> removableFolders(DbOP& db, const QString& id) {
    const std::optional<SettingsRow> settings = SettingsRow::load(db);
    if (!settings)
        return std::nullopt;
    DbRows rows = db.query(QStringLiteral("select cusinfoID, filename, copypicrote, littlepicrote, "
                                          "relittlepicrote from customerinfo"));
    if (!rows)
        return std::nullopt;
    std::vector<WorkFolder> own;
    QStringList others;
    for (; !rows.atEnd(); rows.next()) {
        if (rows.field(QStringLiteral("cusinfoID")) == id) {
            if (!rows.field(QStringLiteral("filename")).trimmed().isEmpty())
                own = foldersOf(rows, settings);
            continue;
        }
        for (const WorkFolder& f : foldersOf(rows, settings))
            others << comparable(f.folder);
    }
    std::vector<WorkFolder> removable;
    for (const WorkFolder& f : own) {
        const QString mine = comparable(f.folder);
        bool shared = false;
        for (const QString& theirs : others)
            shared = shared || theirs == mine || FolderTree::isBelow(mine, theirs) ||
                     FolderTree::isBelow(theirs, mine);
        if (!shared)
            removable.push_back(f);
    }
    return removable;
}

// Removes a deleted order's working folders; returns those that could not go. Thousands of photos
// take a while: the progress bar says how far, and the windows keep painting (clicks wait until
// the end).
QStringList removeFolders(SelectionHost& host, const std::vector<WorkFolder>& folders) {
    QStringList left;
    const int n = static_cast<int>(folders.size());
    for (int i = 0; i < n; ++i) {
        const WorkFolder& f = folders[static_cast<size_t>(i)];
        const auto progress = [&host, i, n](int percent) {
            host.ShowProgress((i * 100 + percent) / n);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        if (QDir(f.folder).exists() && !FolderTree::removeBelow(f.root, f.folder, progress))
            left << QDir::toNativeSeparators(f.folder);
    }
    host.ShowProgress(-1);
    return left;
}

QString unsafeNameText() {
    return SafeName::refusalText(QStringLiteral("客户姓名"));
}

} // namespace

RecordsWindow::RecordsWindow(SelectionHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setWindowTitle(QStringLiteral("已导照片数据管理"));
    setObjectName(QStringLiteral("RecordsWindow"));
    QLayout* search = buildSearchBar();
    buildList();
    QLayout* edit = buildEditGroup();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(staffGroup, 1);
    layout->addLayout(edit);
    connectHandlers();
}

// The kind filter and the three search boxes.
QLayout* RecordsWindow::buildSearchBar() {
    auto* filter = new QGroupBox(QStringLiteral("选片数据分类"), this);
    filter->setObjectName(QStringLiteral("filterGroup"));
    rb1 = new QRadioButton(QStringLiteral("已完成"), filter);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("未完成"), filter);
    rb2->setObjectName(QStringLiteral("rb2"));
    auto* filterLayout = new QHBoxLayout(filter);
    filterLayout->addWidget(rb1);
    filterLayout->addWidget(rb2);

    edt_ID = FormParts::edit(this, "edt_ID", 10);
    edt_name = FormParts::edit(this, "edt_name", 15);
    edt_phone = FormParts::edit(this, "edt_phone", 20);
    auto* search = new QHBoxLayout;
    search->addWidget(filter);
    search->addWidget(new QLabel(QStringLiteral("单号："), this));
    search->addWidget(edt_ID);
    search->addWidget(new QLabel(QStringLiteral("客户姓名："), this));
    search->addWidget(edt_name);
    search->addWidget(new QLabel(QStringLiteral("联系电话："), this));
    search->addWidget(edt_phone);
    search->addStretch();
    return search;
}

// The list of orders in the group "员工信息".
void RecordsWindow::buildList() {
    staffGroup = new QGroupBox(QStringLiteral("员工信息"), this);
    staffGroup->setObjectName(QStringLiteral("staffGroup"));
    records_ = new RecordsModel(this);
    connect(records_, &RecordsModel::readFailed, this, [this](const QString& text) { showDbFailure(this, text); });
    // Report style as FormParts::reportList makes it, over the paged orders.
    lvstaff = new QTableView(staffGroup);
    lvstaff->setObjectName(QStringLiteral("lvstaff"));
    lvstaff->setModel(records_);
    lvstaff->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvstaff->setSelectionMode(QAbstractItemView::SingleSelection);
    lvstaff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvstaff->setShowGrid(true);
    lvstaff->setWordWrap(false);
    lvstaff->verticalHeader()->hide();
    // Rows of one height: scrolling through thousands of rows measures none of them.
    lvstaff->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvstaff->horizontalHeader()->setStretchLastSection(false);
    // An 11-digit phone number and a date-time such as "2014-12-26 18:30:45" fit whole; longer
    // names, folders and notes are cut with their whole text as tooltip.
    const int widths[ColumnCount] = {40, 62, 80, 100, 190, 135, 135, 70, 60, 95, 50};
    int listWidth = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        lvstaff->setColumnWidth(c, widths[c]);
        listWidth += widths[c];
    }
    // Every column in view without scrolling sideways.
    listWidth += lvstaff->verticalScrollBar()->sizeHint().width() + 2 * lvstaff->frameWidth();
    lvstaff->setMinimumSize(listWidth, 320);
    auto* staffLayout = new QVBoxLayout(staffGroup);
    staffLayout->addWidget(lvstaff);
}

// The boxes of the clicked order with "修  改" and "删  除".
QLayout* RecordsWindow::buildEditGroup() {
    edtid = FormParts::edit(this, "edtid", 32767);
    edtid->setEnabled(false);
    edtOd_ID = FormParts::edit(this, "edtOd_ID", 10);
    edtname = FormParts::edit(this, "edtname", 15);
    cbb_xingbie = new QComboBox(this);
    cbb_xingbie->setObjectName(QStringLiteral("cbb_xingbie"));
    edtphe = FormParts::edit(this, "edtphe", 20);
    edt_state = FormParts::edit(this, "edt_state", 32767);
    edt_state->setEnabled(false);
    edt_rote = FormParts::edit(this, "edt_rote", 20);
    btn_rot = button(this, "btn_rot", QStringLiteral("..."));
    btn_rot->setFixedWidth(32);
    edt_info = FormParts::edit(this, "edt_info", 400);
    edt_package = FormParts::edit(this, "edt_package", 6);
    edt_extraprice = FormParts::edit(this, "edt_extraprice", 11);
    edt_extraprice->setPlaceholderText(QStringLiteral("元/张"));
    btn_OK = button(this, "btn_OK", QStringLiteral("修  改"));
    btn2 = button(this, "btn2", QStringLiteral("删  除"));

    auto* edit = new QGridLayout;
    const struct {
        const char* label;
        QWidget* box;
        int row, column;
    } fields[] = {{"序号： ", edtid, 0, 0},       {"单号：", edtOd_ID, 0, 2},    {"客户姓名： ", edtname, 0, 4},
                  {"客户性别： ", cbb_xingbie, 0, 6}, {"客户电话：", edtphe, 1, 0}, {"状态：", edt_state, 1, 2},
                  {"套餐张数：", edt_package, 3, 0}, {"超出单价：", edt_extraprice, 3, 2}};
    for (const auto& f : fields) {
        edit->addWidget(new QLabel(QString::fromUtf8(f.label), this), f.row, f.column);
        edit->addWidget(f.box, f.row, f.column + 1);
    }
    edit->addWidget(new QLabel(QStringLiteral("路径："), this), 1, 4);
    auto* rot = new QHBoxLayout;
    rot->addWidget(edt_rote);
    rot->addWidget(btn_rot);
    edit->addLayout(rot, 1, 5, 1, 3);
    edit->addWidget(new QLabel(QStringLiteral("备注说明："), this), 2, 0);
    edit->addWidget(edt_info, 2, 1, 1, 5);
    edit->addWidget(btn_OK, 2, 6);
    edit->addWidget(btn2, 2, 7);
    return edit;
}

void RecordsWindow::connectHandlers() {
    // Clicks on a row come as clicked(); a click on the blank part of the list is caught here.
    new FormParts::BlankClick(lvstaff, [this] { showClickedOrder(); });
    connect(lvstaff, &QAbstractItemView::clicked, this, &RecordsWindow::showClickedOrder);
    // The details follow the selected row however it moves: keys, a click, the program.
    connect(lvstaff->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RecordsWindow::showClickedOrder);
    connect(lvstaff, &QAbstractItemView::doubleClicked, this, &RecordsWindow::openOrder);
    connect(rb1, &QRadioButton::clicked, this, &RecordsWindow::showCompleted);
    connect(rb2, &QRadioButton::clicked, this, &RecordsWindow::showOpen);
    for (QLineEdit* box : {edt_ID, edt_name, edt_phone})
        connect(box, &QLineEdit::textChanged, this, &RecordsWindow::searchRecords);
    connect(btn_OK, &QPushButton::clicked, this, &RecordsWindow::saveOrder);
    connect(btn2, &QPushButton::clicked, this, &RecordsWindow::deleteOrder);
    connect(btn_rot, &QPushButton::clicked, this, &RecordsWindow::chooseFolder);
}

void RecordsWindow::tell(const QString& text) {
    Prompter::current().message(this, text, QString());
}

void RecordsWindow::loadRecords(DbOP* db) {
    recordsDb = db;
    {
        const QSignalBlocker block(rb2);
        rb2->setChecked(true);
    }
    cbb_xingbie->clear();
    cbb_xingbie->addItems({QString(), QStringLiteral("先生"), QStringLiteral("女士")});
    fill(QStringLiteral("seletpic = 0 and issheji = ?"), {designKind}, {"已选", "未选"});
}

void RecordsWindow::fill(const QString& where, const QVariantList& params, Words words) {
    // The first page is read now; the view asks for the next ones as they are scrolled to.
    if (!records_->show(recordsDb, where, params, words))
        showDbFailure(this, records_->lastFailure());
}

void RecordsWindow::showCompleted() {
    fill(QStringLiteral("seletpic = 1 and issheji = ?"), {designKind}, {"已选片", "未选片"});
}

void RecordsWindow::showOpen() {
    fill(QStringLiteral("seletpic = 0 and issheji = ?"), {designKind}, {"已选片", "未选片"});
}

void RecordsWindow::refill() {
    fill(QStringLiteral("seletpic = ? and issheji = ?"), {rb1->isChecked() ? 1 : 0, designKind},
         {"已选片", "未选片"});
}

void RecordsWindow::searchRecords() {
    // An empty box matches every order, absent values included: it adds no condition (a name search
    // reads every order of the kind, so each condition left out counts).
    QString where = QStringLiteral("issheji = ? and seletpic = ?");
    QVariantList params{designKind, rb2->isChecked() ? 0 : 1};
    const struct {
        const char* column;
        QString text;
    } boxes[] = {{"orderid", edt_ID->text()}, {"cusname", edt_name->text()}, {"phonenum", edt_phone->text()}};
    for (const auto& b : boxes) {
        if (b.text.isEmpty())
            continue;
        // lower(): SQLite's like ignores the case of letters, a server's does not.
        where += QStringLiteral(" and lower(%1) like lower(?) escape '\\'").arg(QLatin1String(b.column));
        params << containsPattern(b.text);
    }
    fill(where, params, {"完成", "未完成"});
}

QString RecordsWindow::selectedCusinfoId() const {
    const QModelIndexList rows = lvstaff->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : records_->idAt(rows.first().row());
}

void RecordsWindow::clearEditGroup() {
    for (QLineEdit* e : {edtid, edtOd_ID, edtname, edtphe, edt_rote, edt_state, edt_info, edt_package, edt_extraprice})
        e->clear();
    oldOrderId.clear();
    clickedCusinfoId.clear();
    cbb_xingbie->setCurrentIndex(0);
}

void RecordsWindow::showClickedOrder() {
    const QModelIndexList rows = lvstaff->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        clearEditGroup();
        return;
    }
    const int row = rows.first().row();
    auto text = [&](int column) { return records_->text(row, column); };
    edtid->setText(text(NumberColumn));
    FormParts::showWhole(edtOd_ID, 10, text(OrderColumn));
    FormParts::showWhole(edtname, 15, text(NameColumn));
    FormParts::showWhole(edtphe, 20, text(PhoneColumn));
    FormParts::showWhole(edt_rote, 20, text(FolderColumn));
    edt_state->setText(text(StateColumn));
    FormParts::showWhole(edt_info, 400, text(InfoColumn));
    const int sex = cbb_xingbie->findText(text(SexColumn));
    if (sex >= 0)
        cbb_xingbie->setCurrentIndex(sex);
    oldOrderId = edtOd_ID->text();
    clickedCusinfoId = selectedCusinfoId();
    // A save checks that nobody changed the order since it was shown here.
    clickedVersion_ = -1;
    if (recordsDb) {
        const DbResult<int> version = Orders::versionOf(*recordsDb, clickedCusinfoId);
        if (version)
            clickedVersion_ = *version;
    }
    edt_package->clear();
    edt_extraprice->clear();
    if (recordsDb) {
        const DbResult<std::optional<Package>> package = packageOfOrder(*recordsDb, clickedCusinfoId);
        if (reportFailure(this, package) && *package) {
            edt_package->setText(QString::number((*package)->photos));
            edt_extraprice->setText((*package)->priceText());
        }
    }
}

bool RecordsWindow::orderIdTaken() {
    // The number is saved trimmed, so the trimmed number is the one that must be free.
    const QString number = edtOd_ID->text().trimmed();
    if (number == oldOrderId || !recordsDb)
        return false;
    const DbResult<int> same = Orders::countWithNumberExcept(*recordsDb, number, clickedCusinfoId);
    if (!reportFailure(this, same))
        return true; // nothing is saved on an unanswered check
    const bool taken = *same > 0;
    if (taken)
        tell(QStringLiteral("单号重复,请确认"));
    return taken;
}

void RecordsWindow::saveOrder() {
    if (!recordsDb)
        return;
    const QString number = edtOd_ID->text().trimmed();
    if (clickedCusinfoId.isEmpty() || number.isEmpty()) {
        tell(QStringLiteral("请选择一个单号！"));
        return;
    }
    if (orderIdTaken())
        return;
    // The name becomes the delivery folders' name.
    const QString name = edtname->text().trimmed();
    if (name.isEmpty()) {
        tell(QStringLiteral("请输入客户姓名"));
        return;
    }
    if (!SafeName::isSafe(name)) {
        tell(unsafeNameText());
        return;
    }
    const PackageInput package = Package::parse(edt_package->text(), edt_extraprice->text());
    if (!package.refusal.isEmpty()) {
        tell(package.refusal);
        return;
    }
    const OrderDetails details{.orderid = number,
                               .cusname = name,
                               .phonenum = edtphe->text().trimmed(),
                               .info = edt_info->text(),
                               .changeman = userName,
                               .picrote = edt_rote->text(),
                               .cusxingbie = cbb_xingbie->currentText(),
                               .changetime = DateText::dateTime(Clock::now()),
                               .package = package.package,
                               .rowversion = clickedVersion_};
    const DbResult<int> changed = Orders::updateDetails(*recordsDb, clickedCusinfoId, details);
    if (!reportFailure(this, changed))
        return; // the typed details stay for another try
    if (*changed > 0) {
        if (clickedVersion_ >= 0)
            ++clickedVersion_;
        oldOrderId = number;
        tell(QStringLiteral("修改成功！"));
    }
    refill();
}

void RecordsWindow::deleteOrder() {
    const QString id = selectedCusinfoId();
    if (id.isEmpty() || !recordsDb)
        return;
    // The order is this counter's while the question is up: another counter cannot open it
    // meanwhile and lose its work with it.
    if (!OrderPrompts::claim(host_.order(), *recordsDb, id, this))
        return;
    const bool openHere = host_.order().id() == id;
    if (!Prompter::current().question(this, QStringLiteral("确认删除客户数据？"),
                                      QStringLiteral("客户数据删除后会一同删除选片数据图片，是否确认删除？"))) {
        host_.order().letGo(id);
        return;
    }
    DbOP& db = *recordsDb;
    // Read while the order's row is still there.
    const std::optional<std::vector<WorkFolder>> removable = removableFolders(db, id);
    if (!removable) {
        showDbFailure(this, DbOP::queryFailedText());
        return;
    }
    const std::vector<WorkFolder>& folders = *removable;
    // The worker may be making this order's display copies (an import not opened for selection).
    const bool stopped = host_.order().id() == id;
    if (stopped)
        host_.SettleCompression();

    // Rows and lease go in one transaction, and only while the lease is still this counter's.
    const DbResult<bool> removed = Orders::removeLeased(db, id);
    if (!openHere)
        host_.order().letGo(id);
    if (!reportFailure(this, removed)) {
        if (stopped)
            host_.ResumeCompression();
        return;
    }
    // The deleted order is no longer the one whose display copies are made.
    if (stopped && *removed)
        host_.order().close();
    // The rows are gone for good: only now may their photos go.
    if (*removed) {
        const QStringList left = removeFolders(host_, folders);
        // A folder left behind would block importing the same folder again: say which.
        if (left.isEmpty())
            tell(QStringLiteral("删除成功！"));
        else
            tell(QStringLiteral("客户数据已删除，但以下文件夹未能删除，请手工删除：\n") +
                 left.join(QLatin1Char('\n')));
    }
    clearEditGroup();
    refill();
}

void RecordsWindow::chooseFolder() {
    const QString chosen =
        Prompter::current().chooseFolder(this, QStringLiteral("请选择一个文件夹:"), edt_rote->text());
    FormParts::showWhole(edt_rote, 20,
                         chosen.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(chosen)));
}

void RecordsWindow::openOrder() {
    host_.StopCountdown();
    host_.ClearLeftList();
    const QString id = selectedCusinfoId();
    if (id.isEmpty() || !recordsDb)
        return;
    DbOP& db = *recordsDb;
    const DbRows rows = db.query(
        QStringLiteral("select littlepicrote, copypicrote, filename from customerinfo where cusinfoID = ?"),
        {id});
    if (!rows) {
        showDbFailure(this, db);
        return;
    }
    if (rows.Eof())
        return;
    const QString little = rows.field(QStringLiteral("littlepicrote"));
    const QString copy = rows.field(QStringLiteral("copypicrote"));
    orderFolderName = rows.field(QStringLiteral("filename"));
    if (little.trimmed().isEmpty() || !QFileInfo(little).isDir()) {
        tell(QStringLiteral("图片数据不存在，请删除该记录后重新导入"));
        return;
    }
    const std::optional<SettingsRow> s = SettingsRow::load(db);
    littleRoot = QDir::toNativeSeparators(
        QDir(s ? s->littlepicrote : QString()).filePath(QStringLiteral("littlepic")));

    // One counter per order: another counter's open order is refused, a stale one offered.
    if (!OrderPrompts::claim(host_.order(), db, id, this))
        return;
    // Whatever the worker was doing ends before the order changes under it.
    host_.StopCompression();
    // Done when every photo has its display copy and its culling measures.
    const std::optional<int> waiting = PhotoMeasures::waiting(db, id);
    host_.SetCompressionDone(waiting && *waiting == 0);
    if (!host_.order().open(db, id)) {
        // Nothing of the order before stays on screen under this customer.
        host_.ClearLists();
        tell(db.lastFailureText().isEmpty() ? OpenOrder::openFailedText()
                                            : OpenOrder::openFailedText() + QLatin1Char('\n') + db.lastFailureText());
        return;
    }
    host_.ResumeCompression();

    db.ExecSql(QStringLiteral("update customerinfo set littlepic = 1 where cusinfoID = ?"), {id});
    accept();
    host_.workspace().openOrder();
    host_.ShowWorkspace();
    host_.FillLeftIcons(true);
    host_.FillRightIcons();
    host_.StartCountdown();
}
