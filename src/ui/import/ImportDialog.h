#pragma once
#include "orders/ImportDb.h"
#include "orders/Orders.h"

#include <QDialog>
#include <QStringList>

class DbOP;
class SelectionHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The import dialog ("导入照片"): takes a new order's details, stores the order and its photo records
// and hands the source folder to the main window's import run. Filled from the open order it is
// also the read-only view of that order's data.
// Threads: the dialog belongs to the window thread. Listing the source folder and storing the
// order, and removing an order that brought no photo, run off it (ImportDb); the window stays
// painted with its progress bar and takes no clicks meanwhile.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(SelectionHost& host, QWidget* parent = nullptr);

    // New import: the import root, the sex list and the chooser's start folder.
    void LoadDefaults(DbOP* db);
    // Read-only view of the order with this small-copy folder.
    void ShowOrder(DbOP& db, const QString& orderId);
    // "...": the source folder from the folder chooser.
    void chooseSourceFolder();
    // The order number is free and every field can be stored; false after saying what is wrong.
    bool CheckFields();
    static void WriteLog(const QString& message);
    static QString orderNotSavedText() { return QStringLiteral("订单无法保存，照片未导入！"); }
    // The order's folder name from its source folder's name: without the first ":" and the first two "'".
    static QString FolderNameOf(const QString& displayName);

    DbOP* importDb = nullptr; // borrowed; absent in the data view
    QString sourceFolder;
    QString folderName;
    QString littleRoot;
    QString orderLittleFolder;
    QString orderCopyFolder;
    QString importFolder;
    QString chooserStart;

    QLineEdit* edt_num;
    QLineEdit* edt_name;
    QLineEdit* edt_phone;
    QComboBox* cbb_xingbie;
    QLineEdit* edt_rot;
    QPushButton* btn_rot;
    QLineEdit* edt_info;
    QLineEdit* edt_package; // photos in the customer's package; empty: no package
    QLineEdit* edt_extraprice; // price of each photo beyond it
    QLabel* rzstspn6;
    QCheckBox* issheji;
    QCheckBox* ittlepicture;
    QPushButton* btn_ok;
    QPushButton* btn_ext;

public slots:
    // "确认": checks the fields and the folder, then stores the order and hands it to the import run.
    void confirmImport();

signals:
    // The import ended with n photos (0: nothing came in, or the order could not be stored, and the
    // dialog shows again).
    void importFinished(int n);

private:
    // What the store step gives back.
    struct Stored {
        QStringList files; // the photos of the source folder, listed once
        DbResult<qlonglong> id = DbResult<qlonglong>::failure(QString());
        Orders::InsertRefusal refusal = Orders::InsertRefusal::Failed;
        static Stored failure(const QString& message, const QString& detail) {
            Stored s;
            s.id = DbResult<qlonglong>::failure(message, detail);
            return s;
        }
    };
    // The fields and buttons, and where they sit.
    void makeFields();
    void layOut();
    // The folders of the order named by folderName, from the settings' roots.
    void deriveFolders();
    // The order as the fields give it.
    NewOrder newOrder() const;
    // The steps of an import, in order. Off the window thread: lists the source folder and stores
    // the order with a record per photo, all or nothing.
    void storeOrder();
    static Stored listAndStore(DbOP& db, const NewOrder& order, const QString& folder);
    // Back on the window thread: hands the stored order to the import run, or says why there is none.
    void orderStored(const Stored& stored);
    // The import run ended with n photos: the dialog closes, or shows again once the order that
    // brought none is removed.
    void wrapUpImport(int n);
    void removeOrderWithoutPhotos();

    SelectionHost& host_;
    ImportDb db_{this};
    QString orderRowId_; // cusinfoID of the order this import inserted
    QString orderDisplayFolder_;
};
