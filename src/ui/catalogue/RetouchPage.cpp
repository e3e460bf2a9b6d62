/*
 * Lists, adds, deletes and renames the retouch items stored in table changepicset, one name per
 * row in changeID order. load must run first with a database, because the handlers query through
 * catalogueDb. Clicking a row copies its name into the box and into lastRetouchItem, which addItem
 * uses as a quick duplicate test and renameItem as the row to rename. Every successful write
 * refills the list from the database.
 */
#include "ui/catalogue/RetouchPage.h"

#include "ui/common/FormParts.h"

#include "data/DbOP.h"
#include "data/DbResult.h"
#include "ui/common/Prompter.h"
#include "ui/common/DbFailureBox.h"
#include "platform/SafeName.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
using FormParts::button;
using FormParts::cell;
// Item names become parts of file names.
const QString forbidden = QStringLiteral("*?|/:><");

QString unsafeNameText() {
    return SafeName::refusalText(QStringLiteral("修片项目名称"));
}

} // namespace

RetouchPage::RetouchPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("changePic"));
    lv_xiupianset = FormParts::reportList(this, "lv_xiupianset",
                                          {QStringLiteral("序号"), QStringLiteral("修片项目名称")});
    lv_xiupianset->setColumnWidth(0, 60);
    lv_xiupianset->setColumnWidth(1, 500);
    edt_xiupian = new QLineEdit(this);
    edt_xiupian->setObjectName(QStringLiteral("edt_xiupian"));
    // Same 60-character limit as the product box.
    edt_xiupian->setMaxLength(60);
    btn_selectadd = button(this, "btn_selectadd", QStringLiteral("添加"));
    btn_selectdel = button(this, "btn_selectdel", QStringLiteral("删除"));
    btn_selectchange = button(this, "btn_selectchange", QStringLiteral("修改"));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("修片项目："), this));
    row->addWidget(edt_xiupian, 1);
    row->addWidget(btn_selectadd);
    row->addWidget(btn_selectdel);
    row->addWidget(btn_selectchange);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lv_xiupianset, 1);
    layout->addLayout(row);

    connect(lv_xiupianset, &QAbstractItemView::clicked, this, &RetouchPage::showClickedItem);
    connect(btn_selectadd, &QPushButton::clicked, this, &RetouchPage::addItem);
    connect(btn_selectdel, &QPushButton::clicked, this, &RetouchPage::deleteItem);
    connect(btn_selectchange, &QPushButton::clicked, this, &RetouchPage::renameItem);
    connect(edt_xiupian, &QLineEdit::textChanged, this, &RetouchPage::itemNameChanged);
}

void RetouchPage::tell(const QString& text) {
    Prompter::current().message(this, text, QString());
}

bool RetouchPage::load(DbOP* db) {
    catalogueDb = db;
    // Cleared so a reload does not later restore an old name into the box.
    lastGoodRetouchText.clear();
    return reloadRetouchItems();
}

bool RetouchPage::reloadRetouchItems() {
    // Emptied first, so a failure or a missing database leaves no rows; rows are then inserted one
    // at a time and numbered 1, 2, 3.
    lv_xiupianset->setRowCount(0);
    if (!catalogueDb)
        return true;
    DbRows rows =
        catalogueDb->query(QStringLiteral("select changepicset from changepicset order by changeID"));
    if (!rows)
        return false;
    for (int row = 0; !rows.atEnd(); rows.next(), ++row) {
        lv_xiupianset->insertRow(row);
        lv_xiupianset->setItem(row, 0, cell(QString::number(row + 1)));
        lv_xiupianset->setItem(row, 1, cell(rows.field(QStringLiteral("changepicset"))));
    }
    return true;
}

void RetouchPage::refill() {
    if (!reloadRetouchItems())
        showDbFailure(this, DbOP::queryFailedText());
}

void RetouchPage::showClickedItem() {
    const QModelIndexList rows = lv_xiupianset->selectionModel()->selectedRows();
    // No selection clears both the box and the remembered item.
    const QString name = rows.isEmpty() ? QString() : lv_xiupianset->item(rows.first().row(), 1)->text();
    edt_xiupian->setText(name);
    lastRetouchItem = name;
}

void RetouchPage::addItem() {
    const QString name = edt_xiupian->text();
    if (name.isEmpty()) {
        tell(QStringLiteral("请输入要添加的项目！"));
        return;
    }
    // The name goes in front of photo file names when the item is attached.
    if (!SafeName::isSafe(name)) {
        tell(unsafeNameText());
        return;
    }
    // Quick refusal without a query when the name is the one last clicked or added.
    if (name == lastRetouchItem) {
        tell(QStringLiteral("添加的项目重复，请输入要添加的项目！"));
        return;
    }
    const DbRows rows = catalogueDb->query(
        QStringLiteral("select count(*) as n from changepicset where changepicset = ?"), {name});
    if (!rows) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    // count(*) compares the exact name, and any existing row refuses the add.
    if (rows.intField(QStringLiteral("n")) > 0) {
        tell(QStringLiteral("添加的项目重复，请从新添加"));
        return;
    }
    if (catalogueDb->ExecSql(QStringLiteral("insert into changepicset (changepicset) values (?)"), {name}) != 1) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    // Only a one-row insert is told and remembered, so pressing again is refused by the quick test
    // above.
    if (catalogueDb->rowsAffected() == 1) {
        tell(QStringLiteral("添加成功！"));
        lastRetouchItem = name;
    }
    refill();
}

void RetouchPage::deleteItem() {
    const QString name = edt_xiupian->text();
    if (name.isEmpty()) {
        tell(QStringLiteral("请选择一个要删除的项目！"));
        return;
    }
    const DbRows rows = catalogueDb->query(
        QStringLiteral("select count(*) as n from changepicset where changepicset = ?"), {name});
    if (!rows) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    // Checked first, so a vanished item gets its own message and the box is cleared.
    if (rows.intField(QStringLiteral("n")) == 0) {
        tell(QStringLiteral("删除的项目不存在，请重新选择一个要删除的！"));
        edt_xiupian->clear();
        return;
    }
    // Removes every row with this name.
    if (catalogueDb->ExecSql(QStringLiteral("delete from changepicset where changepicset = ?"), {name}) != 1) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    const bool deleted = catalogueDb->rowsAffected() > 0;
    edt_xiupian->clear();
    if (deleted)
        tell(QStringLiteral("删除成功！"));
    refill();
}

void RetouchPage::renameItem() {
    const QString name = edt_xiupian->text();
    if (name.isEmpty()) {
        tell(QStringLiteral("请选择一个要修改的项目！"));
        return;
    }
    // The rename needs an old name: one clicked in the list or just added.
    if (lastRetouchItem.isEmpty()) {
        tell(QStringLiteral("请先在列表中选择要修改的项目！"));
        return;
    }
    if (!SafeName::isSafe(name)) {
        tell(unsafeNameText());
        return;
    }
    if (catalogueDb->ExecSql(QStringLiteral("update changepicset set changepicset = ? where changepicset = ?"),
                             {name, lastRetouchItem}) != 1) {
        showDbFailure(this, *catalogueDb);
        return;
    }
    // Remembering the new name lets a second rename act on the row just renamed. No row changed
    // means the old name is gone.
    if (catalogueDb->rowsAffected() > 0) {
        lastRetouchItem = name;
        tell(QStringLiteral("修改成功！"));
    } else {
        tell(QStringLiteral("没有找到要修改的项目！"));
    }
    refill();
}

void RetouchPage::itemNameChanged() {
    const QString text = edt_xiupian->text();
    // Any forbidden character anywhere in the text restores the last accepted text; the blocker
    // keeps setText from calling this handler again.
    for (const QChar c : forbidden) {
        if (text.contains(c)) {
            tell(QStringLiteral(" * ? / |< : >是特殊字符，不合法请重新输入！"));
            const QSignalBlocker block(edt_xiupian);
            edt_xiupian->setText(lastGoodRetouchText);
            return;
        }
    }
    lastGoodRetouchText = text;
}
