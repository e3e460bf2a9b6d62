#pragma once
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// The listening socket of a sharing: at most maxConnections open at once (the rest get 503 and are
// closed), and a connection that sends more than maxPending bytes the server has not read yet (a
// request far larger than any this page makes) is cut. Pages and push sockets count alike.
// Threads: the thread that made it.
class BoundedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    BoundedTcpServer(int maxConnections, qint64 maxPending, QObject* parent = nullptr);
    int openConnections();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int max_;
    qint64 maxPending_;
    // Every socket handed out. A push socket's handshake cuts all of its connections (the WebSocket
    // server takes it over), so the live ones are counted, not signalled.
    QList<QPointer<QTcpSocket>> sockets_;
};
