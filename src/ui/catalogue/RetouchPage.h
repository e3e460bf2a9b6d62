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

    // False when the list could not be read; the caller shows it.
    bool load(DbOP* db);
    bool reloadRetouchItems();

    DbOP* catalogueDb = nullptr; // borrowed
    QString lastRetouchItem;
    QString lastGoodRetouchText;

    QTableWidget* lv_xiupianset;
    QLineEdit* edt_xiupian;
    QPushButton* btn_selectadd;
    QPushButton* btn_selectdel;
    QPushButton* btn_selectchange;

public slots:
    void showClickedItem();
    void addItem();
    void deleteItem();
    void renameItem();
    void itemNameChanged();

private:
    // Reloads the list, showing a failure.
    void refill();
    void tell(const QString& text);
};
