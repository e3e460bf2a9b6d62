#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Copies the photos of an import into the order's copy folder, byte for byte, and writes their
// small copies, several photos at once on the image-work service (ImageWork, priority Import).
// Threads: start(), the signals and the destructor belong to the window thread; the photos are
// handled on the service's threads, each with its own small-copy maker, and each photo's outcome
// comes back through the window thread's event loop.
class ImportCopier : public QObject {
    Q_OBJECT
public:
    struct Job {
        QString sourceFolder;
        QStringList files;
        QString copyFolder;
        QString littleFolder;
    };
    struct Outcome {
        QStringList copied;     // copied with their small copies, in listing order
        QStringList unreadable; // the decoder could not read them: nothing written
        QStringList badNames;   // names the program cannot carry: nothing read or written
        bool copyFailed = false; // a copy failed; the photos after it were left
        QString failedPhoto;     // the first photo whose copy failed
        bool readFailed = false; // it could not be read from the source (else: not written)
    };

    explicit ImportCopier(QObject* parent = nullptr);
    // The photos not begun are left; the destructor waits for those in hand.
    ~ImportCopier() override;

    void start(const Job& job);
    bool isRunning() const { return remaining_ > 0; }
    const Outcome& outcome() const { return outcome_; }

    // For tests and benchmarks: the whole job on the service, the calling thread waiting for the end.
    static Outcome run(const Job& job);

    // Tests: called on the copying thread with the photo's index once it is handled, before its
    // outcome is handed back.
    static std::function<void(int index)> photoHandled;

signals:
    void progress(int percent);
    void finished();

private:
    // NotRun: the photo's job ended without an outcome (counted as a failed copy).
    enum class Status { NotRun = 0, Copied, Unreadable, BadName, Missing, ReadFailed, WriteFailed, Skipped };
    struct Shared;
    // On a service thread: one photo, its outcome handed to copier (none: kept for run()).
    static void copyAndHandBack(ImportCopier* copier, const std::shared_ptr<Shared>& shared, int index);
    static Status copyGuarded(Shared& shared, int index);
    static Status copyOne(const Job& job, int index, Shared& shared);
    static Outcome collect(const Job& job, const std::vector<Status>& statuses);
    // Window thread: one photo's outcome came back.
    void photoDone(const std::shared_ptr<Shared>& from, int index, Status status);

    std::shared_ptr<Shared> shared_;
    std::vector<Status> statuses_;
    int remaining_ = 0;
    int percent_ = -1;
    Outcome outcome_;
};
