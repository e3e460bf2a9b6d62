#pragma once
#include <QEventLoop>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocket>
#include <functional>
#include <memory>

// Headless Chromium driven over the DevTools protocol, for tests of the pages the program serves.
// Every wait runs the event loop, so a server living on the test's own thread keeps answering.
class HeadlessBrowser {
  public:
    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Whether Chromium is installed, so a test can skip without it.
    static bool available();

    // Starts the browser and connects to its page, whose viewport is that size.
    bool start(QSize windowSize = QSize(1280, 800));
    bool running() const;

    // One protocol command; its result, or an object holding "error" (also on a timeout).
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 10000);

    // Opens the URL and waits for its load event; false when it cannot be loaded.
    bool navigate(const QString& url, int timeoutMs = 15000);
    // The script's value (promises awaited); undefined when it throws (lastError() says why).
    QJsonValue evaluate(const QString& js, int timeoutMs = 10000);
    // Until the script's value is true.
    bool waitFor(const QString& jsCondition, int timeoutMs = 10000);
    // A finger tap on the element's centre, as on a tablet. False when no element matches or
    // another one covers that point.
    bool tap(const QString& cssSelector);
    // The page's viewport in CSS pixels; mobile honours the page's viewport meta tag.
    bool setViewport(int width, int height, bool mobile);

    QImage screenshot();
    bool saveScreenshot(const QString& path);

    // Uncaught exceptions and console.error lines of the page since start.
    QStringList pageErrors() const { return pageErrors_; }
    QString lastError() const { return lastError_; }

  private:
    bool spinUntil(const std::function<bool()>& done, int timeoutMs);
    int readPort(int timeoutMs);
    QString pageSocketUrl(int port, int timeoutMs);
    void onMessage(const QString& text);
    bool fail(const QString& why);

    QTemporaryDir dir_;
    QProcess process_;
    std::unique_ptr<QWebSocket> socket_;
    int nextId_ = 1;
    QHash<int, QJsonObject> replies_;
    QHash<QString, int> eventCounts_;
    QStringList pageErrors_;
    QString lastError_;
    QEventLoop* loop_ = nullptr;
};
