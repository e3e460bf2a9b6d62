#pragma once
#include <QListWidget>

// One of the two photo lists of the workspace. Items sit at grid positions the workspace computes;
// dragging selected photos onto the other list reports a drop, a drop anywhere else changes nothing.
class PhotoListView : public QListWidget {
    Q_OBJECT
public:
    enum Role { RecordIdRole = Qt::UserRole, ImageIndexRole = Qt::UserRole + 1 };

    explicit PhotoListView(QWidget* parent = nullptr);
    void setPartner(PhotoListView* other) { partner_ = other; }
    void setItemPosition(QListWidgetItem* item, const QPoint& at);

signals:
    // Photos selected in the partner list were dropped here.
    void droppedFromPartner();
    // A double-click anywhere in the list, on an item or not.
    void listDoubleClicked();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    PhotoListView* partner_ = nullptr;
};
