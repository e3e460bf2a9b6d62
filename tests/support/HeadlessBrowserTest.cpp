/*
 * Tests the headless browser driver against a page served by a small HTTP server on the test's own
 * thread, so a navigation can only finish if the driver's waits keep that thread's events flowing.
 * PageServer gathers each socket's bytes until the request headers end, then answers once and
 * closes. The tests then navigate, tap, evaluate scripts, take screenshots and read page errors.
 * The first test checks that a tap scrolls to a button below the first screen and gives exactly
 * one touch and one click. The second checks that untappable targets are refused, that the mobile
 * viewport is followed, that script errors reach the test, and that a failed navigation doesn't
 * spoil the next one.
 */
#include "support/HeadlessBrowser.h"
#include "support/Eventually.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// The button sits below the first screen, so a tap has to scroll to it; the covered one has a
// layer over it that takes every finger.
const char kPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<style>
  body { margin: 0; background: #cc0000; height: 2000px; }
  #pick { position: absolute; left: 40px; top: 900px; width: 200px; height: 80px; }
  #covered { position: absolute; left: 300px; top: 20px; width: 100px; height: 60px; }
  #lid { position: absolute; left: 280px; top: 0; width: 160px; height: 120px; }
</style></head>
<body>
<p id="state">未选</p>
<button id="pick">选</button>
<button id="covered">盖住</button>
<div id="lid"></div>
<script>
  window.touches = 0;
  window.clicks = 0;
  const pick = document.getElementById('pick');
  pick.addEventListener('touchstart', () => ++window.touches);
  pick.addEventListener('click', () => {
    ++window.clicks;
    document.getElementById('state').textContent = '已选';
  });
</script>
</body></html>
)";

// Answers "/" with the page and everything else with 404, on the test's own thread like the
// program's server.
class PageServer {
  public:
    // Every pending connection is drained in one go. Each socket deletes itself once disconnected,
    // and its readyRead calls answer, which may run several times before a whole request has
    // arrived.
    PageServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
        // With no port given, the system picks a free one, and url() reads it back.
        server_.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    int pagesServed() const { return pagesServed_; }

  private:
    void answer(QTcpSocket* socket) {
        // The first use inserts an empty buffer, so a request split over several reads builds up
        // per socket.
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        // The request stays pending until the blank line that ends the headers has arrived.
        if (!request.contains("\r\n\r\n"))
            return;
        // Only a request line for exactly "/" counts as the page; "GET /favicon.ico" or "GET /?x"
        // gets the 404.
        const bool page = request.startsWith("GET / ");
        // The entry is dropped before answering, so the hash keeps no pointer to a socket that
        // deleteLater will destroy.
        pending_.remove(socket);
        const QByteArray body = page ? QByteArray(kPage) : QByteArray("not here");
        // Content-Length counts the bytes of the UTF-8 page, not its characters, so the Chinese
        // text counts for more than one each; Connection: close keeps the browser from reusing the
        // socket.
        socket->write((page ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                            : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n") +
                      QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // A socket with data still to write waits until it is all sent before it closes.
        socket->disconnectFromHost();
        // The bool adds 1 or 0, so 404 answers are not counted.
        pagesServed_ += page;
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
    int pagesServed_ = 0;
};

} // namespace

TEST(HeadlessBrowser, TapsAButtonOnAPageServedFromTheTestsThread) {
    if (!HeadlessBrowser::available())
        GTEST_SKIP() << "no chromium";
    PageServer server;
    HeadlessBrowser browser;
    ASSERT_TRUE(browser.start(QSize(800, 600))) << browser.lastError().toStdString();
    ASSERT_TRUE(browser.navigate(server.url())) << browser.lastError().toStdString();
    // Exactly one page request: the favicon or any other path is not counted.
    EXPECT_EQ(server.pagesServed(), 1);
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.getElementById('state').textContent")).toString(),
              QStringLiteral("未选"));

    // #pick starts at top 900, below the 600-pixel viewport, so the tap has to bring it into view
    // first.
    ASSERT_TRUE(browser.tap(QStringLiteral("#pick"))) << browser.lastError().toStdString();
    XP_WAIT_EQ(browser.evaluate(QStringLiteral("document.getElementById('state').textContent")).toString(),
               QStringLiteral("已选"), 5000);
    // A finger, not a mouse: one touch and the one click it makes.
    EXPECT_EQ(browser.evaluate(QStringLiteral("window.touches")).toInt(), 1);
    EXPECT_EQ(browser.evaluate(QStringLiteral("window.clicks")).toInt(), 1);
    // scrollY above 0 shows the tap scrolled the page to reach #pick.
    EXPECT_TRUE(browser.evaluate(QStringLiteral("window.scrollY > 0")).toBool());

    const QImage shot = browser.screenshot();
    ASSERT_FALSE(shot.isNull()) << browser.lastError().toStdString();
    EXPECT_EQ(shot.size(), QSize(800, 600));
    // The pixel at (790, 590) lies right of every element, so only the body's #cc0000 shows there,
    // and the comparison is exact.
    EXPECT_EQ(shot.pixelColor(790, 590), QColor(0xcc, 0, 0));
    EXPECT_TRUE(browser.pageErrors().isEmpty()) << browser.pageErrors().join(QLatin1Char('\n')).toStdString();
}

TEST(HeadlessBrowser, RefusesTapsNoFingerCouldMakeAndFollowsTheViewport) {
    if (!HeadlessBrowser::available())
        GTEST_SKIP() << "no chromium";
    PageServer server;
    HeadlessBrowser browser;
    ASSERT_TRUE(browser.start(QSize(800, 600))) << browser.lastError().toStdString();
    // The viewport is set before navigating, so the page's width=device-width meta applies to the
    // 400-pixel mobile viewport.
    ASSERT_TRUE(browser.setViewport(400, 300, true)) << browser.lastError().toStdString();
    ASSERT_TRUE(browser.navigate(server.url())) << browser.lastError().toStdString();

    EXPECT_FALSE(browser.tap(QStringLiteral("#nothing")));
    // #covered spans (300..400, 20..80), and #lid spans (280..440, 0..120) and comes later in the
    // document, so #lid sits on top of #covered's centre.
    EXPECT_FALSE(browser.tap(QStringLiteral("#covered")));
    EXPECT_TRUE(browser.lastError().contains(QStringLiteral("covered by")))
        << browser.lastError().toStdString();
    // Neither refused tap produced a touch or click on #pick.
    EXPECT_EQ(browser.evaluate(QStringLiteral("window.touches + window.clicks")).toInt(), 0);

    // A script error reaches the test; the driver carries on.
    EXPECT_EQ(browser.evaluate(QStringLiteral("setTimeout(() => { throw new Error('boom'); }); 1")).toInt(),
              1);
    // The exception is thrown later by a timer, outside the evaluated script, so evaluate still
    // returns 1 and the error only shows up in pageErrors.
    XP_WAIT_TRUE(browser.pageErrors().join(QLatin1Char(' ')).contains(QStringLiteral("boom")), 5000);

    // The screenshot follows the 400x300 viewport, not the 800x600 window.
    EXPECT_EQ(browser.screenshot().size(), QSize(400, 300));
    // The server isn't listening on port 1, so navigate reports failure.
    EXPECT_FALSE(browser.navigate(QStringLiteral("http://127.0.0.1:1/")));
    // After the failed load, the same browser still navigates normally.
    EXPECT_TRUE(browser.navigate(server.url())) << browser.lastError().toStdString();
}
