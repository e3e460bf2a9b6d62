/*
 * Drives a headless Chromium over its DevTools protocol for tests. start launches the browser with
 * a profile in a temporary folder, reads the debugging port it writes there, looks up the page's
 * WebSocket address and connects. Every command goes through call, which sends a numbered JSON
 * message and spins short nested event loops until onMessage files the reply under that number.
 * onMessage also counts events, which navigate uses to see a load finish, and collects page
 * exceptions and console errors. Failures come back as false, an empty value or an object with an
 * error key, with their text kept in lastError_ by fail.
 */
#include "support/HeadlessBrowser.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace {

// Only this path is used. available reports false when no executable is found there.
const QString kChromium = QStringLiteral("/usr/bin/chromium");

// A string as a JavaScript literal.
QString jsString(const QString& s) {
    // Serialising a one-element JSON array escapes quotes, backslashes and control characters.
    // Cutting the brackets leaves a quoted literal, so a"b becomes "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString errorText(const QJsonObject& reply) {
    return reply.value(QStringLiteral("error")).toString();
}

// The exception with its stack where there is one ("Uncaught" alone otherwise).
QString exceptionText(const QJsonObject& details) {
    const QString description =
        details.value(QStringLiteral("exception")).toObject().value(QStringLiteral("description")).toString();
    return description.isEmpty() ? details.value(QStringLiteral("text")).toString() : description;
}

} // namespace

HeadlessBrowser::HeadlessBrowser() = default;

// The shutdown escalates: five seconds for the browser to close itself, then terminate, then kill.
// Each step is waited on, so the process has ended before the temporary folder is cleaned up.
HeadlessBrowser::~HeadlessBrowser() {
    if (process_.state() != QProcess::NotRunning) {
        // Asked to close, the browser ends its helper processes before the profile folder goes.
        if (running()) {
            socket_->sendTextMessage(QStringLiteral(R"({"id":0,"method":"Browser.close"})"));
            socket_->flush();
        }
        if (!process_.waitForFinished(5000)) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }
    // abort drops the connection at once, without the close handshake that would need a running
    // event loop.
    if (socket_)
        socket_->abort();
}

bool HeadlessBrowser::available() {
    return QFileInfo(kChromium).isExecutable();
}

bool HeadlessBrowser::running() const {
    // Both the connection and the process must be up. A browser that has exited counts as stopped,
    // even if the socket has not noticed yet.
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState &&
           process_.state() == QProcess::Running;
}

// Always returns false, so callers can write return fail(...) or end a || chain with it.
bool HeadlessBrowser::fail(const QString& why) {
    lastError_ = why;
    return false;
}

// Waits in short nested event loops so that socket and network signals keep being delivered.
// onMessage quits the current loop at once through loop_, and each loop also ends after at most 20
// ms so done and the deadline are checked again. Returns false only on timeout.
bool HeadlessBrowser::spinUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A message from the browser ends the wait at once; the timer covers everything else
        // (a page's script, the test's own server).
        QEventLoop loop;
        // With 7 ms left the loop ends after 7 ms. With 5 s left it ends after 20 ms, and the wait
        // goes round again.
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, 20), &loop, &QEventLoop::quit);
        // Restoring the previous loop_ afterwards hands message wakeups back to an outer wait when
        // this one ends.
        QEventLoop* outer = std::exchange(loop_, &loop);
        loop.exec();
        loop_ = outer;
    }
    return true;
}

// Each failure path records why in lastError_. Success also needs the protocol domains enabled,
// touch emulation on and the viewport set to the full window size.
bool HeadlessBrowser::start(QSize windowSize) {
    if (!available())
        return fail(QStringLiteral("%1 is not installed").arg(kChromium));
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(dir_.errorString()));
    const QString profile = dir_.filePath(QStringLiteral("profile"));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Its log is only read when starting fails; piped it would fill memory with dbus complaints.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("chromium.log")));
    // A debugging port of 0 lets the browser pick a free port. It writes the port into
    // DevToolsActivePort in the profile folder, where readPort finds it.
    process_.start(kChromium,
                   {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
                    QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir=") + profile,
                    QStringLiteral("--window-size=%1,%2").arg(windowSize.width()).arg(windowSize.height()),
                    // Pages come from this machine; nothing else is fetched.
                    QStringLiteral("--no-proxy-server"), QStringLiteral("--no-first-run"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("about:blank")});
    if (!process_.waitForStarted(10000))
        return fail(QStringLiteral("chromium did not start: %1").arg(process_.errorString()));

    // readPort and pageSocketUrl set lastError_ themselves, so a bare false is enough here.
    const int port = readPort(30000);
    if (port <= 0)
        return false;
    const QString url = pageSocketUrl(port, 15000);
    if (url.isEmpty())
        return false;

    // QWebSocket sends no Origin header, so no --remote-allow-origins is needed.
    socket_ = std::make_unique<QWebSocket>();
    socket_->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, socket_.get(),
                     [this](const QString& text) { onMessage(text); });
    socket_->open(QUrl(url));
    // The wait ends early if the process exits. running then decides whether the connection
    // actually came up.
    spinUntil(
        [&] {
            return socket_->state() == QAbstractSocket::ConnectedState ||
                   process_.state() != QProcess::Running;
        },
        10000);
    if (!running())
        return fail(QStringLiteral("no connection to %1: %2").arg(url, socket_->errorString()));

    // Page events supply the Page.loadEventFired that navigate waits for. Runtime events supply
    // the exceptions and console errors that onMessage collects.
    for (const auto* method : {"Page.enable", "Runtime.enable"}) {
        const QJsonObject reply = call(QString::fromLatin1(method));
        if (reply.contains(QStringLiteral("error")))
            return fail(errorText(reply));
    }
    // A tablet: pages see touch support from their first script on, and taps are touches.
    const QJsonObject touch =
        call(QStringLiteral("Emulation.setTouchEmulationEnabled"),
             {{QStringLiteral("enabled"), true}, {QStringLiteral("maxTouchPoints"), 5}});
    if (touch.contains(QStringLiteral("error")))
        return fail(errorText(touch));
    // The window's size counts a title bar and tool bar the headless window only pretends to
    // have (800x600 shows a page 800x457): the page gets the whole size.
    return setViewport(windowSize.width(), windowSize.height(), false);
}

// Polls the profile's DevToolsActivePort file until its first line holds a positive port or the
// process exits. On failure it puts the tail of the browser's log in lastError_ and returns a
// value of 0 or less.
int HeadlessBrowser::readPort(int timeoutMs) {
    QFile file(dir_.filePath(QStringLiteral("profile/DevToolsActivePort")));
    int port = 0;
    spinUntil(
        [&] {
            // A file that does not exist yet keeps the wait going. An exited process ends it.
            if (process_.state() != QProcess::Running || !file.open(QIODevice::ReadOnly))
                return process_.state() != QProcess::Running;
            // The first line is the port; the file may still be half written.
            const QByteArray content = file.readAll();
            file.close();
            const qsizetype end = content.indexOf('\n');
            // end > 0 requires a newline after a non-empty first line, so a file cut mid-number,
            // such as 41 of 41577, is not taken as the port.
            if (end > 0)
                port = content.left(end).trimmed().toInt();
            return port > 0;
        },
        timeoutMs);
    if (port <= 0) {
        QFile log(dir_.filePath(QStringLiteral("chromium.log")));
        // Only the last 2000 bytes of the log are kept, enough to show why the browser stopped.
        const QString tail =
            log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
        fail(QStringLiteral("chromium gave no DevTools port (%1):\n%2")
                 .arg(process_.state() == QProcess::Running ? QStringLiteral("still running")
                                                            : QStringLiteral("exited"),
                      tail));
    }
    return port;
}

// Asks the browser's /json/list endpoint for its targets and returns the webSocketDebuggerUrl of
// the first target of type page. It retries about every 100 ms until the deadline, then returns an
// empty string and records the last answer it got.
QString HeadlessBrowser::pageSocketUrl(int port, int timeoutMs) {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QDeadlineTimer deadline(timeoutMs);
    QString lastAnswer;
    while (!deadline.hasExpired()) {
        // The unique_ptr deletes each reply, finished or not, before the next attempt starts.
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)))));
        // At least 1 ms, so even a nearly expired deadline gives the request one turn of the event
        // loop.
        spinUntil([&] { return reply->isFinished(); }, int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (reply->isFinished()) {
            const QByteArray body = reply->readAll();
            // Kept only for the failure message: the body on success, the network error text
            // otherwise.
            lastAnswer =
                reply->error() == QNetworkReply::NoError ? QString::fromUtf8(body) : reply->errorString();
            // A body that does not parse gives an empty array, so the loop falls through to the
            // retry.
            for (const QJsonValue target : QJsonDocument::fromJson(body).array()) {
                const QJsonObject o = target.toObject();
                if (o.value(QStringLiteral("type")).toString() == QLatin1String("page"))
                    return o.value(QStringLiteral("webSocketDebuggerUrl")).toString();
            }
        }
        // The first tab may not be listed yet.
        spinUntil([] { return false; }, 100);
    }
    fail(QStringLiteral("no page among the browser's targets: %1").arg(lastAnswer));
    return {};
}

// Messages with an id are replies to call and wait in replies_ until call takes them. All others
// are events, counted by method. Runtime.exceptionThrown and console.error calls become one text
// each in pageErrors_.
void HeadlessBrowser::onMessage(const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.contains(QStringLiteral("id"))) {
        replies_.insert(message.value(QStringLiteral("id")).toInt(), message);
    } else {
        const QString method = message.value(QStringLiteral("method")).toString();
        ++eventCounts_[method];
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        if (method == QLatin1String("Runtime.exceptionThrown")) {
            pageErrors_ << exceptionText(params.value(QStringLiteral("exceptionDetails")).toObject());
        } else if (method == QLatin1String("Runtime.consoleAPICalled") &&
                   params.value(QStringLiteral("type")).toString() == QLatin1String("error")) {
            QStringList parts;
            for (const QJsonValue arg : params.value(QStringLiteral("args")).toArray()) {
                const QJsonObject o = arg.toObject();
                // Primitive arguments appear as their value and objects as their description,
                // joined by spaces into a single line.
                parts << (o.contains(QStringLiteral("value"))
                              ? o.value(QStringLiteral("value")).toVariant().toString()
                              : o.value(QStringLiteral("description")).toString());
            }
            pageErrors_ << parts.join(QLatin1Char(' '));
        }
    }
    // Waking the innermost wait lets its caller check its condition now rather than after the 20
    // ms timer.
    if (loop_)
        loop_->quit();
}

// Returns the reply's result object. On any failure it returns an object whose error key holds a
// readable text, which callers test for.
QJsonObject HeadlessBrowser::call(const QString& method, const QJsonObject& params, int timeoutMs) {
    if (!running())
        return {{QStringLiteral("error"), QStringLiteral("the browser is not running (%1)").arg(method)}};
    // Each command gets a fresh id so its reply can be found in replies_.
    const int id = nextId_++;
    QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        command.insert(QStringLiteral("params"), params);
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    // The wait also ends if the browser goes away. The reply is checked again because that case
    // makes spinUntil return true without one.
    if (!spinUntil([&] { return replies_.contains(id) || !running(); }, timeoutMs) ||
        !replies_.contains(id)) {
        const QString why = running() ? QStringLiteral("no answer to %1 in %2 ms").arg(method).arg(timeoutMs)
                                      : QStringLiteral("the browser went away during %1").arg(method);
        return {{QStringLiteral("error"), why}};
    }
    // take removes the reply, so replies_ only holds answers not yet collected.
    const QJsonObject reply = replies_.take(id);
    if (reply.contains(QStringLiteral("error"))) {
        const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
        // A protocol error is reported with the method name in front, as in "Page.navigate:
        // message".
        return {{QStringLiteral("error"),
                 QStringLiteral("%1: %2").arg(method, error.value(QStringLiteral("message")).toString())}};
    }
    return reply.value(QStringLiteral("result")).toObject();
}

bool HeadlessBrowser::navigate(const QString& url, int timeoutMs) {
    // Loads are counted before sending, so only a load event fired after this navigation counts as
    // its finish.
    const int loadsBefore = eventCounts_.value(QStringLiteral("Page.loadEventFired"));
    const QJsonObject reply =
        call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}, timeoutMs);
    if (reply.contains(QStringLiteral("error")))
        return fail(errorText(reply));
    // Page.navigate can succeed as a call yet report errorText, for instance for an address that
    // cannot be reached.
    const QString refused = reply.value(QStringLiteral("errorText")).toString();
    if (!refused.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(url, refused));
    // A move within the same document (a #fragment) loads nothing.
    if (!reply.contains(QStringLiteral("loaderId")))
        return true;
    const auto loaded = [&] {
        return eventCounts_.value(QStringLiteral("Page.loadEventFired")) > loadsBefore;
    };
    // Finished only if a new load event arrived. A browser that stops before that counts as not
    // loaded.
    if (!spinUntil([&] { return loaded() || !running(); }, timeoutMs) || !loaded())
        return fail(QStringLiteral("%1 did not finish loading in %2 ms").arg(url).arg(timeoutMs));
    return true;
}

// Awaits a returned promise and returns the value as JSON. Undefined stands for a failed call, a
// thrown exception or a result with no JSON value. Only the first two set lastError_.
QJsonValue HeadlessBrowser::evaluate(const QString& js, int timeoutMs) {
    const QJsonObject reply = call(QStringLiteral("Runtime.evaluate"),
                                   {{QStringLiteral("expression"), js},
                                    {QStringLiteral("returnByValue"), true},
                                    {QStringLiteral("awaitPromise"), true}},
                                   timeoutMs);
    if (reply.contains(QStringLiteral("error"))) {
        fail(errorText(reply));
        return QJsonValue(QJsonValue::Undefined);
    }
    if (reply.contains(QStringLiteral("exceptionDetails"))) {
        fail(exceptionText(reply.value(QStringLiteral("exceptionDetails")).toObject()));
        return QJsonValue(QJsonValue::Undefined);
    }
    const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
    if (!result.contains(QStringLiteral("value")))
        return QJsonValue(QJsonValue::Undefined);
    return result.value(QStringLiteral("value"));
}

// Re-evaluates the condition, forced to a boolean with !!, every 25 ms until it holds. Each
// evaluation gets at least one second, so the whole wait can run past timeoutMs by up to that
// much.
bool HeadlessBrowser::waitFor(const QString& jsCondition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const QString check = QStringLiteral("!!(%1)").arg(jsCondition);
    while (true) {
        // A script still loading or a page between two documents simply counts as not yet.
        if (evaluate(check, int(std::max<qint64>(deadline.remainingTime(), 1000))).toBool())
            return true;
        // The deadline is checked after an evaluation, so even an expired one gives the condition
        // one try. The last evaluate error is added to the message.
        if (deadline.hasExpired() || !running())
            return fail(QStringLiteral("still false after %1 ms: %2 (%3)")
                            .arg(timeoutMs)
                            .arg(jsCondition, lastError_));
        spinUntil([] { return false; }, 25);
    }
}

// Taps the element's centre as a touch. It falls back to a mouse click there only when the page
// saw neither the touch nor the click that should follow it.
bool HeadlessBrowser::tap(const QString& cssSelector) {
    // Where a finger would land, in the coordinates input events take, and listeners that tell
    // whether the touch reached the page and a click followed.
    const QJsonValue target = evaluate(QStringLiteral(R"((() => {
        const el = document.querySelector(%1);
        if (!el) return {error: 'nothing matches'};
        el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
        const r = el.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0) return {error: 'not shown'};
        const x = r.left + r.width / 2, y = r.top + r.height / 2;
        const hit = document.elementFromPoint(x, y);
        if (!hit || !el.contains(hit))
            return {error: 'covered by ' + (hit ? hit.outerHTML.slice(0, 120) : 'nothing')};
        const seen = window.__xpTap = {touch: 0, click: 0};
        window.addEventListener('touchend', () => ++seen.touch, {capture: true, once: true});
        window.addEventListener('click', () => ++seen.click, {capture: true, once: true});
        const v = window.visualViewport;
        return {x: (x - v.offsetLeft) * v.scale, y: (y - v.offsetTop) * v.scale};
    })())")
                                           .arg(jsString(cssSelector)));
    // An empty object means evaluate itself failed, with the reason already in lastError_.
    const QJsonObject point = target.toObject();
    if (point.isEmpty())
        return fail(QStringLiteral("tap %1: %2").arg(cssSelector, lastError_));
    if (point.contains(QStringLiteral("error")))
        return fail(
            QStringLiteral("tap %1: %2").arg(cssSelector, point.value(QStringLiteral("error")).toString()));
    const double x = point.value(QStringLiteral("x")).toDouble();
    const double y = point.value(QStringLiteral("y")).toDouble();

    // touchStart carries the finger. touchEnd sends an empty point list, which lifts every finger.
    const QJsonArray finger{QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}}};
    for (const auto& [type, points] : {std::pair{QStringLiteral("touchStart"), finger},
                                       std::pair{QStringLiteral("touchEnd"), QJsonArray()}}) {
        const QJsonObject reply =
            call(QStringLiteral("Input.dispatchTouchEvent"),
                 {{QStringLiteral("type"), type}, {QStringLiteral("touchPoints"), points}});
        if (reply.contains(QStringLiteral("error")))
            return fail(errorText(reply));
    }
    // The click a tap makes comes a little after the touch; a page that cancels the touch gets none.
    if (waitFor(QStringLiteral("!window.__xpTap || window.__xpTap.click > 0"), 2000) ||
        evaluate(QStringLiteral("window.__xpTap ? window.__xpTap.touch : 1")).toInt() > 0)
        return true;

    // The touch never reached the page: a mouse click at the same point.
    for (const QString& type : {QStringLiteral("mousePressed"), QStringLiteral("mouseReleased")}) {
        // Reached only when, after two seconds, the listeners saw no click and no touchend. A
        // missing __xpTap, as after the tap leaves the page, counts as handled earlier.
        const QJsonObject reply = call(QStringLiteral("Input.dispatchMouseEvent"),
                                       {{QStringLiteral("type"), type},
                                        {QStringLiteral("x"), x},
                                        {QStringLiteral("y"), y},
                                        {QStringLiteral("button"), QStringLiteral("left")},
                                        {QStringLiteral("clickCount"), 1}});
        if (reply.contains(QStringLiteral("error")))
            return fail(errorText(reply));
    }
    return true;
}

// The page gets exactly width by height CSS pixels at scale factor 1, so screenshots match those
// sizes. mobile is passed straight to the emulation.
bool HeadlessBrowser::setViewport(int width, int height, bool mobile) {
    const QJsonObject reply =
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"), {{QStringLiteral("width"), width},
                                                                    {QStringLiteral("height"), height},
                                                                    {QStringLiteral("deviceScaleFactor"), 1},
                                                                    {QStringLiteral("mobile"), mobile}});
    // True on success. Otherwise fail records the error and returns false.
    return !reply.contains(QStringLiteral("error")) || fail(errorText(reply));
}

// The image comes back base64-encoded as PNG in the reply's data field. A null result means the
// call or the decoding failed, with lastError_ set.
QImage HeadlessBrowser::screenshot() {
    const QJsonObject reply = call(QStringLiteral("Page.captureScreenshot"),
                                   {{QStringLiteral("format"), QStringLiteral("png")}}, 30000);
    if (reply.contains(QStringLiteral("error"))) {
        fail(errorText(reply));
        return {};
    }
    const QByteArray png = QByteArray::fromBase64(reply.value(QStringLiteral("data")).toString().toLatin1());
    QImage image = QImage::fromData(png, "PNG");
    if (image.isNull())
        fail(QStringLiteral("the screenshot is no PNG (%1 bytes)").arg(png.size()));
    return image;
}

// False when either capturing or writing fails, with the reason in lastError_.
bool HeadlessBrowser::saveScreenshot(const QString& path) {
    const QImage image = screenshot();
    if (image.isNull())
        return false;
    return image.save(path, "PNG") || fail(QStringLiteral("cannot write %1").arg(path));
}
