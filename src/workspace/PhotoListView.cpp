#include "PhotoListView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>

PhotoListView::PhotoListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    // Free movement lets the workspace place every item on its grid slot.
    setMovement(QListView::Free);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // A caption names the photo's record: it is not edited in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(true);
}

void PhotoListView::setItemPosition(QListWidgetItem* item, const QPoint& at) {
    setPositionForIndex(at, indexFromItem(item));
}

void PhotoListView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == partner_ && partner_) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void PhotoListView::dragMoveEvent(QDragMoveEvent* e) {
    if (e->source() == partner_ && partner_) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void PhotoListView::dropEvent(QDropEvent* e) {
    if (e->source() != partner_ || !partner_) {
        e->ignore();
        return;
    }
    // The workspace moves the items itself; the drag must not remove them as a move would.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    emit droppedFromPartner();
}

void PhotoListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QListWidget::mouseDoubleClickEvent(e);
    emit listDoubleClicked();
}
