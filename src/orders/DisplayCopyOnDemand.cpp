#include "orders/DisplayCopyOnDemand.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "platform/FaultPoint.h"
#include "imaging/PhotoImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>
#include <memory>
#include <new>
#include <opencv2/core.hpp>

namespace DisplayCopyOnDemand {

bool needed(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& name) {
    const DbRows rows =
        db.query(QStringLiteral("select isyasuo from picsave where cusinfoID = ? and littlename = ?"),
                 {orderId, name});
    const bool made = rows.ok() && !rows.Eof() && rows.flag(QStringLiteral("isyasuo"));
    return !made || !QFileInfo::exists(QDir(displayFolder).filePath(name));
}

QString tempFile(const QString& displayFolder, qlonglong photoId) {
    // An empty folder name would mean the current folder.
    if (displayFolder.isEmpty())
        return QString();
    return QDir(displayFolder).filePath(QStringLiteral(".%1.view").arg(photoId));
}

std::function<void()> beforeMake;

namespace {

// A maker with its buffers: fresh buffers per photo would cost more in page faults than the decode.
struct Kit {
    std::unique_ptr<DisplayCopyMaker> maker = std::make_unique<DisplayCopyMaker>();
    QByteArray photo, copy;
};

// Kits kept between photos, one per core: the pool has a thread more than the cores, and a kit for
// each thread would keep a third set of buffers (some 30 MB) that only rarely works.
class Shelf {
public:
    std::unique_ptr<Kit> take() {
        const std::lock_guard<std::mutex> held(mutex_);
        if (kits_.empty())
            return std::make_unique<Kit>();
        std::unique_ptr<Kit> k = std::move(kits_.back());
        kits_.pop_back();
        return k;
    }
    void put(std::unique_ptr<Kit> k) {
        const std::lock_guard<std::mutex> held(mutex_);
        if (int(kits_.size()) < std::max(1, QThread::idealThreadCount()))
            kits_.push_back(std::move(k));
    }

    void clear() {
        const std::lock_guard<std::mutex> held(mutex_);
        kits_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Kit>> kits_;
};

Shelf& shelf() {
    static Shelf s;
    return s;
}

} // namespace

void releaseBuffers() {
    shelf().clear();
}

Made makeTemp(const QString& copyFolder, const QString& name, const QString& temp, QSize screen) {
    if (beforeMake)
        beforeMake();
    Made m;
    // An empty folder name would mean the current folder.
    if (copyFolder.isEmpty() || temp.isEmpty())
        return m;
    std::unique_ptr<Kit> kit;
    // Back on the shelf whichever way this ends, unless dropped.
    struct Return {
        std::unique_ptr<Kit>& kit;
        ~Return() {
            if (kit)
                shelf().put(std::move(kit));
        }
    } giveBack{kit};
    try {
        // Missing while it is being renamed, or not readable just now: tried again later.
        QFile in(QDir(copyFolder).filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return m;
        kit = shelf().take();
        // Into the kept buffer: readAll() would allocate the whole file again for every photo.
        const qint64 length = in.size();
        kit->photo.resize(qsizetype(length));
        if (in.read(kit->photo.data(), length) != length)
            return m;
        in.close();
        if (FaultPoint::fails("yasuo.memory"))
            throw std::bad_alloc();
        const DisplayCopyResult r = kit->maker->make(kit->photo, kit->copy, screen);
        if (!r.ok) {
            m.outcome = Made::Outcome::Unreadable;
            return m;
        }
        m.factor = r.factor;
    } catch (const cv::Exception&) {
        m.outcome = Made::Outcome::Unreadable;
        return m;
    } catch (const std::exception&) {
        // Short of memory or the like: nothing is wrong with the photo itself. The kit's buffers go.
        kit.reset();
        return m;
    }
    const QByteArray& copy = kit->copy;
    QDir().mkpath(QFileInfo(temp).path());
    QFile out(temp);
    if (FaultPoint::fails("yasuo.write") || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(copy) != copy.size() || !out.flush()) {
        out.close();
        QFile::remove(temp);
        return m;
    }
    out.close();
    m.outcome = Made::Outcome::Made;
    m.ok = true;
    return m;
}

QString place(DbOP& db, qlonglong photoId, const QString& displayFolder, const QString& temp, float factor) {
    // The same lock the renames hold: the name read here stays the photo's name until the file has it.
    const std::lock_guard<std::mutex> held(PhotoRename::filesLock());
    const DbRows rows = db.query(QStringLiteral("select littlename from picsave where ID = ?"), {photoId});
    if (!rows || rows.Eof()) {
        QFile::remove(temp);
        return QString();
    }
    const QString path = QDir(displayFolder).filePath(rows.field(QStringLiteral("littlename")));
    // The worker may have made it meanwhile: the same picture either way.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        return QString();
    }
    const QString f = factorText(factor);
    db.ExecSql(QStringLiteral("update picsave set suofang = ?, suofang1 = ?, isyasuo = 1 where ID = ?"),
               {f, f, photoId});
    return path;
}

} // namespace DisplayCopyOnDemand
