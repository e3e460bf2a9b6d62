#pragma once
#include <QDialog>
#include <QString>

class DbOP;
class QEvent;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Categories window ("放大设置"): adds, renames and deletes the product categories (table cplb).
class CategoriesWindow : public QDialog {
    Q_OBJECT
public:
    explicit CategoriesWindow(QWidget* parent = nullptr);

    // Keeps db (borrowed) and lists its categories.
    void loadCategories(DbOP* db);
    // The typed name is already a category: says so and returns true.
    enum class Taken { No, Yes, Failed };
    // Yes and Failed have been shown to the user.
    Taken categoryNameTaken();

    DbOP* categoryDb = nullptr; // borrowed
    QString lastCategory;       // name of the category last clicked in the list

    QGroupBox* groupBox;
    QTableWidget* lvstaff;
    QLineEdit* edt_leibie;
    QPushButton* btn1;
    QPushButton* btn_OK;
    QPushButton* btn2;
    QPushButton* btn_ext;

public slots:
    void showClickedCategory();
    void addCategory();
    void renameCategory();
    void deleteCategory();


private:
    void fillList();
    void tell(const QString& text);
};
