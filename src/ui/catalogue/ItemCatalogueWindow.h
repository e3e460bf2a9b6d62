#pragma once
#include "orders/ItemAssignment.h"

#include <QDialog>
#include <functional>
#include <QString>
#include <QVariantList>

class DbOP;
class RetouchPage;
class QComboBox;
class QEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

// Products and retouch items window ("选片修片设置"). The products page edits table cpmc; its
// categories come from cplb and are edited in CategoriesWindow.
class ItemCatalogueWindow : public QDialog {
    Q_OBJECT
public:
    explicit ItemCatalogueWindow(QWidget* parent = nullptr);

    // Keeps db (borrowed), lists every product and fills both category drop-downs.
    void loadCatalogue(DbOP* db);
    // The typed product is the one remembered, or its name is already used, under the same
    // category: says so and returns true.
    bool productNameTaken();

    DbOP* catalogueDb = nullptr; // borrowed

    // Opened from the viewer: double-clicks attach the item to the shown photo.
    bool fromViewer = false;
    ItemAssignment::ShownPhoto shownPhoto;
    // Tells the viewer which photo's record changed (renamed, and a product picks and files it), and
    // after how many milliseconds dragging comes back.
    std::function<void(qlonglong photoId, int dragDelayMs)> onAssigned;
    QString lastProductName;     // product last clicked, added or renamed
    QString lastProductCategory; // its category
    int lastProductCategoryId_ = -1; // and that category's id as read then
    QString lastGoodProductText; // the product box's last text without forbidden characters

    QTabWidget* pageControl;
    QWidget* selectPic;
    QTableWidget* lv_xuanpian;
    QLineEdit* edt_cpname;
    QComboBox* cbb_leibie;
    QLineEdit* edt_search;
    QComboBox* cbb_search;
    QPushButton* btn4;
    QPushButton* btn3;
    QPushButton* btn_delete;
    QPushButton* btn_change;
    RetouchPage* changePic;

public slots:
    // The clicked product in the boxes.
    void showClickedProduct();
    void addProduct();
    void deleteProduct();
    void changeProduct();
    // The categories window (CategoriesWindow).
    void editCategories();
    void searchChanged();
    void searchCategoryChanged();
    // Refuses a character that cannot stand in a file name.
    void productNameChanged();
    // Opened from the viewer: attach the double-clicked product or retouch item to the photo shown.
    void attachProduct();
    void attachRetouchItem();

private:
    // The constructor's steps.
    void buildProductsPage();
    void connectHandlers();

    void fillProducts();
    // False when the list could not be read; the caller shows it once.
    bool showProducts(const QString& where, const QVariantList& params);
    bool fillCategoryBoxes();
    // Reads the categories again as the box opens, keeping the chosen one.
    void refreshCategoryBox(QComboBox& box);
    // lbID of the named category, -1 when there is none.
    // -1 when there is no such category, ReadFailed when it could not be looked up.
    static constexpr int ReadFailed = -2;
    int categoryId(const QString& name);
    void tell(const QString& text);
};
