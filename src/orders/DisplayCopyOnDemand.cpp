#include "orders/DisplayCopyOnDemand.h"

#include "data/DbOP.h"
#include "orders/PhotoRename.h"
#include "platform/FaultPoint.h"
#include "imaging/PhotoImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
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

Made makeTemp(const QString& copyFolder, const QString& name, const QString& temp, QSize screen) {
    if (beforeMake)
        beforeMake();
    // Fresh buffers per photo would cost more in page faults than the decode.
    thread_local std::unique_ptr<DisplayCopyMaker> maker;
    thread_local QByteArray photo, copy;
    Made m;
    // An empty folder name would mean the current folder.
    if (copyFolder.isEmpty() || temp.isEmpty())
        return m;
    try {
        // Missing while it is being renamed, or not readable just now: tried again later.
        QFile in(QDir(copyFolder).filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return m;
        // Into the kept buffer: readAll() would allocate the whole file again for every photo.
        const qint64 length = in.size();
        photo.resize(qsizetype(length));
        if (in.read(photo.data(), length) != length)
            return m;
        in.close();
        if (FaultPoint::fails("yasuo.memory"))
            throw std::bad_alloc();
        if (!maker)
            maker = std::make_unique<DisplayCopyMaker>();
        const DisplayCopyResult r = maker->make(photo, copy, screen);
        if (!r.ok) {
            m.outcome = Made::Outcome::Unreadable;
            return m;
        }
        m.factor = r.factor;
    } catch (const cv::Exception&) {
        m.outcome = Made::Outcome::Unreadable;
        return m;
    } catch (const std::exception&) {
        // Short of memory or the like: nothing is wrong with the photo itself.
        photo = QByteArray();
        copy = QByteArray();
        maker.reset();
        return m;
    }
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
