#pragma once
#include <QDialog>

class DbOP;
class QLabel;
class QLineEdit;
class QPushButton;

// Sign-in window. Three failed attempts with both boxes filled end the sign-in. The database server
// can be chosen here, before anyone signs in.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInDialog(QWidget* parent = nullptr);

    DbOP* loginDb = nullptr; // borrowed
    int attempts = 0;
    bool signedIn = false;

    // Shows the window modally; true once an account matched.
    bool RunModal();
    QString typedName() const;

    // Room kept clear between the banner's text and its edges.
    static constexpr int BannerMargin = 24;

    QLabel* banner;
    QLineEdit* edt_name;
    QLineEdit* edt_password;
    QPushButton* btn_login;
    QPushButton* btn_server;

    // The server window saved a new data source: start-up connects again instead of ending.
    bool dataSourceChanged = false;

public slots:
    void signIn();
    void chooseServer();
};
