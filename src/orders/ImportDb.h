#pragma once
#include "data/DbOP.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

// The import's database steps off the window thread: listing the source folder and storing the new
// order, marking it ready, undoing it. Each step runs on a thread of its own with a connection of
// its own (Qt SQL connections belong to the thread that opened them) and its result is handed to
// `done` on the owner's thread through its event loop; nothing waits for it there.
// Threads: run() and the destructor belong to the owner's thread; one step at a time. The
// destructor waits for a step under way (a statement waits at most DbOP::busyTimeoutMs for another
// connection's lock), so a step never outlives its owner; its result is then dropped.
class ImportDb {
public:
    explicit ImportDb(QObject* owner) : owner_(owner) {}
    ~ImportDb() { join(); }
    ImportDb(const ImportDb&) = delete;
    ImportDb& operator=(const ImportDb&) = delete;

    // T is a result with T::failure(message, detail) (a DbResult): it stands for a step that could
    // not run (no connection, or it threw), said as DbOP::execFailedText() and logged.
    template <class T>
    void run(std::function<T(DbOP&)> step, std::function<void(T)> done) {
        QObject* owner = owner_;
        start([owner, step = std::move(step), done = std::move(done)] {
            std::optional<T> result;
            const QString why = attempt([&](DbOP& db) { result.emplace(step(db)); });
            if (!result)
                result.emplace(T::failure(DbOP::execFailedText(), why));
            QMetaObject::invokeMethod(
                owner, [done, r = std::move(*result)]() mutable { done(std::move(r)); }, Qt::QueuedConnection);
        });
    }

    // Tests: called on the step's thread with its connection, before each step.
    static std::function<void(DbOP&)> connectionOpened;

private:
    // On the step's thread: opens the connection and runs body; empty, or what went wrong (logged).
    static QString attempt(const std::function<void(DbOP&)>& body);
    void start(std::function<void()> work);
    void join();

    QObject* owner_;
    std::thread thread_;
};
