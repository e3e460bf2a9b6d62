#pragma once
#include <QModelIndexList>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>

// Small pieces the windows build their forms from.
namespace FormParts {

// A button that Enter does not press unless it is the window's default.
inline QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A list cell that can be selected but not edited.
inline QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The selected row of a list, -1 when none.
inline int selectedRow(const QTableWidget* list) {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace FormParts
