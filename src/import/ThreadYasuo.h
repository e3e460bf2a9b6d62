#pragma once
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class DisplayCopyMaker;

// The order a compression run works on, handed over with the message that starts the run (the
// worker never reads the main window's members).
struct CompressionOrder {
    QString copyFolder;    // copypicrote: the photos
    QString displayFolder; // relittlepicrote: where the display copies go
    QString orderId;       // cusinfoID
    QSize screen;          // display copies fit this size
};

// The background compression worker: one long-lived thread that makes the display copies of the
// open order, one photo at a time, with its own database connection.
//
// Threads: post() and the sequences in Compression are called from the window thread; runs happen on
// the worker thread only, one after the other, so two runs never work at once. A run tests yasuoStop
// and the closing flag before each photo; waitUntilBetweenPhotos() lets a sender wait until the
// photo in hand is finished.
class ThreadYasuo {
public:
    enum Message { YM_NO_RUN = 1365, YM_RUN = 1366 };

    ThreadYasuo();
    ~ThreadYasuo(); // ends the thread after the photo in hand

    void post(Message m, const CompressionOrder& order = CompressionOrder());
    // Blocks until no photo is being worked on (the run may go on with the next one unless stopped).
    void waitUntilBetweenPhotos();
    // Blocks until every posted message was handled and no run is working (tests, shutdown).
    void waitIdle();
    // Runs completed since start (tests).
    int runsDone() const { return runs_; }

    // Photos found unreadable: they keep no display copy and are not tried again.
    bool isUnreadable(const QString& path) const;

    // One run, on the calling thread (the worker calls it; tests may too).
    void CompressOrder(const CompressionOrder& order);

private:
    void Execute();

    struct Posted {
        Message message;
        CompressionOrder order;
    };
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Posted> queue_;
    bool quit_ = false;
    bool busy_ = false;      // handling a message
    bool inPhoto_ = false;   // between reading a photo and recording its display copy
    std::set<QString> unreadable_;
    int generation_ = 0; // a stop makes the run in hand end before its next photo
    std::unique_ptr<DisplayCopyMaker> maker_; // worker thread only; keeps its buffers
    std::atomic<int> runs_{0};
    std::thread thread_;
};

// The window is closing: a run ends before its next photo.
extern std::atomic<bool> appClosing;
