#pragma once
#include <QDialog>

class DbOP;
class QLineEdit;
class QPushButton;

// Shown at start when no account exists yet: creates the first account as a manager.
class TFirstAccount : public QDialog {
    Q_OBJECT
public:
    explicit TFirstAccount(DbOP* db, QWidget* parent = nullptr);

    QLineEdit* edt_name;
    QLineEdit* edt_password1;
    QLineEdit* edt_password2;
    QPushButton* btn_create;
    QPushButton* btn_cancel;

public slots:
    void btn_createClick();

private:
    DbOP* db_;
};
