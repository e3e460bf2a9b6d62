#pragma once
#include <QDialog>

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
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(SelectionHost& host, QWidget* parent = nullptr);

    // New import: the import root, the sex list and the chooser's start folder.
    void LoadDefaults(DbOP* db);
    // Read-only view of the order with this small-copy folder.
    void ShowOrder(DbOP& db, const QString& orderId);
    void ChooseFolder();
    bool CheckFields();
    // The order row and its photo records, all or nothing.
    bool InsertOrder(const QStringList& files);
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
    void btn_okClick();

signals:
    // The import run ended with n photos (0: nothing came in and the dialog shows again).
    void importFinished(int n);

private:
    // The folders of the order named by folderName, from the settings' roots.
    void deriveFolders();
    void importDone(int n);

    SelectionHost& host_;
    QString orderRowId_; // cusinfoID of the order this import inserted
    QString insertRefusal_; // what the database said when the order could not be stored
    QString orderDisplayFolder_;
};
