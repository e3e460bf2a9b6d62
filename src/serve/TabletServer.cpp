/*
 * Serves one open order to devices on the local network over HTTP and WebSocket. start() opens a
 * BoundedTcpServer, binds this HTTP server to it once and mints a token. handleRequest checks the
 * token in every URL, then routes to the page's files, the state JSON, the pictures or a pick or
 * filing change. Changes are written through a lazily opened database connection and then applied
 * to the photo model. followModel listens to that model, and push() sends each change as JSON to
 * every accepted push socket; versions_ and pictures_ tell pages when to fetch again. stop()
 * notifies pages, closes sockets and forgets the token, so later requests are refused.
 */
#include "serve/TabletServer.h"

#include "data/DbOP.h"
#include "data/DbRows.h"
#include "orders/OpenOrder.h"
#include "orders/PackageLine.h"
#include "orders/PhotoCaption.h"
#include "orders/PhotoModel.h"
#include "orders/PhotoRecords.h"
#include "orders/ViewerPhotos.h"
#include "platform/Log.h"
#include "platform/RemoveToken.h"
#include "serve/BoundedTcpServer.h"
#include "serve/ShareToken.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>

namespace {

using Status = QHttpServerResponder::StatusCode;

// No request of the page carries a body; a URL longer than this is no address of ours.
constexpr qsizetype maxBody = 1024;
// Both limits are checked in handleRequest before the path is looked at: the URL in its encoded
// bytes, the body in bytes.
constexpr qsizetype maxUrl = 2048;

// Writes the whole response by hand: status, type, the exact body length, a cache policy and at
// most one extra header. The default policy is no-store, so token-bearing pages and JSON stay out
// of caches. The extra header serves the redirect's Location and the picture fallback marker.
void send(QHttpServerResponder& r, Status status, const QByteArray& mime, const QByteArray& body,
          const QByteArray& cache = QByteArrayLiteral("no-store"), const QByteArray& extraName = {},
          const QByteArray& extraValue = {}) {
    r.writeStatusLine(status);
    r.writeHeader("Content-Type", mime);
    r.writeHeader("Content-Length", QByteArray::number(body.size()));
    r.writeHeader("Cache-Control", cache);
    r.writeHeader("X-Content-Type-Options", "nosniff");
    // The token is in the address: no page may learn it from a referrer.
    r.writeHeader("Referrer-Policy", "no-referrer");
    if (!extraName.isEmpty())
        r.writeHeader(extraName, extraValue);
    r.writeBody(body);
}

void sendText(QHttpServerResponder& r, Status status, const QString& text) {
    send(r, status, "text/plain; charset=utf-8", text.toUtf8());
}

void sendJson(QHttpServerResponder& r, Status status, const QJsonObject& o) {
    send(r, status, "application/json; charset=utf-8", QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Reads from the program's compiled-in resources under :/tablet/. A missing file yields empty
// bytes, which the caller still sends as a 200 with the file's type.
QByteArray resource(const QString& name) {
    QFile f(QStringLiteral(":/tablet/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A caption as long as a tile of the page holds: about twelve Chinese or twenty-four Latin characters.
bool fitsTile(const QString& text) {
    int units = 0;
    for (const QChar c : text)
        units += c.unicode() < 0x0300 ? 1 : 2;
    // Each UTF-16 unit below U+0300 counts 1 and any other counts 2: a twelve-character Latin name
    // counts 12 and fits, while thirteen Chinese characters count 26 and do not.
    return units <= 24;
}

bool isDigits(const QString& s) {
    // At most 18 ASCII digits, so toLongLong cannot overflow: eighteen nines is below the
    // qlonglong maximum. The code-point test also refuses non-ASCII digits that QChar::isDigit
    // accepts.
    return !s.isEmpty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

} // namespace

// Every connection to the model and to the package line is made here, once. start() and stop()
// only change the token and the sockets, so pushes find no sockets while nothing is shared.
TabletServer::TabletServer(OpenOrder& order, PhotoModel& photos, PackageLine& package, QObject* parent)
    : QAbstractHttpServer(parent), order_(order), photos_(photos), package_(package) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TabletServer::acceptSockets);
    followModel();
    connect(&package_, &PackageLine::textChanged, this, [this](const QString& text) {
        push({{QStringLiteral("type"), QStringLiteral("package")}, {QStringLiteral("text"), text}});
    });
    // Starts stopped at 0:00, so a first setCountdown with those same values pushes nothing.
    countdown_ = {{QStringLiteral("running"), false}, {QStringLiteral("minutes"), 0}, {QStringLiteral("seconds"), 0}};
}

// Stopping first lets the pages hear the stopped message while their sockets still exist. The
// lease is released only if a connection was ever opened.
TabletServer::~TabletServer() {
    stop();
    if (db_)
        order_.unguard(*db_);
}

// Opened on first need, not at construction. If opening fails, db_ stays empty and each later call
// tries again.
DbOP* TabletServer::db() {
    if (!db_) {
        try {
            db_ = std::make_unique<DbOP>();
        } catch (const DbOpenError&) {
            return nullptr;
        }
        // A device writes to the order only while this counter holds its lease.
        order_.guard(*db_);
    }
    return db_.get();
}

bool TabletServer::start(const QHostAddress& address, quint16 port) {
    // Ends any current sharing first, so its token and sockets cannot outlive the new one.
    stop();
    failure_.clear();
    const bool fresh = !tcp_;
    // The listener is kept between sharings; it is created and bound only on the first start, and
    // later starts only listen again.
    if (fresh)
        tcp_ = new BoundedTcpServer(maxConnections, maxRequestBytes, this);
    // On failure the token stays empty (stop() cleared it), so running() is false and every
    // request gets 403 until a start succeeds.
    if (!tcp_->listen(address, port)) {
        failure_ = tcp_->serverError() == QAbstractSocket::AddressInUseError
                       ? QStringLiteral("端口 %1 已被其他程序占用，请在平板选片设置中换一个端口。").arg(port)
                       : QStringLiteral("无法在 %1:%2 上开始平板选片：%3")
                             .arg(address.toString())
                             .arg(port)
                             .arg(tcp_->errorString());
        return false;
    }
    if (fresh)
        bind(tcp_);
    // With port 0 the system picks a free port; serverPort() reports the one actually bound, which
    // pageAddress uses.
    port_ = tcp_->serverPort();
    // The token is new on each start, so an address from an earlier sharing no longer works. The
    // per-photo counters restart from zero because no page of the old sharing can reach this one.
    token_ = ShareToken::make();
    versions_.clear();
    pictures_.clear();
    names_.clear();
    Log::info(QStringLiteral("tablet"), QStringLiteral("sharing order %1 on %2:%3").arg(order_.id(), address.toString()).arg(port_));
    return true;
}

void TabletServer::stop() {
    // A no-op when not sharing, so calling it twice, or from the destructor after an explicit
    // stop, does nothing more.
    if (token_.isEmpty())
        return;
    // Sent before the sockets are dropped, so every open page gets the stopped text.
    push({{QStringLiteral("type"), QStringLiteral("stopped")}, {QStringLiteral("text"), stoppedText()}});
    token_.clear();
    // The list is copied and cleared first, so devices() is already 0 while the sockets close.
    const QList<QWebSocket*> sockets = sockets_;
    sockets_.clear();
    // disconnect(this) drops this server's handlers on each socket, so its closing never reaches
    // socketGone.
    for (QWebSocket* s : sockets) {
        s->disconnect(this);
        // Written now: the program may be closing, with no event loop left to write it later.
        s->flush();
        s->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("stopped"));
        s->deleteLater();
    }
    // Only stops listening; tcp_ itself is kept for the next start.
    if (tcp_)
        tcp_->close();
    emit devicesChanged(0);
    Log::info(QStringLiteral("tablet"), QStringLiteral("sharing stopped"));
}

QString TabletServer::pageAddress(const QString& host) const {
    return QStringLiteral("http://%1:%2/o/%3/").arg(host).arg(port_).arg(token_);
}

void TabletServer::setCountdown(bool running, int minutes, int seconds) {
    const QJsonObject c{{QStringLiteral("running"), running},
                        {QStringLiteral("minutes"), minutes},
                        {QStringLiteral("seconds"), seconds}};
    // Only a real change is pushed; the message is the three fields plus "type": "countdown".
    if (c == countdown_)
        return;
    countdown_ = c;
    QJsonObject m = c;
    m.insert(QStringLiteral("type"), QStringLiteral("countdown"));
    push(m);
}

void TabletServer::followModel() {
    connect(&photos_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
                // Thumbnails arriving and new display orders change nothing a page shows.
                static const QList<int> shown{Qt::DisplayRole, PhotoModel::PickedRole, PhotoModel::CategoriesRole,
                                              PhotoModel::SharedHeadRole, PhotoModel::SharedTailRole};
                // An empty roles list means every role may have changed, so it is handled like a
                // change to a shown role.
                if (!roles.isEmpty() &&
                    std::none_of(roles.begin(), roles.end(), [](int r) { return shown.contains(r); }))
                    return;
                // Rows 0 to 20 (21 rows) make pages reload their whole list; rows 0 to 19 (20
                // rows) are pushed one photo at a time.
                if (bottom.row() - top.row() >= 20) {
                    push({{QStringLiteral("type"), QStringLiteral("reload")}});
                    return;
                }
                for (int row = top.row(); row <= bottom.row(); ++row) {
                    // Put out of the customer's pool: the page lists the photos again without it (one
                    // brought back is new to the page, which then asks for the list itself).
                    if (photos_.hiddenAt(row)) {
                        push({{QStringLiteral("type"), QStringLiteral("reload")}});
                        return;
                    }
                    // Every shown change bumps the photo's version. The picture counter grows only
                    // when the name differs from the one last sent in photoJson, so a photo never
                    // sent has no entry and is not bumped.
                    const qlonglong id = photos_.at(row).id;
                    versions_[id] = versions_.value(id) + 1;
                    const auto seen = names_.constFind(id);
                    if (seen != names_.constEnd() && *seen != photos_.at(row).name)
                        pictures_[id] = pictures_.value(id) + 1;
                    // photoJson also records the current name, so the next rename is measured
                    // against what pages now hold.
                    push({{QStringLiteral("type"), QStringLiteral("photo")}, {QStringLiteral("photo"), photoJson(row)}});
                }
            });
    // Reset, reorder, insert and remove all change which rows exist or where they are, so each of
    // them makes every page reload the list.
    connect(&photos_, &QAbstractItemModel::modelReset, this,
            [this] { push({{QStringLiteral("type"), QStringLiteral("reload")}}); });
    connect(&photos_, &QAbstractItemModel::layoutChanged, this,
            [this] { push({{QStringLiteral("type"), QStringLiteral("reload")}}); });
    connect(&photos_, &QAbstractItemModel::rowsInserted, this,
            [this] { push({{QStringLiteral("type"), QStringLiteral("reload")}}); });
    connect(&photos_, &QAbstractItemModel::rowsRemoved, this,
            [this] { push({{QStringLiteral("type"), QStringLiteral("reload")}}); });
}

// Records the name that pages will now hold; followModel compares later names with it to decide
// whether picture addresses must change. Versions and picture counters default to 0 for photos
// never changed.
QJsonObject TabletServer::photoJson(int row) {
    const PhotoItem& p = photos_.at(row);
    names_.insert(p.id, p.name);
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("caption"), PhotoCaption::caption(p.name, photos_.shared(), fitsTile)},
            {QStringLiteral("picked"), p.picked},
            {QStringLiteral("categories"), QJsonArray::fromStringList(TokensOf(p.categories))},
            {QStringLiteral("version"), versions_.value(p.id)},
            {QStringLiteral("picture"), pictures_.value(p.id)}};
}

QJsonObject TabletServer::state() {
    QJsonArray categories;
    // Without a database the state is still answered, with an empty category list.
    if (DbOP* d = db()) {
        DbRows rows = d->query(QStringLiteral("select lbID, lbname from cplb order by lbID"));
        for (; rows && !rows.atEnd(); rows.next())
            categories.append(QJsonObject{{QStringLiteral("id"), rows.field(QStringLiteral("lbID"))},
                                          {QStringLiteral("name"), rows.field(QStringLiteral("lbname"))}});
    }
    // The blurred photos put out of the customer's pool are not the customer's to see here either.
    std::vector<int> rows;
    for (int i = 0; i < photos_.rowCount(); ++i)
        if (!photos_.hiddenAt(i))
            rows.push_back(i);
    // Ordered by import order; stable_sort keeps model order among photos whose import order is
    // equal.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](int a, int b) { return photos_.at(a).importOrder < photos_.at(b).importOrder; });
    QJsonArray photos;
    // Building the list also refreshes names_ for every photo a page now shows.
    for (int row : rows)
        photos.append(photoJson(row));
    return {{QStringLiteral("order"),
             QJsonObject{{QStringLiteral("number"), order_.number()}, {QStringLiteral("customer"), order_.customer()}}},
            {QStringLiteral("categories"), categories},
            {QStringLiteral("photos"), photos},
            {QStringLiteral("package"), package_.text()},
            {QStringLiteral("countdown"), countdown_}};
}

void TabletServer::push(const QJsonObject& message) {
    if (sockets_.isEmpty())
        return;
    // Serialized once and the same text sent to each socket.
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    for (QWebSocket* s : std::as_const(sockets_))
        s->sendTextMessage(text);
}

void TabletServer::acceptSockets() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = nextPendingWebSocketConnection();
        if (!owned)
            continue;
        QWebSocket* s = owned.release();
        s->setParent(this);
        const QString path = s->requestUrl().path();
        const QString prefix = QStringLiteral("/o/");
        // For /o/abc/push this takes the text between "/o/" and the five characters of "/push",
        // giving abc. Any other path gives an empty string, which never equals a non-empty token.
        const QString given = path.startsWith(prefix) && path.endsWith(QStringLiteral("/push"))
                                  ? path.mid(prefix.size(), path.size() - prefix.size() - 5)
                                  : QString();
        // A refused socket is closed with a policy-violation code and deleted later, never added
        // to sockets_.
        if (!running() || !ShareToken::same(given, token_)) {
            s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("forbidden"));
            s->deleteLater();
            continue;
        }
        // Pages only listen: whatever a device sends is not read.
        s->setMaxAllowedIncomingMessageSize(1024);
        // Incoming messages and frames are capped at 1024 bytes each.
        s->setMaxAllowedIncomingFrameSize(1024);
        sockets_ << s;
        // Each accepted socket stays until it disconnects or stop() closes it; devicesChanged
        // reports the new count.
        connect(s, &QWebSocket::disconnected, this, [this, s] { socketGone(s); });
        emit devicesChanged(devices());
    }
}

void TabletServer::socketGone(QWebSocket* socket) {
    // The count is signalled only when the socket was still listed.
    if (sockets_.removeAll(socket) > 0)
        emit devicesChanged(devices());
    socket->deleteLater();
}

// Any request not answered by handleRequest gets a plain 404.
void TabletServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder r = makeResponder(request, socket);
    sendText(r, Status::NotFound, QStringLiteral("未找到"));
}

// Every branch below answers the request itself and returns true.
bool TabletServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // The push socket's handshake: the WebSocket server answers it (acceptSockets checks the token).
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    QHttpServerResponder r = makeResponder(request, socket);
    // Measured on the encoded URL, so escapes count at their full length.
    if (request.url().toEncoded().size() > maxUrl) {
        sendText(r, Status::UriTooLong, QStringLiteral("地址太长"));
        return true;
    }
    if (request.body().size() > maxBody) {
        sendText(r, Status::PayloadTooLarge, QStringLiteral("请求太大"));
        return true;
    }
    // Split as sent: an escaped slash stays inside its part (and is no id).
    const QStringList parts = request.url().path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    if (parts.size() < 3 || !parts.at(0).isEmpty() || parts.at(1) != QLatin1String("o")) {
        sendText(r, Status::NotFound, QStringLiteral("未找到"));
        return true;
    }
    // The token is checked only once the path has the /o/ shape, and while not sharing every token
    // is refused.
    if (!running() || !ShareToken::same(parts.at(2), token_)) {
        sendText(r, Status::Forbidden, QStringLiteral("平板选片地址无效或已结束。"));
        return true;
    }
    const QStringList rest = parts.mid(3);
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    auto wrongMethod = [&] { sendText(r, Status::MethodNotAllowed, QStringLiteral("不支持的请求")); };

    // "/o/abc" without the trailing slash is redirected to "/o/abc/", the form pageAddress gives.
    if (rest.isEmpty()) {
        if (!get)
            return wrongMethod(), true;
        send(r, Status::Found, "text/plain; charset=utf-8", QByteArray(), "no-store", "Location",
             QByteArray("/o/") + token_.toLatin1() + '/');
        return true;
    }
    const QString head = rest.at(0);
    // "/o/abc/" leaves one empty part, which maps to the page's HTML; the two other names map to
    // its stylesheet and script.
    if (rest.size() == 1 && (head.isEmpty() || head == QLatin1String("tablet.css") || head == QLatin1String("tablet.js"))) {
        if (!get)
            return wrongMethod(), true;
        static const QHash<QString, QPair<QString, QByteArray>> files{
            {QString(), {QStringLiteral("tablet.html"), "text/html; charset=utf-8"}},
            {QStringLiteral("tablet.css"), {QStringLiteral("tablet.css"), "text/css; charset=utf-8"}},
            {QStringLiteral("tablet.js"), {QStringLiteral("tablet.js"), "text/javascript; charset=utf-8"}},
        };
        // The condition above allows only keys present in the table, so the lookup always finds an
        // entry.
        const auto f = files.value(head);
        send(r, Status::Ok, f.second, resource(f.first));
        return true;
    }
    if (rest.size() == 2 && head == QLatin1String("api") && rest.at(1) == QLatin1String("state")) {
        if (!get)
            return wrongMethod(), true;
        sendJson(r, Status::Ok, state());
        return true;
    }
    // /small/<id> serves the small copy; /display/<id> tries the display copy first.
    if (rest.size() == 2 && (head == QLatin1String("small") || head == QLatin1String("display"))) {
        if (!get)
            return wrongMethod(), true;
        if (!isDigits(rest.at(1))) {
            sendText(r, Status::BadRequest, QStringLiteral("照片编号无效"));
            return true;
        }
        answerPicture(r, rest.at(1).toLongLong(), head == QLatin1String("display"));
        return true;
    }
    // Filing takes /api/file/<id>/<category> or /api/unfile/<id>/<category>; picking takes
    // /api/pick/<id> or /api/unpick/<id>.
    const bool withCategory = rest.size() == 4 && head == QLatin1String("api") &&
                              (rest.at(1) == QLatin1String("file") || rest.at(1) == QLatin1String("unfile"));
    const bool withoutCategory = rest.size() == 3 && head == QLatin1String("api") &&
                                 (rest.at(1) == QLatin1String("pick") || rest.at(1) == QLatin1String("unpick"));
    if (withCategory || withoutCategory) {
        if (!post)
            return wrongMethod(), true;
        if (!isDigits(rest.at(2)) || (withCategory && !isDigits(rest.at(3)))) {
            sendText(r, Status::BadRequest, QStringLiteral("照片或类型编号无效"));
            return true;
        }
        answerChange(r, rest.at(1), rest.at(2).toLongLong(), withCategory ? rest.at(3) : QString());
        return true;
    }
    // The push path over plain HTTP, without the upgrade header, is told it needs a WebSocket.
    if (rest.size() == 1 && head == QLatin1String("push")) {
        sendText(r, Status::BadRequest, QStringLiteral("需要 WebSocket 连接"));
        return true;
    }
    sendText(r, Status::NotFound, QStringLiteral("未找到"));
    return true;
}

void TabletServer::answerPicture(QHttpServerResponder& r, qlonglong id, bool display) {
    // An empty name means the model has no photo with this id.
    const QString name = photos_.nameOf(id);
    if (name.isEmpty() || !order_.isOpen()) {
        sendText(r, Status::NotFound, QStringLiteral("没有这张照片"));
        return;
    }
    // The name is the record's, known to be one file name of the order's folders.
    QFile file;
    bool fallback = false;
    // When the display copy cannot be opened, the small copy from the little folder is sent
    // instead.
    if (display) {
        file.setFileName(QDir(order_.displayFolder()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            fallback = true;
    }
    if (!display || fallback) {
        file.setFileName(QDir(order_.littleFolder()).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            sendText(r, Status::NotFound, QStringLiteral("照片文件不存在"));
            return;
        }
    }
    // The whole file is read into memory and sent as one body.
    const QByteArray bytes = file.readAll();
    // Addresses carry the photo's version: a rename or a new copy is a new address.
    send(r, Status::Ok, "image/jpeg", bytes, fallback ? "no-store" : "private, max-age=86400",
         fallback ? QByteArrayLiteral("X-Fallback") : QByteArray(), fallback ? QByteArrayLiteral("small") : QByteArray());
}

// Tells a missing category (false, with failed false) apart from a database problem (false, with
// failed true), so the caller can answer 404 or 500.
bool TabletServer::categoryExists(const QString& categoryId, bool* failed) {
    DbOP* d = db();
    *failed = !d;
    if (!d)
        return false;
    const DbRows rows = d->query(QStringLiteral("select lbID from cplb where lbID = ?"), {categoryId.toLongLong()});
    *failed = !rows;
    return rows && !rows.Eof();
}

void TabletServer::answerChange(QHttpServerResponder& r, const QString& action, qlonglong id, const QString& categoryId) {
    // Only photos in the model can be changed; an unknown id gets 404 before the database is
    // touched.
    const int row = photos_.rowOfId(id);
    if (row < 0 || !order_.isOpen()) {
        sendJson(r, Status::NotFound, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("没有这张照片")}});
        return;
    }
    DbOP* d = db();
    // The answer carries the database's own last failure text, or a general message when there is
    // none. When the failure was a lock, the lock explanation is added.
    auto dbFailed = [&] {
        QString text = d ? d->lastFailureText() : QString();
        if (text.isEmpty())
            text = QStringLiteral("数据库操作失败，请稍后再试。");
        if (d && d->lastFailureWasLocked())
            text += QLatin1Char('\n') + DbOP::lockedText();
        sendJson(r, Status::InternalServerError, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}});
    };
    if (!d)
        return dbFailed();
    if (!categoryId.isEmpty()) {
        bool failed = false;
        if (!categoryExists(categoryId, &failed)) {
            if (failed)
                return dbFailed();
            sendJson(r, Status::NotFound, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("没有这个类型")}});
            return;
        }
    }
    const QString orderId = order_.id();
    // A false result with no failure text is not an error: the reply still reports success with
    // the photo's current state.
    if (action == QLatin1String("pick")) {
        if (ViewerPhotos::pick(*d, orderId, id))
            photos_.refresh(*d, id);
        else if (!d->lastFailureText().isEmpty())
            return dbFailed();
    } else if (action == QLatin1String("unpick")) {
        // An unpick the order code refuses carries its reason, answered as 409 with that text.
        const ViewerPhotos::Unpick u = ViewerPhotos::unpick(*d, ViewerPhotos::orderById(*d, orderId), id);
        if (!u.error.isEmpty()) {
            sendJson(r, Status::Conflict, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), u.error}});
            return;
        }
        if (u.changed)
            photos_.refresh(*d, id);
        else if (!d->lastFailureText().isEmpty())
            return dbFailed();
    } else if (action == QLatin1String("file")) {
        if (PhotoRecords::file(*d, orderId, id, categoryId))
            photos_.fileUnder(id, categoryId);
        else if (!d->lastFailureText().isEmpty())
            return dbFailed();
    } else {
        // Unfiling a photo not filed under that category changes nothing, and the reply still
        // reports success.
        if (HasToken(photos_.at(row).categories, categoryId)) {
            const PhotoRecords::TakeBack t = PhotoRecords::takeBack(*d, orderId, id, categoryId, false);
            if (!t.error.isEmpty()) {
                sendJson(r, Status::Conflict, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), t.error}});
                return;
            }
            // The model takes the file's new name from the take-back, which feeds the picture
            // counter in followModel.
            photos_.takeBack(id, categoryId, t.newName, false);
        }
    }
    // Looked up again because the change may have moved the photo's row or removed it.
    const int now = photos_.rowOfId(id);
    if (now < 0) {
        sendJson(r, Status::NotFound, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("没有这张照片")}});
        return;
    }
    // The reply carries the photo as pages receive it from a push, so the device that asked can
    // update at once.
    sendJson(r, Status::Ok, {{QStringLiteral("ok"), true}, {QStringLiteral("photo"), photoJson(now)}});
}
