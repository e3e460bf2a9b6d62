#include "DisplayCopyOnDemand.h"

#include "DbOP.h"
#include "PhotoRename.h"
#include "shared/PhotoImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DisplayCopyOnDemand {

bool needed(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& name) {
    const bool made = db.OpenSql(QStringLiteral("select isyasuo from picsave where cusinfoID = ? and littlename = ?"),
                                 {orderId, name}) &&
                      !db.Eof() && db.flag(QStringLiteral("isyasuo"));
    return !made || !QFileInfo::exists(QDir(displayFolder).filePath(name));
}

qlonglong photoId(DbOP& db, const QString& orderId, const QString& name) {
    if (!db.OpenSql(QStringLiteral("select ID from picsave where cusinfoID = ? and littlename = ?"), {orderId, name}) ||
        db.Eof())
        return 0;
    return db.value(QStringLiteral("ID")).toLongLong();
}

QString tempFile(const QString& displayFolder, qlonglong photoId) {
    // An empty folder name would mean the current folder.
    if (displayFolder.isEmpty())
        return QString();
    return QDir(displayFolder).filePath(QStringLiteral(".%1.view").arg(photoId));
}

Made makeTemp(const QString& copyFolder, const QString& name, const QString& temp, QSize screen) {
    // One maker per pool thread keeps its buffers from photo to photo.
    thread_local DisplayCopyMaker maker;
    Made m;
    // An empty folder name would mean the current folder.
    if (copyFolder.isEmpty() || temp.isEmpty())
        return m;
    QDir().mkpath(QFileInfo(temp).path());
    try {
        const DisplayCopyResult r = maker.make(QDir(copyFolder).filePath(name), temp, screen);
        m.ok = r.ok;
        m.factor = r.factor;
    } catch (const std::exception&) {
        m.ok = false; // no copy now; the worker tries again
    }
    return m;
}

QString place(DbOP& db, qlonglong photoId, const QString& displayFolder, const QString& temp, float factor) {
    // The same lock the renames hold: the name read here stays the photo's name until the file has it.
    const std::lock_guard<std::mutex> held(PhotoRename::filesLock());
    if (!db.OpenSql(QStringLiteral("select littlename from picsave where ID = ?"), {photoId}) || db.Eof()) {
        QFile::remove(temp);
        return QString();
    }
    const QString path = QDir(displayFolder).filePath(db.field(QStringLiteral("littlename")));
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
