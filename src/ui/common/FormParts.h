#pragma once
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QModelIndexList>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <algorithm>
#include <functional>

// Small pieces the windows build their forms from.
namespace FormParts {

// A button that Enter does not press unless it is the window's default.
inline QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A named edit box taking at most maxLength characters.
inline QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 32767) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// The length limit is for typing: a stored or chosen text longer than it is shown whole, since Qt
// would cut it and the next save would store the cut text.
inline void showWhole(QLineEdit* e, int limit, const QString& text) {
    e->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    e->setText(text);
}

// A read-only list in report style: whole rows selected one at a time, grid lines, no row numbers
// of its own.
inline QTableWidget* reportList(QWidget* parent, const char* name, const QStringList& headers) {
    auto* list = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setHorizontalHeaderLabels(headers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(false);
    return list;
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

// A click on the blank part of a list clears its selection and runs onCleared (the list's click
// handler), as a click on a row does through clicked().
class BlankClick : public QObject {
  public:
    BlankClick(QAbstractItemView* list, std::function<void()> onCleared)
        : QObject(list), list_(list), onCleared_(std::move(onCleared)) {
        list->viewport()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event type first: while the list is destroyed its viewport still sends events here,
        // and by then the list is no longer a view that can be asked for its viewport.
        if (event->type() == QEvent::MouseButtonRelease && watched == list_->viewport()) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && !list_->indexAt(me->position().toPoint()).isValid()) {
                list_->clearSelection();
                onCleared_();
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QAbstractItemView* list_;
    std::function<void()> onCleared_;
};

} // namespace FormParts
