/*
 * Checks the shared image work service: queued jobs start in priority order, results come back on
 * the submitting thread, cancelled jobs and jobs whose receiver is gone report nothing, and
 * background work drops to one lane while a Browsing guard lives. Blocked fills every pool thread
 * with a job stuck on a semaphore, so anything submitted afterwards has to queue, and that is what
 * makes the order visible. Each test releases the blockers before waitForDone so that the pool
 * drains.
 */
#include "support/Eventually.h"
#include "imaging/ImageWork.h"

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Occupies every thread of the service until released, so what is queued meanwhile waits.
struct Blocked {
    // Each blocking job takes one permit, so releasing n permits frees exactly n threads.
    QSemaphore gate;
    // Counts blocking jobs that have really begun, so the constructor knows every thread is taken.
    std::atomic<int> started{0};
    // Permits still owed to blocked jobs; the destructor releases only these.
    int held;
    explicit Blocked(int threads) : held(threads) {
        for (int i = 0; i < threads; ++i)
            ImageWork::instance().submit<int>(
                ImageWork::Priority::Now, nullptr,
                [this] {
                    ++started;
                    gate.acquire();
                    return 0;
                },
                [](int) {});
        // Spin until every blocker runs; returning earlier could let a test job reach a free
        // thread and run out of order.
        while (started < threads)
            QThread::msleep(1);
    }
    void release(int threads) {
        // Counted before releasing so the destructor frees only the rest: with held 9, release(1)
        // leaves 8.
        held -= threads;
        gate.release(threads);
    }
    // A test that ended early leaves no thread blocked for the next one.
    ~Blocked() { gate.release(held); }
};

// The tests rely on the pool running this many jobs at once, because the Blocked constructor waits
// until all of them have started.
int poolThreads() {
    return std::max(1, QThread::idealThreadCount()) + 1;
}

} // namespace

TEST(ImageWork, QueuedJobsRunHighestPriorityFirstAndResultsComeBackOnTheWindowThread) {
    Blocked b(poolThreads());
    std::mutex m;
    std::vector<int> ran;
    std::vector<int> delivered;
    QObject receiver;
    // Captured before any job runs, so the delivery thread can be compared with this one.
    const Qt::HANDLE windowThread = QThread::currentThreadId();
    Qt::HANDLE deliveredOn = nullptr;
    auto queue = [&](ImageWork::Priority p, int tag) {
        ImageWork::instance().submit<int>(
            p, &receiver,
            [&, tag] {
                std::lock_guard l(m);
                ran.push_back(tag);
                return tag;
            },
            [&](int r) {
                deliveredOn = QThread::currentThreadId();
                delivered.push_back(r);
            });
    };
    // Submitted with the urgent job in the middle, so submission order cannot explain a first run
    // of tag 3.
    queue(ImageWork::Priority::Prefetch, 1);
    queue(ImageWork::Priority::Now, 3);
    queue(ImageWork::Priority::ReadAhead, 2);
    // One thread freed: it takes the most urgent job.
    b.release(1);
    // Wait for the single freed thread to take a job before freeing the rest; otherwise several
    // threads could start together and any tag could be recorded first.
    XP_WAIT_TRUE(([&] { std::lock_guard l(m); return !ran.empty(); }()), 5000);
    b.release(poolThreads() - 1);
    ImageWork::instance().waitForDone();
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran.front(), 3);
    // Deliveries are posted to the receiver's thread, so they arrive only when this thread
    // processes events.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(deliveredOn, windowThread);
}

TEST(ImageWork, ACancelledJobNeverRunsOrReportsAndAGoneReceiverHearsNothing) {
    Blocked b(poolThreads());
    std::atomic<int> ran{0};
    int delivered = 0;
    QObject kept;
    const ImageWork::Ticket cancelled = ImageWork::instance().submit<int>(
        ImageWork::Priority::Now, &kept, [&] { return ++ran; }, [&](int) { ++delivered; });
    auto gone = std::make_unique<QObject>();
    ImageWork::instance().submit<int>(
        ImageWork::Priority::Now, gone.get(), [&] { return ++ran; }, [&](int) { ++delivered; });
    // Cancelled while every thread is still blocked, so the job never gets the chance to start.
    cancelled.cancel();
    EXPECT_TRUE(cancelled.cancelled());
    b.release(poolThreads());
    ImageWork::instance().waitForDone();
    // The receiver goes after its job has run but before events are processed, so its queued
    // delivery must be dropped: ran ends at 1, while delivered stays 0.
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(delivered, 0);
}

TEST(ImageWork, BackgroundWorkUsesEveryCoreUnlessSomeoneBrowses) {
    const int cores = std::max(1, QThread::idealThreadCount());
    // A foreground job a moment ago counts as browsing; wait until that has passed.
    XP_WAIT_EQ(ImageWork::instance().backgroundLanes(), cores, 5000);
    {
        // While this guard lives, background work is held to a single lane.
        const ImageWork::Browsing viewerOpen;
        EXPECT_EQ(ImageWork::instance().backgroundLanes(), 1);
        std::atomic<int> running{0}, most{0};
        for (int i = 0; i < 4; ++i)
            ImageWork::instance().background([&] {
                const int now = ++running;
                // Records the highest overlap seen; four 20 ms jobs would overlap if more than one
                // lane ran them.
                most = std::max(most.load(), now);
                QThread::msleep(20);
                --running;
            });
        ImageWork::instance().waitForDone();
        EXPECT_EQ(most.load(), 1);
    }
    // With the guard gone, every core is available to background work again.
    EXPECT_EQ(ImageWork::instance().backgroundLanes(), cores);
}
