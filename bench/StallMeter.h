#pragma once
#include <QString>
#include <QTimer>
#include <chrono>
#include <utility>
#include <vector>

// How long the window thread's event loop went without running, while a benchmark drives the
// program's windows. A 1 ms timer on that thread marks each time the loop ran; a synchronous call
// the benchmark makes itself goes through call(), so the loop it blocks is counted even when no
// loop runs after it. Made, started and used on the window thread.
class StallMeter {
  public:
    // Gaps longer than thresholdMs count as stalls (default: one frame at 60 Hz).
    explicit StallMeter(double thresholdMs = 16.0);

    // Clears the figures and starts measuring.
    void start();
    // Counts the time since the loop last ran, then stops measuring.
    void stop();
    bool active() const { return timer_.isActive(); }

    // Runs f, which blocks the loop: the gap from the loop's last run to f's return is one stall.
    template <class F> decltype(auto) call(F&& f) {
        struct Done {
            StallMeter* meter;
            ~Done() { meter->mark(); }
        } done{this};
        return std::forward<F>(f)();
    }

    // Runs the event loop for ms milliseconds; starts the meter first if it is not running.
    void runFor(int ms);

    double longestMs() const;
    int stalls() const { return countOver(threshold_); } // gaps over the threshold
    int countOver(double ms) const;
    double thresholdMs() const { return threshold_; }
    // "longest 12.3 ms, 2 over 16 ms, 3051 gaps in 3.05 s"
    QString summary() const;

  private:
    using Clock = std::chrono::steady_clock;
    void mark(); // the loop runs again (or a blocking call ended): closes the current gap

    double threshold_;
    QTimer timer_;
    Clock::time_point started_, last_, stopped_;
    std::vector<double> gaps_;
};
