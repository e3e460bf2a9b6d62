#pragma once
#include "data/ServerSettings.h"

#include <QDialog>
#include <functional>
#include <memory>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "数据库服务器": the embedded database file or a studio's server for the data source "chengfeng".
// Opened from the sign-in window and when start-up cannot reach the server. Accepted after a save.
class ServerSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServerSettingsDialog(QWidget* parent = nullptr);

    ServerSettings::Fields fields() const;

    // Start-up's connection (ServerSettings::connectAtStart). A server that cannot be reached is
    // shown with the offer of this window instead of ending the program (`openWindow` shows it and
    // returns true after a save): `again` after a save, neither when the user gave up.
    struct StartConnection {
        std::unique_ptr<DbOP> db;
        bool again = false;
    };
    static StartConnection connectAtStart(Prompter& p, const std::function<bool()>& openWindow);

    QRadioButton* rb_file;
    QRadioButton* rb_server;
    QLineEdit* edt_host;
    QLineEdit* edt_port;
    QLineEdit* edt_database;
    QLineEdit* edt_user;
    QLineEdit* edt_password;
    QLabel* lbl_status;
    QPushButton* btn_test;
    QPushButton* btn_save;
    QPushButton* btn_cancel;

public slots:
    void testConnection();
    void saveSettings();
    void reject() override;

private:
    // The constructor's steps.
    void makeWidgets(const ServerSettings::Fields& f);
    void layOut();
    void showEngine();
    // The connection is tried on a thread of its own while this window keeps painting.
    QString connectKeepingPainted(const DataSourceEntry& e);

    bool busy_ = false;
};
