#include "orders/DisplayCopyWorker.h"
#include "platform/Log.h"

#include "orders/PhotoFiles.h"
#include "data/DbOP.h"
#include "orders/DisplayCopyOnDemand.h"
#include "orders/PhotoRename.h"
#include "platform/FaultPoint.h"
#include "imaging/ImageWork.h"
#include "imaging/PhotoImage.h"
#include "platform/SafeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <opencv2/core.hpp>
#include <vector>

DisplayCopyWorker::DisplayCopyWorker(int parallel)
    : parallel_(parallel > 0 ? parallel : std::max(1, QThread::idealThreadCount())), thread_([this] { Execute(); }) {}

DisplayCopyWorker::~DisplayCopyWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++generation_;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void DisplayCopyWorker::post(Message m, const CompressionOrder& order) {
    {
        std::lock_guard lock(mutex_);
        // A worker told to stay idle drops the run in hand before its next photo.
        if (m == YM_NO_RUN)
            ++generation_;
        queue_.push_back({m, order});
    }
    wake_.notify_all();
}

bool DisplayCopyWorker::waitUntilBetweenPhotos(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (timeoutMs < 0) {
        idle_.wait(lock, [this] { return inHand_ == 0; });
        return true;
    }
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return inHand_ == 0; });
}

bool DisplayCopyWorker::betweenPhotos() const {
    std::lock_guard lock(mutex_);
    return inHand_ == 0;
}

void DisplayCopyWorker::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool DisplayCopyWorker::isUnreadable(const QString& path) const {
    std::lock_guard lock(mutex_);
    return unreadable_.count(path) > 0;
}

void DisplayCopyWorker::Execute() {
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

std::function<void(qint64)> DisplayCopyWorker::copyMade;

DisplayCopyWorker::PhotoOutcome DisplayCopyWorker::place(DbOP& db, const CompressionOrder& order, qint64 id,
                                             const QString& temp, float factor) {
    auto later = [&] {
        QFile::remove(temp);
        return PhotoOutcome::Later;
    };
    if (copyMade)
        copyMade(id);
    // The photo's name cannot change from here until its copy and record agree.
    const std::lock_guard<std::mutex> naming(PhotoRename::filesLock());
    const DbRows rows =
        db.query(QStringLiteral("select littlename, isyasuo from picsave where ID = ?"), {id});
    if (!rows || rows.Eof())
        return later(); // the photo is gone, or the record cannot be read now
    if (rows.flag(QStringLiteral("isyasuo"))) {
        QFile::remove(temp); // made meanwhile by the viewer
        return PhotoOutcome::Made;
    }
    const QString current = rows.field(QStringLiteral("littlename"));
    if (!SafeName::isSafe(current))
        return later();
    const QString target = QDir(order.displayFolder).filePath(current);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return later();
    if (!QFile::rename(temp, target))
        return later();
    const QString f = factorText(factor);
    if (db.ExecSql(QStringLiteral("update picsave set suofang = ?, suofang1 = ?, isyasuo = 1 where ID = ?"),
                   {f, f, id}) != 1) {
        // Unrecorded, the copy would be made again anyway; the viewer makes its own meanwhile.
        QFile::remove(target);
        return PhotoOutcome::Later;
    }
    return PhotoOutcome::Made;
}

bool DisplayCopyWorker::takesPhotos(int generation) const {
    return !stop_ && !closing_ && generation == generation_ && !quit_;
}

void DisplayCopyWorker::CompressOrder(const CompressionOrder& order) {
    int generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    // An empty folder name would mean the current folder.
    if (done_ || order.copyFolder.isEmpty() || order.displayFolder.isEmpty())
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
    DbRows rows = db->query(
        QStringLiteral("select ID, littlename, isyasuo from picsave where cusinfoID = ? order by ID"),
        {order.orderId});
    if (!rows)
        return;
    for (; !rows.atEnd(); rows.next())
        photos.push_back({rows.field(QStringLiteral("ID")).toLongLong(),
                          rows.field(QStringLiteral("littlename")), rows.flag(QStringLiteral("isyasuo"))});
    if (photos.empty())
        return;
    QDir().mkpath(order.displayFolder);
    // Temporary copies of a run that was cut off (the program ended mid-photo).
    const QDir displayDir(order.displayFolder);
    for (const QString& f : displayDir.entryList({QStringLiteral(".*.yasuo")}, QDir::Files | QDir::Hidden))
        QFile::remove(displayDir.filePath(f));
    const QDir copyDir(order.copyFolder);

    // Finished pictures come back from the service's threads to this one, which records them.
    struct Finished {
        size_t index;
        DisplayCopyOnDemand::Made made;
    };
    std::deque<Finished> finished;
    std::condition_variable arrived;
    size_t next = 0;
    size_t handled = 0;
    int inFlight = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Taking a photo and the stop test are one step, so a sender waiting for the worker to be
        // between photos cannot slip in between them.
        while (inFlight < parallel_ && next < photos.size() && takesPhotos(generation)) {
            const size_t i = next++;
            const Photo& photo = photos[i];
            const QString source = copyDir.filePath(photo.name);
            const QString name = photo.name;
            if (photo.done || unreadable_.count(source)) {
                ++handled;
                continue;
            }
            if (!SafeName::isSafe(photo.name))
                continue; // tried again once the record is mended
            ++inFlight;
            ++inHand_;
            const QString temp = displayDir.filePath(QStringLiteral(".%1.yasuo").arg(photo.id));
            const QSize screen = order.screen;
            const QString copyFolder = order.copyFolder;
            ImageWork::instance().background([this, &finished, &arrived, i, copyFolder, name, temp, screen,
                                              generation] {
                DisplayCopyOnDemand::Made m;
                bool go = false;
                {
                    std::lock_guard l(mutex_);
                    go = takesPhotos(generation);
                }
                // Stopped while it waited for a lane: not begun, tried in a later run.
                if (go)
                    m = DisplayCopyOnDemand::makeTemp(copyFolder, name, temp, screen);
                std::lock_guard l(mutex_);
                finished.push_back({i, m});
                arrived.notify_all();
            });
        }
        if (inFlight == 0)
            break;
        arrived.wait(lock, [&] { return !finished.empty(); });
        const Finished f = finished.front();
        finished.pop_front();
        lock.unlock();
        const Photo& photo = photos[f.index];
        const QString source = copyDir.filePath(photo.name);
        const QString temp = displayDir.filePath(QStringLiteral(".%1.yasuo").arg(photo.id));
        PhotoOutcome outcome = f.made.outcome == DisplayCopyOnDemand::Made::Outcome::Unreadable
                                   ? PhotoOutcome::Unreadable
                                   : PhotoOutcome::Later;
        try {
            if (f.made.ok)
                outcome = place(*db, order, photo.id, temp, f.made.factor);
        } catch (const std::exception& e) {
            QFile::remove(temp);
            outcome = PhotoOutcome::Later; // one photo never ends the run
            Log::error(QStringLiteral("显示副本"), QStringLiteral("%1：%2").arg(source, QString::fromLocal8Bit(e.what())));
        }
        lock.lock();
        --inFlight;
        --inHand_;
        if (outcome != PhotoOutcome::Later)
            ++handled;
        // One unreadable photo costs nothing else: it is skipped from now on.
        if (outcome == PhotoOutcome::Unreadable) {
            unreadable_.insert(source);
            Log::error(QStringLiteral("显示副本"), QStringLiteral("照片无法读取，已跳过：%1").arg(source));
        }
        idle_.notify_all();
    }
    // A stop meanwhile may have moved on to another order: its flags are not ours to set.
    if (handled == photos.size() && generation == generation_ && !quit_) {
        done_ = true;
        stop_ = true;
    }
}
