#include "orders/ImportCopier.h"

#include "orders/PhotoFiles.h"

#include "platform/Log.h"
#include "platform/FaultPoint.h"
#include "imaging/ImageWork.h"
#include "imaging/PhotoImage.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

// One job's state, shared by its photos' work on the service's threads and the copier. A photo
// hands its outcome back itself while the copier is there; the copier's end waits for the photos
// under way, so none writes or hands back afterwards.
struct ImportCopier::Shared {
    explicit Shared(const Job& j) : job(j) {}
    const Job job;
    std::atomic<bool> abort{false}; // a copy failed: no further photo is copied
    std::mutex mutex;
    std::condition_variable changed;
    bool gone = false; // the copier ended: nothing is handed back
    int inHand = 0;    // photos being copied now
    // run(): the outcomes, and how many photos ended.
    std::vector<Status> statuses;
    int ended = 0;
};

namespace {

// Written under a temporary name and renamed when complete: a photo is never left cut short under
// its real name.
bool writeAll(const QString& path, const QByteArray& bytes) {
    // Stands in for a disk that fills up or a share that goes away.
    if (FaultPoint::fails("import.write"))
        return false;
    return WholeFile::write(path, bytes);
}

} // namespace

std::function<void(int)> ImportCopier::photoHandled;

ImportCopier::ImportCopier(QObject* parent) : QObject(parent) {}

ImportCopier::~ImportCopier() {
    if (!shared_)
        return;
    std::unique_lock lock(shared_->mutex);
    shared_->gone = true;
    shared_->abort = true;
    // Nothing of the import is written once the copier is gone.
    shared_->changed.wait(lock, [this] { return shared_->inHand == 0; });
}

void ImportCopier::copyAndHandBack(ImportCopier* copier, const std::shared_ptr<Shared>& shared, int index) {
    {
        std::lock_guard lock(shared->mutex);
        if (shared->gone)
            return;
        ++shared->inHand;
    }
    const Status status = shared->abort ? Status::Skipped : copyGuarded(*shared, index);
    if (photoHandled)
        photoHandled(index);
    {
        std::lock_guard lock(shared->mutex);
        if (!copier) {
            shared->statuses[size_t(index)] = status;
            ++shared->ended;
        } else if (!shared->gone) {
            QMetaObject::invokeMethod(
                copier, [copier, shared, index, status] { copier->photoDone(shared, index, status); },
                Qt::QueuedConnection);
        }
        --shared->inHand;
    }
    shared->changed.notify_all();
}

ImportCopier::Status ImportCopier::copyGuarded(Shared& shared, int index) {
    try {
        return copyOne(shared.job, index, shared);
    } catch (const std::exception& e) {
        // Short of memory, say: the import stops and is undone rather than lose a photo unsaid.
        Log::error(QStringLiteral("导入"), QStringLiteral("%1：%2").arg(shared.job.files.at(index),
                                                                          QString::fromLocal8Bit(e.what())));
    } catch (...) {
        Log::error(QStringLiteral("导入"), shared.job.files.at(index));
    }
    shared.abort = true;
    return Status::ReadFailed;
}

ImportCopier::Status ImportCopier::copyOne(const Job& job, int index, Shared& shared) {
    // One maker per service thread keeps its decode and encode buffers from photo to photo.
    thread_local SmallCopyMaker maker;
    const QString name = job.files.at(index);
    if (!PhotoFiles::usableName(name))
        return Status::BadName;
    QFile src(QDir(job.sourceFolder).filePath(name));
    if (!src.exists())
        return Status::Missing;
    if (!src.open(QIODevice::ReadOnly)) {
        shared.abort = true;
        return Status::ReadFailed;
    }
    const QByteArray bytes = src.readAll();
    if (bytes.size() != src.size() || src.error() != QFile::NoError) {
        shared.abort = true;
        return Status::ReadFailed;
    }
    src.close();
    // A photo the decoder cannot read is not part of the order: nothing of it is written.
    QByteArray small;
    const SmallCopyResult r = maker.make(bytes, small);
    if (!r.ok)
        return Status::Unreadable;
    if (!writeAll(QDir(job.copyFolder).filePath(name), bytes) ||
        !writeAll(QDir(job.littleFolder).filePath(name), small)) {
        shared.abort = true;
        return Status::WriteFailed;
    }
    FaultPoint::hit("import.copy");
    return Status::Copied;
}

ImportCopier::Outcome ImportCopier::collect(const Job& job, const std::vector<Status>& statuses) {
    Outcome o;
    for (size_t i = 0; i < statuses.size() && i < size_t(job.files.size()); ++i) {
        const QString& f = job.files.at(qsizetype(i));
        switch (statuses[i]) {
        case Status::Copied:
            o.copied << f;
            break;
        case Status::Unreadable:
            o.unreadable << f;
            break;
        case Status::BadName:
            o.badNames << f;
            break;
        case Status::NotRun:
        case Status::ReadFailed:
        case Status::WriteFailed:
            if (!o.copyFailed) {
                o.failedPhoto = f;
                o.readFailed = statuses[i] == Status::ReadFailed;
            }
            o.copyFailed = true;
            break;
        case Status::Missing: // gone from the source folder before it was copied
        case Status::Skipped:
            break;
        }
    }
    return o;
}

void ImportCopier::start(const Job& job) {
    auto shared = std::make_shared<Shared>(job);
    shared_ = shared;
    outcome_ = Outcome();
    const int n = static_cast<int>(job.files.size());
    statuses_.assign(size_t(n), Status::NotRun);
    remaining_ = n;
    percent_ = -1;
    if (n == 0) {
        QMetaObject::invokeMethod(
            this, [this, shared] { photoDone(shared, -1, Status::Skipped); }, Qt::QueuedConnection);
        return;
    }
    // In listing order; the service runs as many at once as it has threads.
    for (int i = 0; i < n; ++i)
        ImageWork::instance().start(ImageWork::Priority::Import,
                                    [this, shared, i] { copyAndHandBack(this, shared, i); });
}

void ImportCopier::photoDone(const std::shared_ptr<Shared>& from, int index, Status status) {
    if (from != shared_)
        return; // of a job started before
    if (index >= 0) {
        statuses_[size_t(index)] = status;
        --remaining_;
        const int n = static_cast<int>(statuses_.size());
        const int percent = ((n - remaining_) * 100) / n;
        if (percent != percent_) {
            percent_ = percent;
            emit progress(percent);
        }
    }
    if (remaining_ > 0)
        return;
    outcome_ = collect(from->job, statuses_);
    emit finished();
}

ImportCopier::Outcome ImportCopier::run(const Job& job) {
    auto shared = std::make_shared<Shared>(job);
    const int n = static_cast<int>(job.files.size());
    shared->statuses.assign(size_t(n), Status::NotRun);
    for (int i = 0; i < n; ++i)
        ImageWork::instance().start(ImageWork::Priority::Import, [shared, i] { copyAndHandBack(nullptr, shared, i); });
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->ended == n; });
    return collect(job, shared->statuses);
}
