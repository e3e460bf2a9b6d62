#pragma once
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Copies the photos of an import into the order's copy folder, byte for byte, and writes their
// small copies, several photos at once on the thread pool.
// Threads: start() and the signals belong to the window thread; the photos are handled on pool
// threads, each with its own small-copy maker.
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
    ~ImportCopier() override;

    void start(const Job& job);
    bool isRunning() const;
    const Outcome& outcome() const { return outcome_; }

    // For tests and benchmarks: the whole job on the calling thread's pool, waiting for the end.
    static Outcome run(const Job& job);

signals:
    void progress(int percent);
    void finished();

private:
    enum class Status { Copied, Unreadable, BadName, Missing, ReadFailed, WriteFailed, Skipped };
    static Status copyOne(const Job& job, int index, std::atomic<bool>& abort);
    static Outcome collect(const Job& job, const QList<int>& statuses);

    struct Shared;
    std::shared_ptr<Shared> shared_;
    QFutureWatcher<int> watcher_;
    Job job_;
    Outcome outcome_;
};
