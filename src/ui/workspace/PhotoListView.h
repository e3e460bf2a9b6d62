#pragma once
#include <QListView>

class PhotoDelegate;

// One of the two photo lists of the workspace: a view of the photo model through its filter. Items
// flow in rows of fixed grid cells spread over the list's width (ListGrid), with a vertical scroll
// bar when needed. Dragging selected photos onto the other list reports a drop; a drop anywhere else
// changes nothing.
class PhotoListView : public QListView {
    Q_OBJECT
public:
    explicit PhotoListView(QWidget* parent = nullptr);
    void setPartner(PhotoListView* other) { partner_ = other; }

    // Icons or thumbnails: the cell size follows.
    void setIconMode(bool icons);
    QSize cellSize() const;

    int count() const;
    QString textAt(int row) const;
    // The caption lines painted under the photo (textAt(row) is its whole name, also its tooltip).
    QStringList captionAt(int row) const;
    qlonglong idAt(int row) const;
    // The culling marks painted on the photo's tile ("模糊", "相似 3", ...); "模糊", "过曝" and
    // "欠曝" only while staff marks are shown (never in customer mode).
    QStringList badgesAt(int row) const;
    void setStaffMarks(bool shown);
    QRect rowRect(int row) const;
    // Selected rows, top to bottom.
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);

signals:
    // Photos selected in the partner list were dropped here.
    void droppedFromPartner();
    // A double-click anywhere in the list, on an item or not.
    void listDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void updateGrid();

    PhotoListView* partner_ = nullptr;
    PhotoDelegate* delegate_;
    bool icons_ = true;
};
