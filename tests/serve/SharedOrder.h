#pragma once
#include "workspace/OrderFixture.h"

#include "serve/TabletServer.h"
#include "support/Eventually.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

// The open order of a workspace shared on the loopback, and a client's view of the server: plain
// requests and a page's push socket.

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray fallback;
    QByteArray location;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline Answer request(const QByteArray& verb, const QUrl& url, const QByteArray& body = {}) {
    QNetworkAccessManager net;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = net.sendCustomRequest(req, verb, body);
    waitUntil([&] { return reply->isFinished(); }, 10000);
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.fallback = reply->rawHeader("X-Fallback");
    a.location = reply->rawHeader("Location");
    delete reply;
    return a;
}

// What a page's push socket heard.
struct Listener {
    QWebSocket socket;
    QList<QJsonObject> heard;
    bool closed = false;
    explicit Listener(const QUrl& url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { heard << QJsonDocument::fromJson(m.toUtf8()).object(); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(url);
    }
    bool connected() { return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
    QList<QJsonObject> of(const QString& type) const {
        QList<QJsonObject> r;
        for (const QJsonObject& m : heard)
            if (m.value(QStringLiteral("type")).toString() == type)
                r << m;
        return r;
    }
};

// The open order of the fixture, shared on the loopback.
struct SharedOrder : OrderFixture {
    std::unique_ptr<TabletServer> server;
    explicit SharedOrder(int n) : OrderFixture(n) {
        server = std::make_unique<TabletServer>(w->order(), *w->photos, w->package());
        EXPECT_TRUE(server->start(QHostAddress::LocalHost, 0)) << server->failureText();
    }
    QUrl url(const QString& rest, const QString& token = QString()) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/o/%2/%3")
                        .arg(server->port())
                        .arg(token.isEmpty() ? server->token() : token, rest));
    }
    QUrl push() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/o/%2/push").arg(server->port()).arg(server->token())); }
    QJsonObject photoIn(const QJsonObject& state, qlonglong photo) {
        for (const QJsonValue& p : state.value(QStringLiteral("photos")).toArray())
            if (p.toObject().value(QStringLiteral("id")).toInteger() == photo)
                return p.toObject();
        return {};
    }
    QString rows() {
        QStringList r;
        DbRows rs = env.db().query(
            QStringLiteral("select ID, littlename, isselect, picleibie from picsave order by ID"));
        for (; !rs.atEnd(); rs.next())
            r << rs.field(QStringLiteral("ID")) + rs.field(QStringLiteral("littlename")) +
                     rs.field(QStringLiteral("isselect")) + rs.field(QStringLiteral("picleibie"));
        return r.join(QLatin1Char('|'));
    }
};

inline QString categoryId(DbOP& db, const QString& name) {
    return db.query(QStringLiteral("select lbID from cplb where lbname = ?"), {name}).field(QStringLiteral("lbID"));
}

