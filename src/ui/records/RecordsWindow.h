#pragma once
#include "orders/RecordsModel.h"

#include <QDialog>
#include <QString>
#include <QVariantList>

class DbOP;
class SelectionHost;
class QComboBox;
class QEvent;
class QGroupBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// Customer records window ("已导照片数据管理"): lists the imported orders of one kind (photo sets or
// design sets), filters and searches them, corrects an order's details, deletes an order with its
// working folders and photo records, and reopens an order for selection in the main window.
// Every change, delete and reopening is keyed by the order's cusinfoID, kept in its list row.
// The list reads its orders a page at a time as it is scrolled (RecordsModel).
class RecordsWindow : public QDialog {
    Q_OBJECT
public:
    explicit RecordsWindow(SelectionHost& host, QWidget* parent = nullptr);

    // Keeps db (borrowed) and lists the open (not completed) orders of the kind.
    void loadRecords(DbOP* db);
    // The typed order number is used by another order of either kind: says so and returns true.
    bool orderIdTaken();
    // cusinfoID of the selected list row; empty without a selection.
    QString selectedCusinfoId() const;

    DbOP* recordsDb = nullptr; // borrowed from the main window
    int designKind = 0;        // 0 photo sets, 1 design sets
    QString userName;          // written to changeman
    QString oldOrderId;        // order number of the row last clicked
    QString clickedCusinfoId;  // cusinfoID of the row last clicked: the key of "修  改"
    int clickedVersion_ = -1;  // its version as read then
    QString littleRoot;        // settings littlepicrote + "littlepic", set when an order is opened
    QString orderFolderName;   // folder name of the order being opened

    QRadioButton* rb1;
    QRadioButton* rb2;
    QLineEdit* edt_ID;
    QLineEdit* edt_name;
    QLineEdit* edt_phone;
    QGroupBox* staffGroup;
    QTableView* lvstaff;
    QLineEdit* edtid;
    QLineEdit* edtOd_ID;
    QLineEdit* edtname;
    QComboBox* cbb_xingbie;
    QLineEdit* edtphe;
    QLineEdit* edt_state;
    QLineEdit* edt_rote;
    QPushButton* btn_rot;
    QLineEdit* edt_info;
    QLineEdit* edt_package;    // photos in the package; empty: none
    QLineEdit* edt_extraprice; // price of each photo beyond it
    QPushButton* btn_OK;
    QPushButton* btn2;

    // List columns.
    using Column = RecordsModel::Column;
    using enum RecordsModel::Column;

    // The orders of the list (the rows read so far).
    RecordsModel* records() const { return records_; }

public slots:
    void showCompleted();
    void showOpen();
    // The orders matching the search boxes; every box's change runs it.
    void searchRecords();
    // The clicked order's details in the edit boxes.
    void showClickedOrder();
    void saveOrder();
    void deleteOrder();
    void chooseFolder();
    // Opens the double-clicked order for selection in the main window.
    void openOrder();

private:
    // The constructor's steps.
    QLayout* buildSearchBar();
    void buildList();
    QLayout* buildEditGroup();
    void connectHandlers();

    using Words = RecordsModel::Words;
    void fill(const QString& where, const QVariantList& params, Words words);
    // The refill after saving and deleting: the radio filter's orders.
    void refill();
    void clearEditGroup();
    void tell(const QString& text);

    SelectionHost& host_;
    RecordsModel* records_;
};
