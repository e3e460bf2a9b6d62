#include "orders/DisplayCopyWorker.h"
#include "platform/Log.h"

#include "orders/PhotoFiles.h"
#include "orders/PhotoMeasures.h"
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
    : parallel_(parallel > 0 ? parallel : std::max(1, QThread::idealThreadCount())), thread_([this] { serveRuns(); }) {}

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

void DisplayCopyWorker::run(const CompressionOrder& order) {
    {
        std::lock_guard lock(mutex_);
        runs_.push_back(order);
    }
    wake_.notify_all();
}

void DisplayCopyWorker::pause() {
    {
        std::lock_guard lock(mutex_);
        // The run in hand drops out before its next photo; the runs asked for before the pause
        // are not begun.
        ++generation_;
        runs_.clear();
    }
    idle_.notify_all();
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
    idle_.wait(lock, [this] { return runs_.empty() && !busy_; });
}

bool DisplayCopyWorker::isUnreadable(const QString& path) const {
    std::lock_guard lock(mutex_);
    return unreadable_.count(path) > 0;
}

void DisplayCopyWorker::serveRuns() {
    for (;;) {
        CompressionOrder order;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !runs_.empty(); });
            if (quit_)
                return;
            order = runs_.front();
            runs_.pop_front();
            busy_ = true;
        }
        try {
            makeDisplayCopies(order);
        } catch (const std::exception&) {
            // Whatever went wrong, the worker stays for the next run.
        }
        // Copies the viewer asks for now and then need no kept buffers.
        DisplayCopyOnDemand::releaseBuffers();
        ++runsDone_;
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

std::function<void(qint64)> DisplayCopyWorker::copyMade;
std::function<void(qint64)> DisplayCopyWorker::measuring;

DisplayCopyWorker::PhotoOutcome DisplayCopyWorker::nameAndRecord(DbOP& db, const CompressionOrder& order, qint64 id,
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

struct DisplayCopyWorker::Run {
    // By record id: a rename changes a photo's name, never its id.
    struct Photo {
        qint64 id;
        QString name;
        bool done;     // has its display copy
        bool measured; // has its measures
    };
    // Finished pictures come back from the service's threads to the run's thread, which records them.
    struct Finished {
        size_t index;
        DisplayCopyOnDemand::Made made;
        std::optional<PhotoMeasure> measure; // a measure's result (a copy's made is then empty)
    };

    explicit Run(const CompressionOrder& o) : order(o), copyDir(o.copyFolder), displayDir(o.displayFolder) {}
    // With the worker's lock held: waits for the next photo out of the service's hands and returns
    // it with the lock released.
    Finished take(std::unique_lock<std::mutex>& lock) {
        arrived.wait(lock, [&] { return !finished.empty(); });
        const Finished f = finished.front();
        finished.pop_front();
        lock.unlock();
        return f;
    }
    QString source(size_t i) const { return copyDir.filePath(photos[i].name); }
    QString temp(size_t i) const { return displayDir.filePath(QStringLiteral(".%1.yasuo").arg(photos[i].id)); }

    const CompressionOrder& order;
    const QDir copyDir;
    const QDir displayDir;
    int generation = 0; // the worker's when the run began
    std::unique_ptr<DbOP> db;
    std::vector<Photo> photos;
    // Guarded by the worker's mutex.
    std::deque<Finished> finished;
    std::condition_variable arrived;
    size_t next = 0;    // the next photo to hand out
    size_t handled = 0; // made, made before, or unreadable
    int inFlight = 0;
    size_t measuresLater = 0; // photos with a display copy left without measures, for a later run
};

void DisplayCopyWorker::makeDisplayCopies(const CompressionOrder& order) {
    Run run(order);
    {
        std::lock_guard lock(mutex_);
        run.generation = generation_;
    }
    if (!beginRun(run))
        return;
    std::unique_lock lock(mutex_);
    for (;;) {
        handOutPhotos(run);
        if (run.inFlight == 0)
            break;
        const Run::Finished f = run.take(lock);
        const PhotoOutcome outcome = recordCopy(run, f.index, f.made);
        lock.lock();
        if (outcome == PhotoOutcome::Made)
            run.photos[f.index].done = true;
        countPhoto(run, f.index, outcome);
    }
    // Then the measures, from the copies: lowest of all the background work, never ahead of a copy.
    measurePhotos(run, lock);
    const bool stillOurs = run.generation == generation_ && !quit_;
    markDoneIfComplete(run);
    const bool complete = stillOurs && done_;
    lock.unlock();
    if (stillOurs && measuresRecorded_)
        measuresRecorded_(run.order.orderId, complete);
}

bool DisplayCopyWorker::beginRun(Run& run) {
    const CompressionOrder& order = run.order;
    // An empty folder name would mean the current folder.
    if (done_ || order.copyFolder.isEmpty() || order.displayFolder.isEmpty())
        return false;
    try {
        run.db = std::make_unique<DbOP>();
    } catch (const DbOpenError&) {
        return false; // the photos keep no display copy until a later run
    }
    DbOP& db = *run.db;
    DbRows rows = db.query(
        QStringLiteral("select p.ID, p.littlename, p.isyasuo, (select count(*) from picmeasure m where m.picID = p.ID) "
                       "as measured from picsave p where p.cusinfoID = ? order by p.ID"),
        {order.orderId});
    if (!rows)
        return false;
    for (; !rows.atEnd(); rows.next())
        run.photos.push_back({rows.field(QStringLiteral("ID")).toLongLong(), rows.field(QStringLiteral("littlename")),
                              rows.flag(QStringLiteral("isyasuo")), rows.intField(QStringLiteral("measured")) > 0});
    if (run.photos.empty())
        return false;
    QDir().mkpath(order.displayFolder);
    // Temporary copies of a run that was cut off (the program ended mid-photo).
    for (const QString& f : run.displayDir.entryList({QStringLiteral(".*.yasuo")}, QDir::Files | QDir::Hidden))
        QFile::remove(run.displayDir.filePath(f));
    return true;
}

void DisplayCopyWorker::handOutPhotos(Run& run) {
    // Taking a photo and the stop test are one step, so a sender waiting for the worker to be
    // between photos cannot slip in between them.
    while (run.inFlight < parallel_ && run.next < run.photos.size() && takesPhotos(run.generation)) {
        const size_t i = run.next++;
        const Run::Photo& photo = run.photos[i];
        if (photo.done || unreadable_.count(run.source(i))) {
            ++run.handled;
            continue;
        }
        if (!SafeName::isSafe(photo.name))
            continue; // tried again once the record is mended
        ++run.inFlight;
        ++inHand_;
        startCopy(run, i);
    }
}

void DisplayCopyWorker::startCopy(Run& run, size_t i) {
    const QString copyFolder = run.order.copyFolder;
    const QString name = run.photos[i].name;
    const QString temp = run.temp(i);
    const QSize screen = run.order.screen;
    const int generation = run.generation;
    ImageWork::instance().background([this, &run, i, copyFolder, name, temp, screen, generation] {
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
        run.finished.push_back({i, m, std::nullopt});
        run.arrived.notify_all();
    });
}

void DisplayCopyWorker::measurePhotos(Run& run, std::unique_lock<std::mutex>& lock) {
    run.next = 0;
    for (;;) {
        handOutMeasures(run);
        if (run.inFlight == 0)
            break;
        const Run::Finished f = run.take(lock);
        const MeasureOutcome outcome = recordMeasure(run, f.index, f.measure);
        lock.lock();
        --run.inFlight;
        --inHand_;
        if (outcome == MeasureOutcome::Recorded)
            run.photos[f.index].measured = true;
        else if (outcome == MeasureOutcome::Later)
            ++run.measuresLater;
        idle_.notify_all();
    }
}

DisplayCopyWorker::MeasureOutcome DisplayCopyWorker::recordMeasure(Run& run, size_t i,
                                                                   const std::optional<PhotoMeasure>& taken) {
    if (taken) {
        PhotoMeasure m = *taken;
        m.id = run.photos[i].id;
        bool recorded = false;
        try {
            recorded = PhotoMeasures::record(*run.db, run.order.orderId, m);
        } catch (const std::exception&) {
            recorded = false;
        }
        if (!recorded)
            return MeasureOutcome::Later; // the database away: the next run
        if (measuresRecorded_)
            measuresRecorded_(run.order.orderId, false);
        return MeasureOutcome::Recorded;
    }
    // A copy renamed meanwhile is measured in a later run; one missing or unreadable under its own
    // name has no measures to give and costs the order nothing else.
    if (renamedSince(run, i))
        return MeasureOutcome::Later;
    Log::error(QStringLiteral("选片辅助"), QStringLiteral("显示副本无法读取，未测清晰度：%1")
                                             .arg(run.displayDir.filePath(run.photos[i].name)));
    return MeasureOutcome::None;
}

bool DisplayCopyWorker::renamedSince(Run& run, size_t i) {
    const DbRows rows =
        run.db->query(QStringLiteral("select littlename from picsave where ID = ?"), {run.photos[i].id});
    // Unknown counts as renamed: tried again.
    return !rows || rows.Eof() || rows.field(QStringLiteral("littlename")) != run.photos[i].name;
}

void DisplayCopyWorker::handOutMeasures(Run& run) {
    while (run.inFlight < parallel_ && run.next < run.photos.size() && takesPhotos(run.generation)) {
        const size_t i = run.next++;
        const Run::Photo& photo = run.photos[i];
        if (!photo.done || photo.measured || unreadable_.count(run.source(i)) || !SafeName::isSafe(photo.name))
            continue;
        ++run.inFlight;
        ++inHand_;
        startMeasure(run, i);
    }
}

void DisplayCopyWorker::startMeasure(Run& run, size_t i) {
    const qint64 id = run.photos[i].id;
    const QString copy = run.displayDir.filePath(run.photos[i].name);
    const QString photo = run.source(i);
    const int generation = run.generation;
    ImageWork::instance().background([this, &run, i, id, copy, photo, generation] {
        std::optional<PhotoMeasure> m;
        bool go = false;
        {
            std::lock_guard l(mutex_);
            go = takesPhotos(generation);
        }
        if (go) {
            if (measuring)
                measuring(id);
            try {
                // Renamed meanwhile, or a copy that cannot be read: taken in a later run.
                m = PhotoMeasures::take(copy, photo);
            } catch (const std::exception&) {
                m.reset();
            }
        }
        std::lock_guard l(mutex_);
        Run::Finished f{i, {}, m};
        run.finished.push_back(f);
        run.arrived.notify_all();
    });
}

DisplayCopyWorker::PhotoOutcome DisplayCopyWorker::recordCopy(Run& run, size_t i, const DisplayCopyOnDemand::Made& made) {
    const QString temp = run.temp(i);
    if (!made.ok) {
        return made.outcome == DisplayCopyOnDemand::Made::Outcome::Unreadable ? PhotoOutcome::Unreadable
                                                                              : PhotoOutcome::Later;
    }
    try {
        return nameAndRecord(*run.db, run.order, run.photos[i].id, temp, made.factor);
    } catch (const std::exception& e) {
        QFile::remove(temp);
        Log::error(QStringLiteral("显示副本"),
                   QStringLiteral("%1：%2").arg(run.source(i), QString::fromLocal8Bit(e.what())));
        return PhotoOutcome::Later; // one photo never ends the run
    }
}

void DisplayCopyWorker::countPhoto(Run& run, size_t i, PhotoOutcome outcome) {
    --run.inFlight;
    --inHand_;
    if (outcome != PhotoOutcome::Later)
        ++run.handled;
    // One unreadable photo costs nothing else: it is skipped from now on.
    if (outcome == PhotoOutcome::Unreadable) {
        unreadable_.insert(run.source(i));
        Log::error(QStringLiteral("显示副本"),
                   QStringLiteral("照片无法读取，已跳过：%1").arg(run.source(i)));
    }
    idle_.notify_all();
}

void DisplayCopyWorker::markDoneIfComplete(const Run& run) {
    // A stop meanwhile may have moved on to another order: its flags are not ours to set.
    if (run.handled == run.photos.size() && run.next >= run.photos.size() && run.measuresLater == 0 &&
        run.generation == generation_ && !quit_) {
        done_ = true;
        stop_ = true;
    }
}
