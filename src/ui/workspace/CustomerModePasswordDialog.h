#pragma once
#include "orders/CustomerMode.h"

#include <QDialog>
#include <QString>

class DbOP;
class QLineEdit;
class QPushButton;

// Asks for the signed-in account's password to leave customer mode; accepted once it was right.
class CustomerModePasswordDialog : public QDialog {
    Q_OBJECT
public:
    CustomerModePasswordDialog(CustomerMode& mode, DbOP& db, const QString& user, QWidget* parent = nullptr);

    QLineEdit* edtPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void checkPassword();

private:
    CustomerMode& mode_;
    DbOP& db_;
    QString user_;
};
