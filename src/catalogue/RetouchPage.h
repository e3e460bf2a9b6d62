#pragma once
#include <QWidget>

class DbOP;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The page "修片项目设置" of the products window: the retouch items with add, delete and change.
class RetouchPage : public QWidget {
    Q_OBJECT
public:
    explicit RetouchPage(QWidget* parent = nullptr);

    void load(DbOP* db);
    void reloadRetouchItems();

    DbOP* catalogueDb = nullptr; // borrowed
    QString lastRetouchItem;
    QString lastGoodRetouchText;

    QTableWidget* lv_xiupianset;
    QLineEdit* edt_xiupian;
    QPushButton* btn_selectadd;
    QPushButton* btn_selectdel;
    QPushButton* btn_selectchange;

public slots:
    void lv_xiupiansetClick();
    void btn_selectaddClick();
    void btn_selectdelClick();
    void btn_selectchangeClick();
    void edt_xiupianChange();

private:
    void tell(const QString& text);
};
