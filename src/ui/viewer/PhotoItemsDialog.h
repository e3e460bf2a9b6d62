#pragma once
#include <QDialog>

class DbOP;
class QPushButton;
class QTableWidget;
class ViewerWindow;

// The photo's retouch items ("照片项目修改"): lists them, numbered after its products, and removes
// one from the record and from the file name, telling the viewer which photo changed. Stays open.
class PhotoItemsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoItemsDialog(QWidget* parent = nullptr);

    // Hand-over: editOrderId, editPhotoId, SetViewer, FillItems.
    void SetViewer(ViewerWindow* viewer) { viewer_ = viewer; }
    void FillItems(DbOP* db);

    DbOP* editDb = nullptr; // borrowed
    QString editOrderId;
    qlonglong editPhotoId = 0; // the photo's record (picsave ID)
    QString newName;           // the photo's name after the last removal

    QTableWidget* lv_picchange;
    QPushButton* btn_delete;

public slots:
    // "删除产品": the selected retouch item leaves the record and the photo's name.
    void removeSelectedItem();

private:
    ViewerWindow* viewer_ = nullptr;
};
