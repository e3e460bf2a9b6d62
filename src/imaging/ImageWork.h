#pragma once
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The one place photos are decoded, resized and encoded: a pool of its own with priorities and
// cancellation, so the window thread never decodes and never waits for a picture.
//
// Threading contract:
// - submit() and cancel() may be called from any thread; jobs run on the pool's threads and must
//   not touch widgets or a database connection of another thread.
// - The result of a submitted job is handed to `done` on the receiver's thread through its event
//   loop, and only if the ticket was not cancelled and the receiver still exists.
// - Background jobs (the display copies of an order) run at most backgroundLanes() at once: both
//   cores while nobody browses, one while someone does. The pool keeps one thread more than the
//   cores, so a job the customer waits for never queues behind background work.
class ImageWork {
public:
    // Higher runs first among queued jobs. Import: the copies and small copies of an import (nobody
    // browses meanwhile); Thumbnail: the workspace lists' tiles; the others are the viewer's.
    enum class Priority { Background = 0, Import = 1, Thumbnail = 2, Prefetch = 3, ReadAhead = 4, Now = 5 };

    // Cancelling is a flag the job and the hand-back test; a job not yet started never runs.
    class Ticket {
    public:
        Ticket() = default;
        void cancel() const {
            if (flag_)
                flag_->store(true);
        }
        bool cancelled() const { return flag_ && flag_->load(); }
        bool valid() const { return flag_ != nullptr; }

    private:
        friend class ImageWork;
        std::shared_ptr<std::atomic<bool>> flag_;
    };

    static ImageWork& instance();

    template <class T>
    Ticket submit(Priority p, QObject* receiver, std::function<T()> job, std::function<void(T)> done) {
        Ticket t;
        t.flag_ = std::make_shared<std::atomic<bool>>(false);
        QPointer<QObject> to(receiver);
        auto flag = t.flag_;
        run(p, [flag, to, job = std::move(job), done = std::move(done)]() mutable {
            if (flag->load())
                return;
            T result{};
            try {
                result = job();
            } catch (...) {
                // The receiver is told all the same, with an empty result.
            }
            if (flag->load() || !to)
                return;
            QMetaObject::invokeMethod(
                to.data(),
                [flag, done = std::move(done), result = std::move(result)]() mutable {
                    if (!flag->load())
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
        return t;
    }

    // A job that hands back its result itself, if it has one: queued by priority like submit().
    void start(Priority p, std::function<void()> job) { run(p, std::move(job)); }

    // A background job: runs once a lane is free; `job` is called on a pool thread.
    void background(std::function<void()> job);
    // How many background jobs may run at once now.
    int backgroundLanes() const;
    // Background jobs running or waiting for a lane.
    int backgroundPending() const;

    // Someone browses while a Browsing object lives (the viewer is open).
    class Browsing {
    public:
        Browsing();
        ~Browsing();
        Browsing(const Browsing&) = delete;
        Browsing& operator=(const Browsing&) = delete;
    };

    // Tests and the end of the program: every job started has ended.
    void waitForDone();

private:
    ImageWork();
    void run(Priority p, std::function<void()> job);
    void startBackground();
    bool browsingNow() const;

    QThreadPool pool_;
    mutable std::mutex mutex_;
    std::atomic<int> browsers_{0};
    std::atomic<qint64> lastForeground_{-1000000};
    int backgroundRunning_ = 0;
    std::deque<std::function<void()>> backgroundQueue_;
};
