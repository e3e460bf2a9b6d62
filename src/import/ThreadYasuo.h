#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class DbOP;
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

    // Photos the decoder could not read: they keep no display copy and are not tried again. A
    // photo that failed for another reason (missing while renamed, a write that failed, memory)
    // is tried again in the next run.
    bool isUnreadable(const QString& path) const;

    // One run, on the calling thread (the worker calls it; tests may too). The photos are taken by
    // record id; each display copy is made under a temporary name and given the record's name of
    // the moment under PhotoRename::filesLock(). The run that leaves no photo to do marks
    // compression finished.
    void CompressOrder(const CompressionOrder& order);

    // Tests: called with the record id once a display copy is made, before it takes its name.
    static std::function<void(qint64 id)> copyMade;

private:
    void Execute();
    enum class PhotoOutcome { Made, Unreadable, Later };
    PhotoOutcome makeOne(DbOP& db, const CompressionOrder& order, qint64 id, const QString& name);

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
    QByteArray photo_, copy_;                 // worker thread only: one photo's bytes and its copy's
    std::atomic<int> runs_{0};
    std::thread thread_;
};

// The window is closing: a run ends before its next photo.
extern std::atomic<bool> appClosing;
