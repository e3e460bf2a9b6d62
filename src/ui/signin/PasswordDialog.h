/*
 * Declares the password change dialog. Its opener sets passwordDb, directly or through
 * SetDatabase, and userName before changePassword can succeed.
 */
#pragma once
#include <QDialog>

class DbOP;
class QLineEdit;
class QPushButton;

// Changes the signed-in user's password.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    void SetDatabase(DbOP* db) { passwordDb = db; }

    DbOP* passwordDb = nullptr; // borrowed
    QString userName;

    QLineEdit* edt_ForPsw;
    QLineEdit* edt_ChgPsw1;
    QLineEdit* edt_ChgPsw2;
    QPushButton* suiButton1;
    QPushButton* suiButton2;

public slots:
    void changePassword();
};
