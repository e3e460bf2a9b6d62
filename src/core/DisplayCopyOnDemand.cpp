#include "DisplayCopyOnDemand.h"

#include "DbOP.h"
#include "shared/PhotoImage.h"

#include <QDir>
#include <QFileInfo>

namespace DisplayCopyOnDemand {

bool needed(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& name) {
    const bool made = db.OpenSql(QStringLiteral("select isyasuo from picsave where cusinfoID = ? and littlename = ?"),
                                 {orderId, name}) &&
                      !db.Eof() && db.flag(QStringLiteral("isyasuo"));
    return !made || !QFileInfo::exists(QDir(displayFolder).filePath(name));
}

bool make(DbOP& db, const QString& orderId, const QString& copyFolder, const QString& displayFolder,
          const QString& name, QSize screen) {
    // Only the window thread comes here; one maker keeps its buffers between photos.
    static DisplayCopyMaker maker;
    // An empty folder name would mean the current folder.
    if (copyFolder.isEmpty() || displayFolder.isEmpty())
        return false;
    QDir().mkpath(displayFolder);
    const DisplayCopyResult r = maker.make(QDir(copyFolder).filePath(name), QDir(displayFolder).filePath(name), screen);
    if (!r.ok)
        return false;
    const QString factor = factorText(r.factor);
    db.ExecSql(QStringLiteral("update picsave set suofang = ?, suofang1 = ?, isyasuo = 1 where cusinfoID = ? and "
                              "littlename = ?"),
               {factor, factor, orderId, name});
    return true;
}

} // namespace DisplayCopyOnDemand
