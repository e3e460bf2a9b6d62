/*
 * Runs one process-wide pool. Foreground jobs go straight to QThreadPool with their priority.
 * Background jobs wait in their own queue, and startBackground() feeds them to the pool while
 * fewer than backgroundLanes() are running. Each background job that ends gives back its lane and
 * calls startBackground() again, so the queue drains without a caller. An open Browsing object, or
 * a foreground job started within the last 2 s, cuts the lanes to one.
 */
#include "imaging/ImageWork.h"

#include <QThread>
#include <algorithm>
#include <chrono>

namespace {

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A customer who stepped or zoomed this recently is still browsing.
constexpr qint64 BrowsingMs = 2000;

int cores() {
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

ImageWork& ImageWork::instance() {
    static ImageWork work;
    return work;
}

ImageWork::ImageWork() {
    // cores + 1 threads, so even with every background lane busy a foreground job finds a free
    // thread.
    pool_.setMaxThreadCount(cores() + 1);
    pool_.setObjectName(QStringLiteral("ImageWork"));
}

void ImageWork::run(Priority p, std::function<void()> job) {
    // Someone looks at what these jobs make: the background copies give way for a while.
    if (p > Priority::Import)
        lastForeground_ = nowMs();
    pool_.start(std::move(job), int(p));
}

bool ImageWork::browsingNow() const {
    // lastForeground_ starts far in the past, so nobody counts as browsing before the first
    // foreground job.
    return browsers_.load() > 0 || nowMs() - lastForeground_.load() < BrowsingMs;
}

int ImageWork::backgroundLanes() const {
    return browsingNow() ? 1 : cores();
}

int ImageWork::backgroundPending() const {
    std::lock_guard lock(mutex_);
    return backgroundRunning_ + int(backgroundQueue_.size());
}

void ImageWork::background(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        backgroundQueue_.push_back(std::move(job));
    }
    startBackground();
}

void ImageWork::startBackground() {
    std::lock_guard lock(mutex_);
    // Fewer lanes never stop running jobs; they only hold back new starts.
    const int lanes = backgroundLanes();
    while (backgroundRunning_ < lanes && !backgroundQueue_.empty()) {
        std::function<void()> job = std::move(backgroundQueue_.front());
        backgroundQueue_.pop_front();
        ++backgroundRunning_;
        pool_.start(
            [this, job = std::move(job)] {
                try {
                    job();
                } catch (...) {
                    // A job reports its own failures; the lane is given back whatever happened.
                }
                {
                    // The lock closes before startBackground(), which takes the same non-recursive
                    // mutex.
                    std::lock_guard done(mutex_);
                    --backgroundRunning_;
                }
                startBackground();
            },
            int(Priority::Background));
    }
}

ImageWork::Browsing::Browsing() {
    ++ImageWork::instance().browsers_;
}

ImageWork::Browsing::~Browsing() {
    ImageWork& w = ImageWork::instance();
    --w.browsers_;
    // When the last browser leaves, the queue refills its lanes at once, unless a foreground job
    // started under 2 s ago. In that case only one lane runs until a later job ends.
    w.startBackground();
}

// Whether anything still runs or waits is checked again under the lock, and the wait repeats until
// nothing does.
void ImageWork::waitForDone() {
    for (;;) {
        pool_.waitForDone();
        std::lock_guard lock(mutex_);
        if (backgroundRunning_ == 0 && backgroundQueue_.empty())
            return;
    }
}
