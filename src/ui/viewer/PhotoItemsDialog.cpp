/*
 * Lists one photo's retouch items from the database and removes the selected one. The caller sets
 * editOrderId and editPhotoId, then calls FillItems with the database. removeSelectedItem reuses
 * the kept editDb, rewrites the record and renames the photo through PhotoRename::apply, then
 * refills the list and tells the viewer, if one was set, which photo changed.
 */
#include "ui/viewer/PhotoItemsDialog.h"

#include "data/DbResult.h"
#include "ui/common/FormParts.h"

#include "ui/viewer/ViewerWindow.h"
#include "orders/ViewerPhotos.h"
#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "ui/common/DbFailureBox.h"
#include "ui/common/Prompter.h"
#include "platform/RemoveToken.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
using FormParts::cell;
} // namespace

PhotoItemsDialog::PhotoItemsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("照片项目修改"));
    setObjectName(QStringLiteral("PhotoItemsDialog"));
    lv_picchange =
        FormParts::reportList(this, "lv_picchange", {QStringLiteral("序号"), QStringLiteral("照片项目名称")});
    lv_picchange->setColumnWidth(0, 40);
    lv_picchange->setColumnWidth(1, 250);
    btn_delete = new QPushButton(QStringLiteral("删除产品"), this);
    btn_delete->setObjectName(QStringLiteral("btn_delete"));
    btn_delete->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lv_picchange);
    layout->addWidget(btn_delete, 0, Qt::AlignRight);
    resize(303, 329);
    connect(btn_delete, &QPushButton::clicked, this, &PhotoItemsDialog::removeSelectedItem);
}

// Rebuilds the table from nothing. A null database leaves it empty, and editDb is replaced even
// then, which also disables removal.
void PhotoItemsDialog::FillItems(DbOP* db) {
    editDb = db;
    lv_picchange->setRowCount(0);
    // The photo is found by its record, in its own order.
    if (!editDb)
        return;
    const DbRows photo =
        editDb->query(QStringLiteral("select setpicname, setxiupian from picsave where cusinfoID = ? and "
                                     "ID = ?"),
                      {editOrderId, editPhotoId});
    if (!photo) {
        showDbFailure(this, *editDb);
        return;
    }
    // When no record matches, the list stays empty and no message is shown.
    if (photo.Eof())
        return;
    // Items are numbered after the photo's products: with 2 product tokens in setpicname and 3
    // items, the rows read 3, 4 and 5.
    const int products = static_cast<int>(TokensOf(photo.field(QStringLiteral("setpicname"))).size());
    const QStringList items = TokensOf(photo.field(QStringLiteral("setxiupian")));
    for (int k = 0; k < items.size(); ++k) {
        QString name;
        const DbRows item =
            editDb->query(QStringLiteral("select changepicset from changepicset where changeID = ?"), {items[k]});
        if (!item) {
            showDbFailure(this, *editDb); // once for the list, not once per item
            // Rows already added are dropped, so a failed load never leaves a partial list.
            lv_picchange->setRowCount(0);
            return;
        }
        name = item.field(QStringLiteral("changepicset"));
        lv_picchange->insertRow(k);
        lv_picchange->setItem(k, 0, cell(QString::number(k + products + 1)));
        QTableWidgetItem* it = cell(name);
        // The item's id is kept in the name cell because removal needs both: the id for the record
        // and the name for the file name.
        it->setData(Qt::UserRole, items[k]);
        lv_picchange->setItem(k, 1, it);
    }
}

void PhotoItemsDialog::removeSelectedItem() {
    const QModelIndexList rows = lv_picchange->selectionModel()->selectedRows();
    if (lv_picchange->rowCount() == 0 || rows.isEmpty() || !editDb)
        return;
    // Only the first selected row is removed.
    const QTableWidgetItem* it = lv_picchange->item(rows.first().row(), 1);
    const QString itemName = it->text();
    const QString itemId = it->data(Qt::UserRole).toString();
    const DbRows found = editDb->query(
        QStringLiteral("select littlename, setxiupian from picsave where cusinfoID = ? and ID = ?"),
        {editOrderId, editPhotoId});
    if (!found) {
        showDbFailure(this, *editDb);
        return;
    }
    if (found.Eof())
        return;
    const qlonglong record = editPhotoId;
    const QString oldName = found.field(QStringLiteral("littlename"));
    // For an item with id 7 named X, RemoveToken is handed "[7]" for setxiupian and, on the next
    // line, "(X)" for littlename.
    const QString retouches = RemoveToken(found.field(QStringLiteral("setxiupian")),
                                          QLatin1Char('[') + itemId + QLatin1Char(']'));
    const QString renamed = RemoveToken(oldName, QLatin1Char('(') + itemName + QLatin1Char(')'));
    const ViewerPhotos::Order order = ViewerPhotos::orderById(*editDb, editOrderId);
    // The update is handed to PhotoRename::apply as a callback. It reports success only when
    // ExecSql returns 1 and exactly one row changed. It writes the same new name into mbname,
    // littlename and relittlename.
    const QString error = PhotoRename::apply(*editDb, record, order.folders(), oldName, renamed, [&] {
        return editDb->ExecSql(
                   QStringLiteral("update picsave set mbname = ?, littlename = ?, relittlename = ?, "
                                  "setxiupian = ? where ID = ?"),
                   {renamed, renamed, renamed, retouches, record}) == 1 &&
               editDb->rowsAffected() == 1;
    });
    // When an error comes back, the table, newName and the viewer are left as they were.
    if (!error.isEmpty()) {
        Prompter::current().message(this, error, QStringLiteral("警告！"));
        return;
    }
    newName = renamed;
    // Refilled from the database, so numbering and stored ids match the updated record.
    FillItems(editDb);
    if (viewer_)
        viewer_->photoChanged(editPhotoId);
}
