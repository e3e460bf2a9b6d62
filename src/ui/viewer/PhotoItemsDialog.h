#pragma once
#include <QDialog>

class DbOP;
class QPushButton;
class QTableWidget;
class ViewerWindow;

// The photo's retouch items ("照片项目修改"): lists them, numbered after its products, and removes
// one from the record and from the file name, telling the viewer the new name. Stays open.
class PhotoItemsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoItemsDialog(QWidget* parent = nullptr);

    void SetViewer(ViewerWindow* viewer) { viewer_ = viewer; }
    void FillItems(DbOP* db);

    DbOP* editDb = nullptr; // borrowed
    int editIndex = 0;
    QString newName;
    QString oldName;
    QString editOrderId;

    QTableWidget* lv_picchange;
    QPushButton* btn_delete;

public slots:
    void btn_deleteClick();

private:
    ViewerWindow* viewer_ = nullptr;
};
