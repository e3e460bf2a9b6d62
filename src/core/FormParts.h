#pragma once
#include <QEvent>
#include <QModelIndexList>
#include <QMouseEvent>
#include <functional>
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

// A click on the blank part of a list clears its selection and runs onCleared (the list's click
// handler), as a click on a row does through clicked().
class BlankClick : public QObject {
public:
    BlankClick(QTableWidget* list, std::function<void()> onCleared)
        : QObject(list), list_(list), onCleared_(std::move(onCleared)) {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && !list_->indexAt(me->position().toPoint()).isValid()) {
                list_->clearSelection();
                onCleared_();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableWidget* list_;
    std::function<void()> onCleared_;
};

} // namespace FormParts
