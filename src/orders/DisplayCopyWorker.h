#pragma once
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

class DbOP;
struct PhotoMeasure;
namespace DisplayCopyOnDemand {
struct Made;
}

// The order a compression run works on, handed over when the run is asked for (the worker never
// reads the main window's members).
struct CompressionOrder {
    QString copyFolder;    // copypicrote: the photos
    QString displayFolder; // relittlepicrote: where the display copies go
    QString orderId;       // cusinfoID
    QSize screen;          // display copies fit this size
};

// The background compression worker: makes the display copies of the open order, then takes the
// culling measures of its photos from those copies (PhotoMeasures), once per photo. One long-lived
// thread with its own database connection takes the runs asked for and records the copies; the
// pictures themselves are made on the image-work service's background lanes (both cores while
// nobody browses, one while someone does).
//
// Threads: run(), pause(), the state below and the sequences in Compression may be used from any
// thread; runs happen on the worker thread one after the other (or on a test's thread through
// makeDisplayCopies), so two runs never work at once. A run stops taking photos once stopped,
// closing or paused; copies in hand are finished and recorded.
class DisplayCopyWorker {
public:
    // parallel: photos in hand at once (0: one per core; the service decides how many run).
    explicit DisplayCopyWorker(int parallel = 0);
    ~DisplayCopyWorker(); // ends the thread once the photos in hand are done

    // The worker makes the order's missing display copies once the runs asked for before are done.
    void run(const CompressionOrder& order);
    // The worker stays idle: the run in hand takes no further photo (those in hand are finished and
    // recorded) and the runs still waiting are dropped, until the next run().
    void pause();
    // Blocks until no photo is being worked on (the run may go on with the next one unless stopped).
    // Tests and the end of the program only: the window thread waits through Compression::settle.
    // With a timeout in milliseconds: false if photos are still in hand then.
    bool waitUntilBetweenPhotos(int timeoutMs = -1);
    bool betweenPhotos() const;
    // Blocks until every run asked for was made or dropped and none is working (tests, shutdown).
    void waitIdle();
    // Runs completed since start (tests).
    int runsDone() const { return runsDone_; }

    // Background compression is to stop / stays stopped (tested before each photo).
    bool stopped() const { return stop_; }
    void setStopped(bool s) { stop_ = s; }
    // Every photo of the open order has its display copy.
    bool done() const { return done_; }
    void setDone(bool d) { done_ = d; }
    // The window is closing: a run takes no further photo.
    void setClosing(bool c) { closing_ = c; }

    // Photos the decoder could not read: they keep no display copy and are not tried again. A
    // photo that failed for another reason (missing while renamed, a write that failed, memory)
    // is tried again in the next run.
    bool isUnreadable(const QString& path) const;

    // One run, on the calling thread (the worker calls it; tests may too). The photos are taken by
    // record id; each display copy is made under a temporary name and given the record's name of
    // the moment under PhotoRename::filesLock(). The run that leaves no photo to do marks
    // compression finished.
    void makeDisplayCopies(const CompressionOrder& order);

    // Tests: called on the run's thread with the record id once a display copy is made, before it
    // takes its name.
    static std::function<void(qint64 id)> copyMade;
    // Tests: called on the service's thread with the record id before its measures are taken.
    static std::function<void(qint64 id)> measuring;

    // Told on the run's thread when measures were recorded (complete: false) and when a run ends
    // (complete: every photo of the order has its display copy and its measures, or can have none).
    // Set before the first run.
    void setMeasuresRecorded(std::function<void(const QString& orderId, bool complete)> told) {
        measuresRecorded_ = std::move(told);
    }

private:
    enum class PhotoOutcome { Made, Unreadable, Later };
    enum class MeasureOutcome { Recorded, None, Later };
    struct Run; // the state of one makeDisplayCopies

    // The worker thread: takes the runs asked for one after the other until the worker ends.
    void serveRuns();
    // The steps of a run. Opens the connection and reads the order's photos, clears what a cut-off
    // run left; false when there is nothing to do.
    bool beginRun(Run& run);
    // With mutex_ held: hands photos to the image-work service while lanes are free and the run
    // may take photos.
    void handOutPhotos(Run& run);
    void startCopy(Run& run, size_t index);
    // With mutex_ held: the same for the measures, once the copies are done.
    void handOutMeasures(Run& run);
    void startMeasure(Run& run, size_t index);
    // With lock held: the measures of the photos with a display copy and none yet.
    void measurePhotos(Run& run, std::unique_lock<std::mutex>& lock);
    MeasureOutcome recordMeasure(Run& run, size_t index, const std::optional<PhotoMeasure>& taken);
    // The photo's record names it otherwise than when the run began (or cannot be read).
    static bool renamedSince(Run& run, size_t index);
    // A copy came back: given its name and recorded (or given up for now).
    PhotoOutcome recordCopy(Run& run, size_t index, const DisplayCopyOnDemand::Made& made);
    // With mutex_ held: the photo is out of hand.
    void countPhoto(Run& run, size_t index, PhotoOutcome outcome);
    // With mutex_ held: a run that left no photo to do marks compression finished.
    void markDoneIfComplete(const Run& run);
    PhotoOutcome nameAndRecord(DbOP& db, const CompressionOrder& order, qint64 id, const QString& temp, float factor);
    bool takesPhotos(int generation) const;

    const int parallel_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<CompressionOrder> runs_; // asked for, not begun
    bool quit_ = false;
    bool busy_ = false; // a run is working
    int inHand_ = 0;    // photos between being taken and being recorded
    std::set<QString> unreadable_;
    std::function<void(const QString&, bool)> measuresRecorded_;
    int generation_ = 0; // a stop makes the run in hand take no further photo
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> closing_{false};
    std::atomic<int> runsDone_{0};
    std::thread thread_;
};
