#pragma once
#include <QDialog>

class DbOP;
class QLineEdit;
class QPushButton;

// Shown at start when no account exists yet: creates the first account as a manager. Accepted also
// when another counter made the first account meanwhile (the sign-in window comes next either way).
class FirstAccountDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirstAccountDialog(DbOP* db, QWidget* parent = nullptr);

    QLineEdit* edt_name;
    QLineEdit* edt_password1;
    QLineEdit* edt_password2;
    QPushButton* btn_create;
    QPushButton* btn_cancel;

    static QString otherCounterFirstText() {
        return QStringLiteral("已有其他电脑创建了管理员账号，请用该账号登录。");
    }

public slots:
    void createAccount();

private:
    DbOP* db_;
};
