#include "ThreadYasuo.h"

#include "Compression.h"
#include "PhotoFiles.h"
#include "core/DbOP.h"
#include "core/PhotoRename.h"
#include "shared/FaultPoint.h"
#include "shared/PhotoImage.h"
#include "shared/SafeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <new>
#include <opencv2/core.hpp>
#include <vector>

std::atomic<bool> appClosing{false};

ThreadYasuo::ThreadYasuo() : thread_([this] { Execute(); }) {}

ThreadYasuo::~ThreadYasuo() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++generation_;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ThreadYasuo::post(Message m, const CompressionOrder& order) {
    {
        std::lock_guard lock(mutex_);
        // A worker told to stay idle drops the run in hand before its next photo.
        if (m == YM_NO_RUN)
            ++generation_;
        queue_.push_back({m, order});
    }
    wake_.notify_all();
}

void ThreadYasuo::waitUntilBetweenPhotos() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !inPhoto_; });
}

void ThreadYasuo::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool ThreadYasuo::isUnreadable(const QString& path) const {
    std::lock_guard lock(mutex_);
    return unreadable_.count(path) > 0;
}

void ThreadYasuo::Execute() {
    for (;;) {
        Posted p;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_)
                return;
            p = queue_.front();
            queue_.pop_front();
            busy_ = true;
        }
        switch (p.message) {
        case YM_RUN:
            try {
                CompressOrder(p.order);
            } catch (const std::exception&) {
                // Whatever went wrong, the worker stays for the next run.
            }
            ++runs_;
            break;
        case YM_NO_RUN:
            break;
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

std::function<void(qint64)> ThreadYasuo::copyMade;

ThreadYasuo::PhotoOutcome ThreadYasuo::makeOne(DbOP& db, const CompressionOrder& order, qint64 id,
                                               const QString& name) {
    const QDir displayDir(order.displayFolder);
    // Not a ".jpg": the photo lists never show it, and no photo can be called so.
    const QString temporary = displayDir.filePath(QStringLiteral(".%1.yasuo").arg(id));
    const QString source = QDir(order.copyFolder).filePath(name);
    auto later = [&] {
        QFile::remove(temporary);
        return PhotoOutcome::Later;
    };
    if (!SafeName::isSafe(name))
        return PhotoOutcome::Later;
    DisplayCopyResult r;
    try {
        // Missing while it is being renamed, or not readable just now: tried again next run.
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return PhotoOutcome::Later;
        // Into the kept buffer: readAll() would allocate the whole file again for every photo.
        const qint64 length = in.size();
        photo_.resize(qsizetype(length));
        if (in.read(photo_.data(), length) != length)
            return PhotoOutcome::Later;
        in.close();
        if (FaultPoint::fails("yasuo.memory"))
            throw std::bad_alloc();
        r = maker_->make(photo_, copy_, order.screen);
    } catch (const cv::Exception&) {
        return PhotoOutcome::Unreadable;
    } catch (const std::exception&) {
        // Short of memory or the like: nothing is wrong with the photo itself.
        photo_ = QByteArray();
        copy_ = QByteArray();
        maker_ = std::make_unique<DisplayCopyMaker>();
        return PhotoOutcome::Later;
    }
    if (!r.ok)
        return PhotoOutcome::Unreadable;
    QFile out(temporary);
    if (FaultPoint::fails("yasuo.write") || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(copy_) != copy_.size() || !out.flush()) {
        out.close();
        return later();
    }
    out.close();
    if (copyMade)
        copyMade(id);

    // The photo's name cannot change from here until its copy and record agree.
    const std::lock_guard<std::mutex> naming(PhotoRename::filesLock());
    if (!db.OpenSql(QStringLiteral("select littlename, isyasuo from picsave where ID = ?"), {id}) || db.Eof())
        return later(); // the photo is gone, or the record cannot be read now
    if (db.flag(QStringLiteral("isyasuo"))) {
        QFile::remove(temporary); // made meanwhile by the viewer
        return PhotoOutcome::Made;
    }
    const QString current = db.field(QStringLiteral("littlename"));
    if (!SafeName::isSafe(current))
        return later();
    const QString target = displayDir.filePath(current);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return later();
    if (!QFile::rename(temporary, target))
        return later();
    const QString factor = factorText(r.factor);
    if (db.ExecSql(QStringLiteral("update picsave set suofang = ?, suofang1 = ?, isyasuo = 1 where ID = ?"),
                   {factor, factor, id}) != 1) {
        // Unrecorded, the copy would be made again anyway; the viewer makes its own meanwhile.
        QFile::remove(target);
        return PhotoOutcome::Later;
    }
    return PhotoOutcome::Made;
}

void ThreadYasuo::CompressOrder(const CompressionOrder& order) {
    int generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    auto cancelled = [&] {
        std::lock_guard lock(mutex_);
        return generation != generation_ || quit_;
    };
    // An empty folder name would mean the current folder.
    if (yasuoDone || order.copyFolder.isEmpty() || order.displayFolder.isEmpty())
        return;
    std::unique_ptr<DbOP> db;
    try {
        db = std::make_unique<DbOP>();
    } catch (const DbOpenError&) {
        return; // the photos keep no display copy until a later run
    }
    // By record id: a rename changes a photo's name, never its id.
    struct Photo {
        qint64 id;
        QString name;
        bool done;
    };
    std::vector<Photo> photos;
    if (!db->OpenSql(QStringLiteral("select ID, littlename, isyasuo from picsave where cusinfoID = ? order by ID"),
                     {order.orderId}))
        return;
    for (; !db->atEnd(); db->next())
        photos.push_back({db->field(QStringLiteral("ID")).toLongLong(), db->field(QStringLiteral("littlename")),
                          db->flag(QStringLiteral("isyasuo"))});
    if (photos.empty())
        return;
    QDir().mkpath(order.displayFolder);
    // Temporary copies of a run that was cut off (the program ended mid-photo).
    QDir displayDir(order.displayFolder);
    for (const QString& f : displayDir.entryList({QStringLiteral(".*.yasuo")}, QDir::Files | QDir::Hidden))
        displayDir.remove(f);
    if (!maker_)
        maker_ = std::make_unique<DisplayCopyMaker>();

    size_t handled = 0;
    const QDir copyDir(order.copyFolder);
    for (const Photo& photo : photos) {
        if (yasuoStop || appClosing || cancelled())
            return;
        const QString path = copyDir.filePath(photo.name);
        if (photo.done || isUnreadable(path)) {
            ++handled;
            continue;
        }
        {
            // The stop test and taking the photo in hand are one step, so a sender waiting for the
            // worker to be between photos cannot slip in between them.
            std::lock_guard lock(mutex_);
            if (yasuoStop || appClosing || generation != generation_ || quit_)
                return;
            inPhoto_ = true;
        }
        PhotoOutcome outcome = PhotoOutcome::Later;
        try {
            outcome = makeOne(*db, order, photo.id, photo.name);
        } catch (const std::exception&) {
            outcome = PhotoOutcome::Later; // one photo never ends the run
        }
        if (outcome != PhotoOutcome::Later)
            ++handled;
        {
            std::lock_guard lock(mutex_);
            inPhoto_ = false;
            // One unreadable photo costs nothing else: it is skipped from now on.
            if (outcome == PhotoOutcome::Unreadable)
                unreadable_.insert(path);
        }
        idle_.notify_all();
    }
    if (handled == photos.size()) {
        std::lock_guard lock(mutex_);
        // A stop meanwhile may have moved on to another order: its flags are not ours to set.
        if (generation == generation_ && !quit_) {
            yasuoDone = true;
            yasuoStop = true;
        }
    }
}
