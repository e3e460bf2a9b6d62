/*
 * A 1 ms precise timer calls mark() whenever the event loop gets to run, so gaps_ collects the
 * milliseconds between runs, and a long gap is a stall. start() resets the figures, stop() closes
 * the last gap, and the queries read gaps_ afterwards.
 */
#include "StallMeter.h"

#include <QEventLoop>
#include <algorithm>

StallMeter::StallMeter(double thresholdMs) : threshold_(thresholdMs) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { mark(); });
}

void StallMeter::start() {
    gaps_.clear();
    started_ = last_ = Clock::now();
    timer_.start();
}

void StallMeter::stop() {
    if (!active())
        return;
    // This must come before the timer stops, because mark() does nothing once active() is false
    // and the gap up to now would be lost.
    mark();
    timer_.stop();
    stopped_ = last_;
}

void StallMeter::runFor(int ms) {
    if (!active())
        start();
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void StallMeter::mark() {
    if (!active())
        return;
    const Clock::time_point now = Clock::now();
    gaps_.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
}

double StallMeter::longestMs() const {
    return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end());
}

int StallMeter::countOver(double ms) const {
    return int(std::count_if(gaps_.begin(), gaps_.end(), [ms](double g) { return g > ms; }));
}

QString StallMeter::summary() const {
    // While measuring, the span runs to now; after stop() it ends at the last mark.
    const Clock::time_point end = active() ? Clock::now() : stopped_;
    const double seconds = std::chrono::duration<double>(end - started_).count();
    return QStringLiteral("longest %1 ms, %2 over %3 ms, %4 gaps in %5 s")
        .arg(longestMs(), 0, 'f', 1)
        .arg(stalls())
        .arg(threshold_, 0, 'g')
        .arg(gaps_.size())
        .arg(seconds, 0, 'f', 2);
}
