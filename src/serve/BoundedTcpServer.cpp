/*
 * Accepts TCP connections for the HTTP server but caps how many stay open and how much unread
 * input each may pile up. incomingConnection wraps each descriptor in a socket and refuses it with
 * 503 once openConnections() reaches the cap. Otherwise it records the socket in sockets_ and
 * watches its incoming bytes before handing it on.
 */
#include "serve/BoundedTcpServer.h"


BoundedTcpServer::BoundedTcpServer(int maxConnections, qint64 maxPending, QObject* parent)
    : QTcpServer(parent), max_(maxConnections), maxPending_(maxPending) {}

void BoundedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // With a cap of 64 and 64 live sockets, the 65th is answered and closed; it is never added to
    // sockets_, so it does not count against the cap.
    if (openConnections() >= max_) {
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        // The socket deletes itself once the peer is gone, since nothing else keeps it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    sockets_ << socket;
    // Connected before the HTTP server's own handler, so this sees the bytes first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() > maxPending_)
            socket->abort();
    });
    // QTcpServer says newConnection itself once this returns.
    addPendingConnection(socket);
}

int BoundedTcpServer::openConnections() {
    // Sockets already deleted (null QPointer) or fully disconnected are pruned here, so the count
    // is only the live ones at the moment of asking.
    sockets_.removeIf([](const QPointer<QTcpSocket>& s) { return !s || s->state() == QAbstractSocket::UnconnectedState; });
    return static_cast<int>(sockets_.size());
}
