#include "orders/ImportCopier.h"

#include "orders/PhotoFiles.h"

#include "platform/WholeFile.h"
#include "platform/FaultPoint.h"
#include "imaging/PhotoImage.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

struct ImportCopier::Shared {
    Job job;
    std::atomic<bool> abort{false};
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

ImportCopier::ImportCopier(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<int>::progressValueChanged, this, [this](int done) {
        const int n = static_cast<int>(job_.files.size());
        if (n > 0)
            emit progress((done * 100) / n);
    });
    connect(&watcher_, &QFutureWatcher<int>::finished, this, [this] {
        outcome_ = collect(job_, watcher_.future().results());
        emit finished();
    });
}

ImportCopier::~ImportCopier() {
    if (shared_)
        shared_->abort = true;
    watcher_.waitForFinished();
}

bool ImportCopier::isRunning() const {
    return watcher_.isRunning();
}

ImportCopier::Status ImportCopier::copyOne(const Job& job, int index, std::atomic<bool>& abort) {
    if (abort)
        return Status::Skipped;
    // One maker per pool thread keeps its decode and encode buffers from photo to photo.
    thread_local SmallCopyMaker maker;
    const QString name = job.files.at(index);
    if (!PhotoFiles::usableName(name))
        return Status::BadName;
    QFile src(QDir(job.sourceFolder).filePath(name));
    if (!src.exists())
        return Status::Missing;
    if (!src.open(QIODevice::ReadOnly)) {
        abort = true;
        return Status::ReadFailed;
    }
    const QByteArray bytes = src.readAll();
    if (bytes.size() != src.size() || src.error() != QFile::NoError) {
        abort = true;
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
        abort = true;
        return Status::WriteFailed;
    }
    FaultPoint::hit("import.copy");
    return Status::Copied;
}

ImportCopier::Outcome ImportCopier::collect(const Job& job, const QList<int>& statuses) {
    Outcome o;
    for (int i = 0; i < statuses.size() && i < job.files.size(); ++i) {
        const QString& f = job.files.at(i);
        switch (static_cast<Status>(statuses.at(i))) {
        case Status::Copied:
            o.copied << f;
            break;
        case Status::Unreadable:
            o.unreadable << f;
            break;
        case Status::BadName:
            o.badNames << f;
            break;
        case Status::ReadFailed:
        case Status::WriteFailed:
            if (!o.copyFailed) {
                o.failedPhoto = f;
                o.readFailed = static_cast<Status>(statuses.at(i)) == Status::ReadFailed;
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
    job_ = job;
    outcome_ = Outcome();
    shared_ = std::make_shared<Shared>();
    shared_->job = job;
    QList<int> indexes;
    for (int i = 0; i < job.files.size(); ++i)
        indexes << i;
    auto shared = shared_;
    watcher_.setFuture(QtConcurrent::mapped(indexes, [shared](int i) {
        return static_cast<int>(copyOne(shared->job, i, shared->abort));
    }));
}

ImportCopier::Outcome ImportCopier::run(const Job& job) {
    std::atomic<bool> abort{false};
    QList<int> indexes;
    for (int i = 0; i < job.files.size(); ++i)
        indexes << i;
    QFuture<int> f = QtConcurrent::mapped(indexes, [&](int i) { return static_cast<int>(copyOne(job, i, abort)); });
    f.waitForFinished();
    return collect(job, f.results());
}
