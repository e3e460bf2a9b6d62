#include "ThreadYasuo.h"

#include "Compression.h"
#include "PhotoFiles.h"
#include "core/DbOP.h"
#include "shared/PhotoImage.h"

#include <QDir>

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
            CompressOrder(p.order);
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
    const QStringList files = PhotoFiles::list(order.copyFolder);
    const int total = static_cast<int>(files.size());
    if (total == 0)
        return;
    std::unique_ptr<DbOP> db;
    try {
        db = std::make_unique<DbOP>();
    } catch (const DbOpenError&) {
        return; // the photos keep no display copy until a later run
    }
    QDir().mkpath(order.displayFolder);
    if (!maker_)
        maker_ = std::make_unique<DisplayCopyMaker>();

    int found = 0;
    const QDir copyDir(order.copyFolder);
    const QDir displayDir(order.displayFolder);
    for (const QString& f : files) {
        if (yasuoStop || appClosing || cancelled())
            return;
        const QString path = copyDir.filePath(f);
        const bool done = db->OpenSql(QStringLiteral("select isyasuo from picsave where cusinfoID = ? and littlename = ?"),
                                      {order.orderId, f}) &&
                          !db->Eof() && db->flag(QStringLiteral("isyasuo"));
        if (done || isUnreadable(path)) {
            if (++found == total) {
                std::lock_guard lock(mutex_);
                // A stop meanwhile may have moved on to another order: its flags are not ours to set.
                if (generation == generation_) {
                    yasuoDone = true;
                    yasuoStop = true;
                }
                return;
            }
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
        const DisplayCopyResult r = maker_->make(path, displayDir.filePath(f), order.screen);
        if (r.ok) {
            const QString factor = factorText(r.factor);
            db->ExecSql(QStringLiteral("update picsave set suofang = ?, suofang1 = ?, isyasuo = 1 "
                                       "where cusinfoID = ? and littlename = ?"),
                        {factor, factor, order.orderId, f});
        }
        {
            std::lock_guard lock(mutex_);
            inPhoto_ = false;
            // One unreadable photo costs nothing else: it is skipped from now on.
            if (!r.ok)
                unreadable_.insert(path);
        }
        idle_.notify_all();
    }
}
