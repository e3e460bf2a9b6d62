#pragma once
#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class BoundedTcpServer;
class DbOP;
class OpenOrder;
class PackageLine;
class PhotoModel;
class QWebSocket;

// The open order served to tablets and phones on the studio network: the page, the order's state as
// JSON, its small and display copies by photo id, picking and filing, and a WebSocket that pushes
// every change. It writes through the same order code as the counter, on a connection of its own
// guarded by the order's lease, and tells the counter's photo model, so the counter's lists follow
// at once; it follows that model in turn, so a change at the counter or on another device reaches
// every page. Nothing from a URL becomes a path: photos are known by their record id in the model.
// Every request must carry the sharing's token; the token dies with stop().
// Threads: window thread only (the photo model's).
class TabletServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr int maxConnections = 64;
    static constexpr qint64 maxRequestBytes = 64 * 1024;

    TabletServer(OpenOrder& order, PhotoModel& photos, PackageLine& package, QObject* parent = nullptr);
    ~TabletServer() override;

    // Serves on address:port (0: any free port) with a fresh token. False when the port cannot be
    // had; failureText() says why.
    bool start(const QHostAddress& address, quint16 port);
    // Every page is told, every socket closed, the token forgotten.
    void stop();
    bool running() const { return !token_.isEmpty(); }
    QString token() const { return token_; }
    quint16 port() const { return port_; }
    QString failureText() const { return failure_; }
    // The page's address as a device types it: http://host:port/o/<token>/
    QString pageAddress(const QString& host) const;
    // Devices with the page open (their push sockets).
    int devices() const { return static_cast<int>(sockets_.size()); }

    // The counter's countdown, pushed when it changes.
    void setCountdown(bool running, int minutes, int seconds);

    // The order's state as api/state gives it.
    QJsonObject state();

    static QString stoppedText() { return QStringLiteral("平板选片已结束，请到柜台继续选片。"); }

signals:
    void devicesChanged(int count);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void acceptSockets();
    void socketGone(QWebSocket* socket);
    void push(const QJsonObject& message);
    void followModel();
    QJsonObject photoJson(int row);
    void answerPicture(QHttpServerResponder& responder, qlonglong id, bool display);
    void answerChange(QHttpServerResponder& responder, const QString& action, qlonglong id,
                      const QString& categoryId);
    bool categoryExists(const QString& categoryId, bool* failed);
    DbOP* db();

    OpenOrder& order_;
    PhotoModel& photos_;
    PackageLine& package_;
    std::unique_ptr<DbOP> db_;
    BoundedTcpServer* tcp_ = nullptr;
    QString token_;
    quint16 port_ = 0;
    QString failure_;
    QList<QWebSocket*> sockets_;
    QHash<qlonglong, int> versions_;
    // Grows when the photo's files take another name: its pictures' addresses carry it, so a page
    // keeps its cached pictures through picks and filing.
    QHash<qlonglong, int> pictures_;
    QHash<qlonglong, QString> names_;
    QJsonObject countdown_;
};
