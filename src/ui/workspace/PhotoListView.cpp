#include "ui/workspace/PhotoListView.h"

#include "ui/workspace/ListGrid.h"
#include "ui/workspace/PhotoDelegate.h"
#include "orders/PhotoModel.h"
#include "imaging/ThumbTile.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

PhotoListView::PhotoListView(QWidget* parent) : QListView(parent), delegate_(new PhotoDelegate(this)) {
    setItemDelegate(delegate_);
    // Rows that wrap at the width on a fixed grid, painted by the delegate. List mode, not icon mode:
    // nothing is moved within a list, and icon mode's own drag handling is not needed (under Xvfb
    // its drags end as soon as they start; list mode drags reliably).
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // A caption names the photo's record: it is not edited in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    updateGrid();
}

void PhotoListView::setIconMode(bool icons) {
    icons_ = icons;
    setIconSize(icons ? QSize(24, 31) : QSize(ThumbTile::Size, ThumbTile::Size));
    updateGrid();
}

QSize PhotoListView::cellSize() const {
    // The scroll bar's room is always kept, so its coming and going never changes the columns.
    const int width = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    const ListGrid g = ListGrid::forWidth(width, icons_);
    return QSize(g.step, g.rowHeight);
}

void PhotoListView::updateGrid() {
    const QSize cell = cellSize();
    if (gridSize() == cell)
        return;
    delegate_->setCellSize(cell);
    setGridSize(cell);
    verticalScrollBar()->setSingleStep(cell.height() / 4);
}

void PhotoListView::resizeEvent(QResizeEvent* e) {
    updateGrid();
    QListView::resizeEvent(e);
}

int PhotoListView::count() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QString PhotoListView::textAt(int row) const {
    return model() ? model()->index(row, 0, rootIndex()).data(Qt::DisplayRole).toString() : QString();
}

QStringList PhotoListView::captionAt(int row) const {
    if (!model())
        return {};
    return PhotoDelegate::captionOf(model()->index(row, 0, rootIndex()), font(),
                                    PhotoDelegate::captionWidth(gridSize()));
}

qlonglong PhotoListView::idAt(int row) const {
    return model() ? model()->index(row, 0, rootIndex()).data(PhotoModel::IdRole).toLongLong() : 0;
}

QStringList PhotoListView::badgesAt(int row) const {
    return delegate_->badges(model()->index(row, 0, rootIndex()));
}

void PhotoListView::setStaffMarks(bool shown) {
    delegate_->setStaffMarks(shown);
    viewport()->update();
}

QRect PhotoListView::rowRect(int row) const {
    return model() ? visualRect(model()->index(row, 0, rootIndex())) : QRect();
}

QList<int> PhotoListView::selectedRows() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PhotoListView::selectRows(const QList<int>& rows) {
    clearSelection();
    if (!model() || !selectionModel())
        return;
    for (int r : rows)
        selectionModel()->select(model()->index(r, 0, rootIndex()), QItemSelectionModel::Select);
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
    // The workspace files or takes back the photos itself; the drag must not remove them as a move would.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    emit droppedFromPartner();
}

void PhotoListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QListView::mouseDoubleClickEvent(e);
    emit listDoubleClicked();
}
