/*
 * A non-modal window that shares the open order with tablets through a TabletServer it creates and
 * deletes itself. It shows a QR code and the page address, the order, a device count and a status
 * line. The toggle starts or stops sharing. The settings group saves the address and port and,
 * while sharing, restarts with them. sharedOrder_ remembers which order the server follows, so a
 * change of order or a lost lease stops sharing. showState redraws everything from sharing() after
 * each change.
 */
#include "ui/tablet/TabletShareWindow.h"

#include "orders/OpenOrder.h"
#include "serve/NetworkAddress.h"
#include "serve/QrCode.h"
#include "serve/TabletServer.h"
#include "serve/TabletSettings.h"
#include "ui/common/Prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

TabletShareWindow::TabletShareWindow(OpenOrder& order, PhotoModel& photos, PackageLine& package, QWidget* parent)
    : QDialog(parent), order_(order), photos_(photos), package_(package) {
    setObjectName(QStringLiteral("TabletShareWindow"));
    setWindowTitle(QStringLiteral("平板选片"));
    setModal(false);

    qr_ = new QLabel(this);
    qr_->setObjectName(QStringLiteral("qr"));
    // The fixed width is what showState divides to size the QR modules.
    qr_->setFixedSize(300, 300);
    qr_->setAlignment(Qt::AlignCenter);
    qr_->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #c8d2de; }"));

    auto* hint = new QLabel(QStringLiteral("请用平板或手机扫描二维码，\n或在浏览器中输入下面的地址："), this);
    addressLabel_ = new QLabel(this);
    addressLabel_->setObjectName(QStringLiteral("address"));
    addressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressLabel_->setWordWrap(true);
    QFont big = addressLabel_->font();
    big.setPixelSize(18);
    big.setBold(true);
    addressLabel_->setFont(big);
    orderLabel_ = new QLabel(this);
    orderLabel_->setObjectName(QStringLiteral("order"));
    devices_ = new QLabel(this);
    devices_->setObjectName(QStringLiteral("devices"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("toggle"));
    toggle_->setMinimumHeight(34);
    toggle_->setAutoDefault(false);
    connect(toggle_, &QPushButton::clicked, this, [this] {
        if (sharing())
            stopSharing();
        else
            startSharing();
    });

    auto* settings = new QGroupBox(QStringLiteral("设置"), this);
    addresses_ = new QComboBox(settings);
    addresses_->setObjectName(QStringLiteral("addresses"));
    port_ = new QSpinBox(settings);
    port_->setObjectName(QStringLiteral("port"));
    // Ports below 1024 cannot be chosen. The upper bound keeps the cast to quint16 in startSharing
    // exact.
    port_->setRange(1024, 65535);
    apply_ = new QPushButton(QStringLiteral("保存并重新开始"), settings);
    apply_->setObjectName(QStringLiteral("apply"));
    apply_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, &TabletShareWindow::saveSettings);
    auto* form = new QFormLayout(settings);
    form->addRow(QStringLiteral("网络地址："), addresses_);
    form->addRow(QStringLiteral("端口："), port_);
    form->addRow(QString(), apply_);

    auto* right = new QVBoxLayout;
    right->addWidget(hint);
    right->addWidget(addressLabel_);
    right->addSpacing(8);
    right->addWidget(orderLabel_);
    right->addWidget(devices_);
    right->addWidget(status_);
    right->addStretch();
    right->addWidget(toggle_);
    right->addWidget(settings);
    auto* row = new QHBoxLayout(this);
    row->addWidget(qr_, 0, Qt::AlignTop);
    row->addLayout(right, 1);
    setMinimumWidth(720);

    const TabletSettings s = TabletSettings::load();
    const QStringList candidates = NetworkAddress::candidates();
    addresses_->addItems(candidates);
    // The saved address is matched against the addresses found now through NetworkAddress::choose,
    // and the result is selected in the list.
    addresses_->setCurrentText(NetworkAddress::choose(candidates, s.address));
    port_->setValue(s.port);

    connect(&order_, &OpenOrder::changed, this, &TabletShareWindow::orderChanged);
    connect(&order_, &OpenOrder::leaseLost, this, [this] { stopSharing(); });
    showState();
}

TabletShareWindow::~TabletShareWindow() {
    // At once, not later: the order and the photo model it follows may go right after this window.
    if (server_) {
        server_->stop();
        delete server_;
        server_ = nullptr;
    }
}

// A server that exists but no longer runs counts as not sharing.
bool TabletShareWindow::sharing() const {
    return server_ && server_->running();
}

// It returns true without restarting when already sharing. A server left over but not running is
// deleted before a new one is made. Deleting a null server_ does nothing.
bool TabletShareWindow::startSharing() {
    if (sharing())
        return true;
    if (!order_.isOpen()) {
        Prompter::current().message(this, noOrderText(), QString());
        return false;
    }
    delete server_;
    server_ = new TabletServer(order_, photos_, package_, this);
    connect(server_, &TabletServer::devicesChanged, this, &TabletShareWindow::showState);
    const QString host = addresses_->currentText();
    if (!server_->start(QHostAddress(host), static_cast<quint16>(port_->value()))) {
        // The reason is read before the server is deleted. showState runs first because its off
        // branch leaves status_ alone, so the reason set afterwards stays visible.
        const QString why = server_->failureText();
        delete server_;
        server_ = nullptr;
        showState();
        status_->setText(why);
        Prompter::current().message(this, why, QStringLiteral("警告！"));
        return false;
    }
    // The order's id at start is kept, so orderChanged can tell when the counter moves to another
    // order.
    sharedOrder_ = order_.id();
    address_ = server_->pageAddress(host);
    showState();
    return true;
}

void TabletShareWindow::stopSharing() {
    // With no server there is nothing to stop, and the status line is not changed.
    if (!server_)
        return;
    server_->stop();
    // Deleted once the pages' last words are written.
    server_->deleteLater();
    server_ = nullptr;
    sharedOrder_.clear();
    address_.clear();
    showState();
    // Set after showState, because the off branch of showState does not clear the status.
    status_->setText(stoppedStatusText());
}

// Ignored when no server exists. Nothing here keeps the countdown for a later start.
void TabletShareWindow::setCountdown(bool running, int minutes, int seconds) {
    if (server_)
        server_->setCountdown(running, minutes, seconds);
}

void TabletShareWindow::orderChanged() {
    // 结束, another order, or the order taken from this counter: the pages must not follow.
    if (sharing() && order_.id() != sharedOrder_)
        stopSharing();
}

// The server reads the address and port from the boxes, not from the saved settings. A failed save
// therefore changes nothing, and while sharing the restart uses exactly what was saved.
void TabletShareWindow::saveSettings() {
    TabletSettings s;
    s.address = addresses_->currentText();
    s.port = port_->value();
    if (!s.save()) {
        Prompter::current().message(this, QStringLiteral("平板选片设置保存失败！"), QStringLiteral("警告！"));
        return;
    }
    if (sharing()) {
        // A new address: the devices scan the new code.
        stopSharing();
        startSharing();
    } else {
        status_->setText(QStringLiteral("设置已保存，开始平板选片时使用。"));
    }
}

void TabletShareWindow::showState() {
    const bool on = sharing();
    toggle_->setText(on ? QStringLiteral("停止平板选片") : QStringLiteral("开始平板选片"));
    if (on) {
        // Whole pixels per module: a camera reads sharp modules best.
        const int side = QrCode::image(address_, 1).width();
        const int module = side > 0 ? std::max(1, (qr_->width() - 8) / side) : 1;
        qr_->setPixmap(QPixmap::fromImage(QrCode::image(address_, module)));
        addressLabel_->setText(address_);
        orderLabel_->setText(QStringLiteral("订单：%1  %2").arg(order_.number(), order_.customer()));
        devices_->setText(devicesText(server_->devices()));
        status_->clear();
    } else {
        qr_->clear();
        qr_->setText(QStringLiteral("平板选片未开启"));
        addressLabel_->setText(QStringLiteral("—"));
        orderLabel_->clear();
        // When off, the device count shows zero and the status line keeps any stop or failure
        // message.
        devices_->setText(devicesText(0));
    }
}
