/*
 * Dialog for the category list. loadCategories hands over the database and fills the list through
 * Categories, and a click on a row puts its name in the box and remembers it as lastCategory. Add
 * checks the typed name for emptiness, duplicates and safe characters. Rename and delete act on
 * lastCategory, not on the typed text, and delete refuses while products or filed photos still use
 * the category. After most actions the list is read again.
 */
#include "ui/catalogue/CategoriesWindow.h"

#include "orders/Categories.h"
#include "ui/common/FormParts.h"

#include "data/DbOP.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/SafeName.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
using FormParts::button;
using FormParts::cell;
using FormParts::selectedRow;
// Column 1 holds the name; column 0 is only the row number.
constexpr int NameColumn = 1;

QString unsafeNameText() {
    return SafeName::refusalText(QStringLiteral("类别名称"));
}
} // namespace

CategoriesWindow::CategoriesWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("放大设置"));
    setObjectName(QStringLiteral("CategoriesWindow"));

    groupBox = new QGroupBox(QStringLiteral("放大项目"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    lvstaff =
        FormParts::reportList(groupBox, "lvstaff", {QStringLiteral("序号"), QStringLiteral("放大项目")});
    lvstaff->setColumnWidth(0, 60);
    lvstaff->setColumnWidth(NameColumn, 300);
    lvstaff->setMinimumSize(390, 260);
    auto* groupLayout = new QVBoxLayout(groupBox);
    groupLayout->addWidget(lvstaff);

    edt_leibie = new QLineEdit(this);
    edt_leibie->setObjectName(QStringLiteral("edt_leibie"));
    edt_leibie->setMaxLength(100);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("放大项目："), this));
    nameRow->addWidget(edt_leibie, 1);

    btn1 = button(this, "btn1", QStringLiteral("添  加"));
    btn_OK = button(this, "btn_OK", QStringLiteral("修  改"));
    btn2 = button(this, "btn2", QStringLiteral("删  除"));
    btn_ext = button(this, "btn_ext", QStringLiteral("退  出"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn2);
    buttons->addWidget(btn_ext);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox, 1);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);

    // Clicks on a row come as clicked(); a click on the blank part of the list is caught here.
    new FormParts::BlankClick(lvstaff, [this] { showClickedCategory(); });
    connect(lvstaff, &QAbstractItemView::clicked, this, &CategoriesWindow::showClickedCategory);
    connect(btn1, &QPushButton::clicked, this, &CategoriesWindow::addCategory);
    connect(btn_OK, &QPushButton::clicked, this, &CategoriesWindow::renameCategory);
    connect(btn2, &QPushButton::clicked, this, &CategoriesWindow::deleteCategory);
    // Exit closes the dialog as rejected.
    connect(btn_ext, &QPushButton::clicked, this, &QDialog::reject);
}

void CategoriesWindow::tell(const QString& text) {
    Prompter::current().message(this, text, QString());
}

void CategoriesWindow::loadCategories(DbOP* db) {
    categoryDb = db;
    // Cleared so no category from an earlier database stays the target of rename or delete.
    lastCategory.clear();
    fillList();
}

void CategoriesWindow::fillList() {
    lvstaff->clearContents();
    lvstaff->setRowCount(0);
    if (!categoryDb)
        return;
    const DbResult<QStringList> names = Categories::names(*categoryDb);
    // A failure is shown by reportFailure and leaves the list empty.
    if (!reportFailure(this, names))
        return;
    lvstaff->setRowCount(static_cast<int>(names->size()));
    for (int row = 0; row < names->size(); ++row) {
        lvstaff->setItem(row, 0, cell(QString::number(row + 1)));
        lvstaff->setItem(row, NameColumn, cell(names->at(row)));
    }
}

void CategoriesWindow::showClickedCategory() {
    const int row = selectedRow(lvstaff);
    // With no selection, both the box and lastCategory are cleared.
    const QTableWidgetItem* item = row < 0 ? nullptr : lvstaff->item(row, NameColumn);
    lastCategory = item ? item->text() : QString();
    edt_leibie->setText(lastCategory);
}

// Three outcomes, so callers can tell a failed check (already shown) from a free name; Yes also
// shows the duplicate message, and with no database the result is No.
CategoriesWindow::Taken CategoriesWindow::categoryNameTaken() {
    if (!categoryDb)
        return Taken::No;
    const DbResult<bool> taken = Categories::exists(*categoryDb, edt_leibie->text());
    if (!reportFailure(this, taken))
        return Taken::Failed;
    if (!*taken)
        return Taken::No;
    tell(QStringLiteral("产品类别重复，请从新添加"));
    return Taken::Yes;
}

void CategoriesWindow::addCategory() {
    if (!categoryDb)
        return;
    const QString name = edt_leibie->text();
    if (name.isEmpty()) {
        tell(QStringLiteral("请输入要添加的产品类别"));
        return;
    }
    // Duplicates are checked before the safe-name test, so a taken name gets the duplicate
    // message.
    if (categoryNameTaken() != Taken::No)
        return;
    // The name becomes a folder name when orders are delivered.
    if (!SafeName::isSafe(name)) {
        tell(unsafeNameText());
        return;
    }
    const DbResult<int> added = Categories::add(*categoryDb, name);
    if (!reportFailure(this, added))
        return; // the typed name stays for another try
    // When zero rows are added there is no success message, but the box is still cleared.
    if (*added > 0)
        tell(QStringLiteral("添加成功！"));
    edt_leibie->clear();
    fillList();
}

void CategoriesWindow::renameCategory() {
    if (!categoryDb)
        return;
    const QString name = edt_leibie->text();
    // The typed name is checked against every category, the clicked one included, so renaming a
    // category to its own name counts as taken.
    const Taken taken = categoryNameTaken();
    if (taken == Taken::Failed)
        return;
    // Each refusal, like a taken name, still ends with the list read again.
    if (taken == Taken::No) {
        if (name.isEmpty()) {
            tell(QStringLiteral("请选择需要修改的产品"));
        } else if (lastCategory.isEmpty()) {
            tell(QStringLiteral("请先在列表中选择要修改的类别"));
        } else if (!SafeName::isSafe(name)) {
            tell(unsafeNameText());
        } else {
            const DbResult<int> n = Categories::rename(*categoryDb, lastCategory, name);
            if (!reportFailure(this, n))
                return;
            if (*n > 0) {
                tell(QStringLiteral("修改成功！"));
                // The new name becomes the target of the next rename or delete.
                lastCategory = name;
            } else {
                tell(QStringLiteral("没有找到要修改的类别"));
            }
        }
    }
    fillList();
}

void CategoriesWindow::deleteCategory() {
    if (!categoryDb)
        return;
    // An empty box and a missing click both refresh the list after the message.
    if (edt_leibie->text().isEmpty()) {
        tell(QStringLiteral("请选择需要删除的产品"));
        fillList();
        return;
    }
    // The category acted on is the one clicked, whatever was typed since.
    if (lastCategory.isEmpty()) {
        tell(QStringLiteral("请先在列表中选择要删除的类别"));
        fillList();
        return;
    }
    DbOP& db = *categoryDb;
    // Products are checked first, then filed photos; a count above zero in either stops the
    // delete.
    const DbResult<int> products = Categories::productCount(db, lastCategory);
    if (!reportFailure(this, products))
        return;
    if (*products > 0) {
        tell(QStringLiteral("有对应的产品，不能直接删除类别，会造成数据丢失，请先删除产品"));
        return;
    }
    // Photos filed under the category would drop out of every list.
    const DbResult<int> photos = Categories::filedPhotoCount(db, lastCategory);
    if (!reportFailure(this, photos))
        return;
    if (*photos > 0) {
        tell(QStringLiteral("有照片归在这个类别下，不能删除类别，请先把照片移出该类别"));
        return;
    }
    const DbResult<int> n = Categories::remove(db, lastCategory);
    if (!reportFailure(this, n))
        return;
    if (*n > 0)
        tell(QStringLiteral("删除成功！"));
    else
        tell(QStringLiteral("没有找到要删除的类别"));
    fillList();
}
