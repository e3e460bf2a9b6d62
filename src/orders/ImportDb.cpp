/*
 * Runs each database step on a thread of its own: attempt opens a connection and turns anything
 * the step throws into a logged message, and start joins the step before launching the next.
 */
#include "orders/ImportDb.h"

#include "platform/Log.h"

std::function<void(DbOP&)> ImportDb::connectionOpened;

QString ImportDb::attempt(const std::function<void(DbOP&)>& body) {
    QString why;
    try {
        DbOP db;
        if (connectionOpened)
            connectionOpened(db);
        body(db);
        return QString();
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Any other thrown value still yields a text, so run() always has a failure detail.
        why = QStringLiteral("unknown failure");
    }
    Log::error(QStringLiteral("导入"), why);
    return why;
}

void ImportDb::start(std::function<void()> work) {
    // The step before has handed its result back already: it is at its end.
    join();
    thread_ = std::thread(std::move(work));
}

void ImportDb::join() {
    if (thread_.joinable())
        thread_.join();
}
