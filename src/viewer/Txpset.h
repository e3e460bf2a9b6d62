#pragma once
#include <QDialog>

class DbOP;
class QPushButton;
class QTableWidget;
class TForm4;

// The photo's retouch items ("照片项目修改"): lists them, numbered after its products, and removes
// one from the record and from the file name, telling the viewer the new name. Stays open.
class Txpset : public QDialog {
    Q_OBJECT
public:
    explicit Txpset(QWidget* parent = nullptr);

    void SetViewer(TForm4* viewer) { viewer_ = viewer; }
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
    TForm4* viewer_ = nullptr;
};
