#include "SharedOrder.h"
#include "orders/PhotoMeasures.h"
#include "ui/workspace/CullingHelp.h"

#include "orders/CustomerMode.h"
#include "serve/ShareToken.h"
#include "serve/TabletServer.h"
#include "serve/TabletSettings.h"
#include "support/Eventually.h"
#include "ui/tablet/TabletShareWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <gtest/gtest.h>


namespace {
// A free port of the loopback, as this counter's choice.
TabletSettings loopbackSettings() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    TabletSettings s;
    s.port = probe.serverPort();
    s.address = QStringLiteral("127.0.0.1");
    return s;
}
} // namespace

TEST(ShareToken, FreshAndComparedWhole) {
    const QString a = ShareToken::make();
    const QString b = ShareToken::make();
    EXPECT_EQ(a.size(), 26); // 128 bits, 5 to a character
    EXPECT_NE(a, b);
    for (const QChar c : a + b)
        EXPECT_TRUE(QStringLiteral("0123456789abcdefghjkmnpqrstvwxyz").contains(c)) << a << ' ' << b;
    EXPECT_TRUE(ShareToken::same(a, a));
    EXPECT_FALSE(ShareToken::same(b, a));
    EXPECT_FALSE(ShareToken::same(a.left(25), a));
    EXPECT_FALSE(ShareToken::same(QString(), QString()));
}

TEST(TabletServer, ServesThePageTheStateAndThePictures) {
    SharedOrder o(3);
    const qlonglong p0 = o.idOf(OrderFixture::photo(0));
    const qlonglong p1 = o.idOf(OrderFixture::photo(1));
    QFile::remove(QDir(o.display).filePath(OrderFixture::photo(1)));

    const Answer bare = request("GET", QUrl(o.url(QString()).toString().chopped(1)));
    EXPECT_EQ(bare.status, 302);
    EXPECT_EQ(bare.location, QByteArray("/o/") + o.server->token().toLatin1() + '/');
    const Answer page = request("GET", o.url(QString()));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("tablet.js"));
    EXPECT_EQ(request("GET", o.url(QStringLiteral("tablet.js"))).status, 200);
    EXPECT_EQ(request("GET", o.url(QStringLiteral("tablet.css"))).status, 200);

    const Answer state = request("GET", o.url(QStringLiteral("api/state")));
    ASSERT_EQ(state.status, 200);
    const QJsonObject s = state.json();
    EXPECT_EQ(s.value(QStringLiteral("order")).toObject().value(QStringLiteral("customer")).toString(), QStringLiteral("张三"));
    const QJsonArray photos = s.value(QStringLiteral("photos")).toArray();
    ASSERT_EQ(photos.size(), 3);
    EXPECT_EQ(photos.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("p00.jpg"));
    EXPECT_TRUE(photos.at(0).toObject().value(QStringLiteral("picked")).toBool());
    const QJsonArray categories = s.value(QStringLiteral("categories")).toArray();
    ASSERT_EQ(categories.size(), 12);
    EXPECT_EQ(categories.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("相册"));

    const Answer small = request("GET", o.url(QStringLiteral("small/%1").arg(p0)));
    EXPECT_EQ(small.status, 200);
    EXPECT_EQ(small.body, Photos::read(QDir(o.little).filePath(OrderFixture::photo(0))));
    const Answer display = request("GET", o.url(QStringLiteral("display/%1").arg(p0)));
    EXPECT_EQ(display.body, QByteArray("photo p00.jpg"));
    EXPECT_TRUE(display.fallback.isEmpty());
    // No display copy yet: the small copy stands in.
    const Answer standIn = request("GET", o.url(QStringLiteral("display/%1").arg(p1)));
    EXPECT_EQ(standIn.status, 200);
    EXPECT_EQ(standIn.fallback, QByteArray("small"));
    EXPECT_EQ(standIn.body, Photos::read(QDir(o.little).filePath(OrderFixture::photo(1))));
}

TEST(TabletServer, CaptionsLeaveOutWhatTheNamesShare) {
    SharedOrder o(0);
    // Long camera names differ only in their number.
    const QString stem = QStringLiteral("2026-12-14_王小姐_儿童写真_外景_DSC_%1_精修候选版本.jpg");
    for (int i = 0; i < 3; ++i)
        o.env.db().ExecSql(QStringLiteral("insert into picsave (cusinfoID, yname, littlename, mbname, relittlename, picindex, "
                                          "picorder, isselect, isyasuo) values (?, ?, ?, ?, ?, ?, ?, 1, 1)"),
                           {o.id, stem.arg(i + 12, 4, 10, QLatin1Char('0')), stem.arg(i + 12, 4, 10, QLatin1Char('0')),
                            stem.arg(i + 12, 4, 10, QLatin1Char('0')), stem.arg(i + 12, 4, 10, QLatin1Char('0')), i, i});
    o.w->photos->load(o.env.db(), o.id, o.little);
    const QJsonArray photos = request("GET", o.url(QStringLiteral("api/state"))).json().value(QStringLiteral("photos")).toArray();
    ASSERT_EQ(photos.size(), 3);
    const QString caption = photos.at(1).toObject().value(QStringLiteral("caption")).toString();
    EXPECT_TRUE(caption.contains(QStringLiteral("0013"))) << caption;
    EXPECT_LT(caption.size(), stem.size());
    EXPECT_EQ(photos.at(1).toObject().value(QStringLiteral("name")).toString(), stem.arg(13, 4, 10, QLatin1Char('0')));
}

TEST(TabletServer, ChangesFromATabletReachTheCounterAndEveryPage) {
    SharedOrder o(4);
    Listener other(o.push());
    ASSERT_TRUE(other.connected());
    XP_WAIT_EQ(o.server->devices(), 1, 5000);
    const qlonglong p1 = o.idOf(OrderFixture::photo(1));
    const qlonglong p2 = o.idOf(OrderFixture::photo(2));
    const QString album = categoryId(o.env.db(), QStringLiteral("相册"));
    o.chooseCategory(QStringLiteral("相册"));
    o.w->showChosenCategory();

    // Filed on the tablet: in the database, out of the counter's pool, in its category list.
    const Answer filed = request("POST", o.url(QStringLiteral("api/file/%1/%2").arg(p1).arg(album)));
    ASSERT_EQ(filed.status, 200) << filed.body.toStdString();
    EXPECT_EQ(filed.json().value(QStringLiteral("photo")).toObject().value(QStringLiteral("categories")).toArray(),
              QJsonArray{album});
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), OrderFixture::photo(1)), QLatin1Char('[') + album + QLatin1Char(']'));
    EXPECT_EQ(o.captions(o.w->lv2), QStringList{OrderFixture::photo(1)});
    // Not renamed: the page keeps the pictures it has.
    EXPECT_EQ(filed.json().value(QStringLiteral("photo")).toObject().value(QStringLiteral("picture")).toInt(), 0);
    EXPECT_FALSE(o.captions(o.w->lv1).contains(OrderFixture::photo(1)));
    XP_WAIT_EQ(other.of(QStringLiteral("photo")).size(), 1, 5000);
    EXPECT_EQ(other.of(QStringLiteral("photo")).value(0).value(QStringLiteral("photo")).toObject().value(QStringLiteral("id")).toInteger(), p1);

    // Not picked on the tablet: out of the counter's picked pool.
    const Answer unpicked = request("POST", o.url(QStringLiteral("api/unpick/%1").arg(p2)));
    ASSERT_EQ(unpicked.status, 200);
    EXPECT_FALSE(unpicked.json().value(QStringLiteral("photo")).toObject().value(QStringLiteral("picked")).toBool());
    EXPECT_EQ(o.column(QStringLiteral("isselect"), OrderFixture::photo(2)), QStringLiteral("0"));
    EXPECT_FALSE(o.captions(o.w->lv1).contains(OrderFixture::photo(2)));
    const Answer picked = request("POST", o.url(QStringLiteral("api/pick/%1").arg(p2)));
    EXPECT_TRUE(picked.json().value(QStringLiteral("photo")).toObject().value(QStringLiteral("picked")).toBool());
    EXPECT_EQ(o.column(QStringLiteral("isselect"), OrderFixture::photo(2)), QStringLiteral("1"));

    // Taken out of the category on the tablet: back in the counter's pool.
    ASSERT_EQ(request("POST", o.url(QStringLiteral("api/unfile/%1/%2").arg(p1).arg(album))).status, 200);
    EXPECT_EQ(o.column(QStringLiteral("picleibie"), OrderFixture::photo(1)), QString());
    EXPECT_TRUE(o.captions(o.w->lv2).isEmpty());

    // Filed at the counter: every page hears it.
    const int before = other.of(QStringLiteral("photo")).size();
    o.select(o.w->lv1, {0});
    o.w->FilePhotos();
    XP_WAIT_EQ(other.of(QStringLiteral("photo")).size(), before + 1, 5000);
    const QJsonObject last = other.of(QStringLiteral("photo")).last().value(QStringLiteral("photo")).toObject();
    EXPECT_EQ(last.value(QStringLiteral("name")).toString(), OrderFixture::photo(0));
    EXPECT_EQ(last.value(QStringLiteral("categories")).toArray(), QJsonArray{album});
}

// A blurred photo put out of the customer's pool is not on the pages either, and comes back with it.
TEST(TabletServer, PhotosPutOutOfThePoolLeaveThePages) {
    SharedOrder o(3);
    Listener page(o.push());
    ASSERT_TRUE(page.connected());
    XP_WAIT_EQ(o.server->devices(), 1, 5000);
    for (int i = 0; i < 3; ++i) {
        PhotoMeasure m;
        m.id = o.idOf(OrderFixture::photo(i));
        m.measures.sharpness = i == 1 ? 200 : 4000;
        m.measures.brightness = 120;
        m.measures.topLuma = 240;
        m.measures.hash = quint64(i + 1) * 0x9E3779B97F4A7C15ull;
        m.takenMs = i * 60'000;
        ASSERT_TRUE(PhotoMeasures::record(o.env.db(), o.id, m));
    }
    o.env.db().ExecSql(QStringLiteral("update xtgnset set hideblurred = 1 where ID = 1"));
    o.w->cullingHelp().reload(true);
    XP_WAIT_TRUE(!page.of(QStringLiteral("reload")).isEmpty(), 5000);
    auto listed = [&] {
        QStringList names;
        const Answer state = request("GET", o.url(QStringLiteral("api/state")));
        for (const QJsonValue& p : state.json().value(QStringLiteral("photos")).toArray())
            names << p.toObject().value(QStringLiteral("name")).toString();
        return names;
    };
    EXPECT_EQ(listed(), QStringList({OrderFixture::photo(0), OrderFixture::photo(2)}));

    o.prompter.answers = {true};
    o.w->ShowHiddenPhotos();
    EXPECT_EQ(listed(), QStringList({OrderFixture::photo(0), OrderFixture::photo(1), OrderFixture::photo(2)}));
}

TEST(TabletServer, RefusesWhatIsNotItsOwnAndChangesNothing) {
    SharedOrder o(2);
    const qlonglong p0 = o.idOf(OrderFixture::photo(0));
    const QString album = categoryId(o.env.db(), QStringLiteral("相册"));
    const QString before = o.rows();
    const QString wrong = ShareToken::make();
    const QString port = QString::number(o.server->port());
    struct Case {
        QByteArray verb;
        QString url;
        int status;
    } cases[] = {
        {"GET", o.url(QStringLiteral("api/state"), wrong).toString(), 403},
        {"POST", o.url(QStringLiteral("api/pick/%1").arg(p0), wrong).toString(), 403},
        {"GET", o.url(QStringLiteral("small/%1").arg(p0), o.server->token().left(21)).toString(), 403},
        {"GET", QStringLiteral("http://127.0.0.1:%1/").arg(port), 404},
        {"GET", QStringLiteral("http://127.0.0.1:%1/settings").arg(port), 404},
        {"GET", o.url(QStringLiteral("small/999999")).toString(), 404},
        {"POST", o.url(QStringLiteral("api/unpick/999999")).toString(), 404},
        {"POST", o.url(QStringLiteral("api/file/%1/999999").arg(p0)).toString(), 404},
        {"GET", o.url(QStringLiteral("api/orders")).toString(), 404},
        {"GET", o.url(QStringLiteral("small/..%2F..%2Fchengfeng.db")).toString(), 400},
        {"GET", o.url(QStringLiteral("small/-1")).toString(), 400},
        {"POST", o.url(QStringLiteral("api/file/%1/%2%20or%201").arg(p0).arg(album)).toString(), 400},
        {"GET", o.url(QStringLiteral("api/pick/%1").arg(p0)).toString(), 405},
        {"POST", o.url(QStringLiteral("api/state")).toString(), 405},
        {"GET", o.url(QStringLiteral("small/%1").arg(p0)).toString() + QStringLiteral("?x=") + QString(3000, QLatin1Char('a')), 414},
    };
    for (const Case& c : cases)
        EXPECT_EQ(request(c.verb, QUrl(c.url)).status, c.status) << c.verb.constData() << ' ' << c.url;
    EXPECT_EQ(request("POST", o.url(QStringLiteral("api/pick/%1").arg(p0)), QByteArray(4096, 'x')).status, 413);

    // Not HTTP at all: the connection is dropped, the server goes on.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, o.server->port());
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }, 5000));
    raw.write(QByteArray(200, '\x01') + "\r\n\r\n");
    XP_WAIT_TRUE(raw.state() == QAbstractSocket::UnconnectedState, 5000);
    // Far more than any request of the page, unread: cut.
    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, o.server->port());
    ASSERT_TRUE(waitUntil([&] { return flood.state() == QAbstractSocket::ConnectedState; }, 5000));
    flood.write("POST /o/" + o.server->token().toLatin1() + "/api/pick/1 HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n\r\n");
    flood.write(QByteArray(1024 * 1024, 'x'));
    XP_WAIT_TRUE(flood.state() == QAbstractSocket::UnconnectedState, 5000);

    // A push socket with a wrong token is closed at once.
    Listener stranger(QUrl(QStringLiteral("ws://127.0.0.1:%1/o/%2/push").arg(port, wrong)));
    XP_WAIT_TRUE(stranger.closed, 5000);
    EXPECT_EQ(o.server->devices(), 0);

    EXPECT_EQ(o.rows(), before);
    EXPECT_EQ(request("GET", o.url(QStringLiteral("api/state"))).status, 200);
}

TEST(TabletServer, ConnectionsAreBounded) {
    SharedOrder o(1);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < TabletServer::maxConnections; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, o.server->port());
    }
    waitUntil([&] { return std::all_of(held.begin(), held.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; }); }, 5000);
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, o.server->port());
    XP_WAIT_TRUE(extra.bytesAvailable() > 0 || extra.state() == QAbstractSocket::UnconnectedState, 5000);
    EXPECT_TRUE(extra.readAll().startsWith("HTTP/1.1 503"));
    held.clear();
    // Once they are gone, devices get in again.
    XP_WAIT_EQ(request("GET", o.url(QStringLiteral("api/state"))).status, 200, 5000);
}

TEST(TabletShare, StartsFromTheCommandAndStopsWithTheOrder) {
    OrderFixture o(2);
    const TabletSettings s = loopbackSettings();
    ASSERT_TRUE(s.save());

    QTest::keyClick(o.w->lv1, Qt::Key_F8);
    TabletShareWindow* share = o.w->tabletShare();
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(share->sharing());
    const QString address = share->address();
    EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:%1/o/").arg(s.port))) << address;
    EXPECT_NE(share->findChild<QLabel*>(QStringLiteral("qr"))->pixmap().isNull(), true);
    EXPECT_EQ(share->findChild<QLabel*>(QStringLiteral("address"))->text(), address);

    Listener page(QUrl(QString(address).replace(QStringLiteral("http://"), QStringLiteral("ws://")) + QStringLiteral("push")));
    ASSERT_TRUE(page.connected());
    XP_WAIT_EQ(share->findChild<QLabel*>(QStringLiteral("devices"))->text(), TabletShareWindow::devicesText(1), 5000);
    XP_WAIT_TRUE(!page.of(QStringLiteral("countdown")).isEmpty() || o.w->tmr1->isActive(), 3000);

    // 结束: the page is told, the address dies.
    o.w->endSelection();
    XP_WAIT_EQ(page.of(QStringLiteral("stopped")).size(), 1, 5000);
    EXPECT_EQ(page.of(QStringLiteral("stopped")).value(0).value(QStringLiteral("text")).toString(),
              QStringLiteral("平板选片已结束，请到柜台继续选片。"));
    XP_WAIT_TRUE(page.closed, 5000);
    EXPECT_FALSE(share->sharing());
    EXPECT_EQ(request("GET", QUrl(address + QStringLiteral("api/state"))).status == 200, false);

    // No order open: nothing to share.
    o.prompter.clear();
    o.w->shareToTablets();
    EXPECT_EQ(o.prompter.texts(), QStringList{TabletShareWindow::noOrderText()});

    // A staff command: refused in customer mode.
    o.openSelection();
    o.prompter.clear();
    o.w->EnterCustomerMode();
    QTest::keyClick(o.w->lv1, Qt::Key_F8);
    EXPECT_EQ(o.prompter.texts(), QStringList{CustomerMode::refusedText()});
    EXPECT_FALSE(share->sharing());
}

TEST(TabletShare, ClosingTheProgramTellsThePages) {
    OrderFixture o(2);
    ASSERT_TRUE(loopbackSettings().save());
    o.w->shareToTablets();
    ASSERT_TRUE(o.w->tabletShare()->sharing());
    Listener page(QUrl(o.w->tabletShare()->address().replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
                       QStringLiteral("push")));
    ASSERT_TRUE(page.connected());
    XP_WAIT_EQ(o.w->tabletShare()->server() ? o.w->tabletShare()->server()->devices() : 0, 1, 5000);

    o.w->close();
    // Gone with the window, while the page still listens.
    o.w.reset();
    XP_WAIT_EQ(page.of(QStringLiteral("stopped")).size(), 1, 5000);
    XP_WAIT_TRUE(page.closed, 5000);
}
