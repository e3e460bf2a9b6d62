#pragma once
#include <QDialog>
#include <QString>

class OpenOrder;
class PackageLine;
class PhotoModel;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TabletServer;

// 平板选片: serves the open order to tablets and phones on the studio network and shows how to reach
// it (a QR code and the address), how many devices have it open, and the sharing's settings. Sharing
// stops with its button, when the order is closed or another is opened, and with the program;
// closing this window leaves it running (the command shows it again).
// Threads: window thread only.
class TabletShareWindow : public QDialog {
    Q_OBJECT
public:
    TabletShareWindow(OpenOrder& order, PhotoModel& photos, PackageLine& package, QWidget* parent = nullptr);
    ~TabletShareWindow() override;

    // Starts sharing the open order (a fresh address) unless it is shared already; false after
    // saying why when it cannot.
    bool startSharing();
    void stopSharing();
    bool sharing() const;
    // The address the QR code holds; empty when not sharing.
    QString address() const { return address_; }
    TabletServer* server() const { return server_; }
    void setCountdown(bool running, int minutes, int seconds);

    static QString noOrderText() { return QStringLiteral("请先打开一个订单，再开始平板选片。"); }
    static QString devicesText(int n) { return QStringLiteral("已连接设备：%1 台").arg(n); }
    static QString stoppedStatusText() { return QStringLiteral("平板选片已停止。"); }

private:
    void orderChanged();
    void showState();
    void saveSettings();

    OpenOrder& order_;
    PhotoModel& photos_;
    PackageLine& package_;
    TabletServer* server_ = nullptr;
    QString sharedOrder_;
    QString address_;
    QLabel* qr_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QLabel* orderLabel_ = nullptr;
    QLabel* devices_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QComboBox* addresses_ = nullptr;
    QSpinBox* port_ = nullptr;
    QPushButton* apply_ = nullptr;
};
