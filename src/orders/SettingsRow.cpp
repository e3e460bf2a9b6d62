/*
 * Reads and writes the one settings row with ID 1, fills empty folder roots with the program's
 * defaults, and tests shared roots by writing into them. load and save work together through
 * rowversion: save writes only while the row still carries the version load read, and raises it by
 * one, so it refuses a row another counter saved in between. EnsureFolders and
 * UnwritableSharedRoots each load the row afresh.
 */
#include "orders/SettingsRow.h"

#include "data/DbOP.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {
// Text of only whitespace counts as empty; any other text is kept as given, untrimmed. Example: "
// " gives the fallback, " D:/x" stays " D:/x".
QString orDefault(const QString& value, const QString& fallback) {
    return value.trimmed().isEmpty() ? fallback : value;
}
} // namespace

std::optional<SettingsRow> SettingsRow::load(DbOP& db) {
    const DbRows rows = db.query(QStringLiteral("select * from xtgnset where ID = ?"), {1});
    // A failed query and a missing row both give nothing, so callers cannot tell them apart.
    if (!rows || rows.Eof())
        return std::nullopt;
    SettingsRow s;
    s.xptime = rows.field(QStringLiteral("xptime"));
    s.xptx = rows.field(QStringLiteral("xptx"));
    s.yinglouname = rows.field(QStringLiteral("yinglouname"));
    s.stoptime = rows.field(QStringLiteral("stoptime"));
    s.daluan = rows.flag(QStringLiteral("daluan"));
    s.texiao = rows.flag(QStringLiteral("texiao"));
    s.weixuan = rows.flag(QStringLiteral("weixuan"));
    s.daopianrote = rows.field(QStringLiteral("daopianrote"));
    s.fenpianrote = rows.field(QStringLiteral("fenpianrote"));
    s.shejirote = rows.field(QStringLiteral("shejirote"));
    s.copyrote = rows.field(QStringLiteral("copyrote"));
    s.littlepicrote = rows.field(QStringLiteral("littlepicrote"));
    s.recompic = rows.field(QStringLiteral("recompic"));
    s.link = rows.field(QStringLiteral("link"));
    s.closeurl = rows.field(QStringLiteral("closeurl"));
    s.xpsavetime = rows.field(QStringLiteral("xpsavetime"));
    s.backupkeep = rows.intField(QStringLiteral("backupkeep"));
    s.hideblurred = rows.flag(QStringLiteral("hideblurred"));
    s.rowversion = rows.intField(QStringLiteral("rowversion"));
    return s;
}

bool SettingsRow::save(DbOP& db, bool* changedElsewhere) const {
    if (changedElsewhere)
        *changedElsewhere = false;
    // Both of the last two parameters are rowversion: -1 makes the condition true for any version,
    // otherwise the row must still carry the version read. stoptime is stored as a number: " 5 "
    // becomes 5, and text that is not a number becomes 0. This object keeps the old version, so
    // saving it again is refused until it is loaded afresh.
    const int ok = db.ExecSql(
        QStringLiteral("update xtgnset set xptime = ?, xptx = ?, daopianrote = ?, fenpianrote = ?, "
                       "copyrote = ?, littlepicrote = ?, shejirote = ?, daluan = ?, texiao = ?, weixuan = ?, "
                       "yinglouname = ?, link = ?, recompic = ?, stoptime = ?, closeurl = ?, backupkeep = ?, "
                       "hideblurred = ?, rowversion = rowversion + 1 where ID = 1 and (? < 0 or rowversion = ?)"),
        {xptime, xptx, daopianrote, fenpianrote, copyrote, littlepicrote, shejirote, daluan ? 1 : 0,
         texiao ? 1 : 0, weixuan ? 1 : 0, yinglouname, link, recompic, stoptime.trimmed().toInt(), closeurl,
         backupkeep, hideblurred ? 1 : 0, rowversion, rowversion});
    // Zero rows with a checked version means either the version moved on or row 1 is gone; only a
    // row that still exists counts as changed elsewhere.
    if (ok == 1 && db.rowsAffected() == 0 && rowversion >= 0 && changedElsewhere) {
        const DbRows rows = db.query(QStringLiteral("select ID from xtgnset where ID = 1"));
        *changedElsewhere = rows && !rows.Eof();
    }
    // True only when exactly one row was written, whether or not the caller asked about changes.
    return ok == 1 && db.rowsAffected() == 1;
}

void SettingsRow::applyFolderFallbacks() {
    // The working root is worked out once and serves four of the five roots; only the design root
    // has its own default.
    const QString work = Folders::shown(Folders::workRoot());
    fenpianrote = orDefault(fenpianrote, work);
    shejirote = orDefault(shejirote, Folders::shown(Folders::designRoot()));
    copyrote = orDefault(copyrote, work);
    littlepicrote = orDefault(littlepicrote, work);
    recompic = orDefault(recompic, work);
}

bool EnsureFolders(DbOP& db) {
    std::optional<SettingsRow> s = SettingsRow::load(db);
    if (!s)
        return false;
    // Folders the settings name are kept (a server's shared folder, a database brought from
    // elsewhere): only empty ones get the working folder's.
    s->applyFolderFallbacks();
    // All five roots are written back, the kept ones too; success is judged by ExecSql alone.
    const int ok = db.ExecSql(QStringLiteral("update xtgnset set fenpianrote = ?, shejirote = ?, copyrote = ?, "
                                             "littlepicrote = ?, recompic = ? where ID = 1"),
                              {s->fenpianrote, s->shejirote, s->copyrote, s->littlepicrote, s->recompic});
    return ok == 1;
}

namespace {
// A small file made and removed again: the folder's permissions alone do not tell what a network
// share allows.
bool readWritable(const QString& root) {
    const QString folder = QDir::fromNativeSeparators(root.trimmed());
    // A missing root is not made here: it may be a share that is not mounted.
    if (!QFileInfo(folder).isDir())
        return false;
    // The name carries the process id and a fresh UUID, and NewOnly refuses a file that already
    // exists, so the probe never writes over anything in the folder.
    const QString probe = QDir(folder).filePath(
        QStringLiteral(".xuanpian-probe-%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QUuid::createUuid().toString(QUuid::Id128)));
    const QByteArray content("probe");
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Success needs the whole content written and flushed, read back unchanged, and the file
    // removed again; a probe left behind counts as a failure.
    const bool written = f.write(content) == content.size() && f.flush();
    f.close();
    bool read = false;
    if (written && f.open(QIODevice::ReadOnly)) {
        read = f.readAll() == content;
        f.close();
    }
    const bool removed = QFile::remove(probe);
    return written && read && removed;
}
} // namespace

QStringList UnwritableSharedRoots(DbOP& db) {
    QStringList unwritable;
    if (!db.isServer())
        return unwritable;
    const std::optional<SettingsRow> s = SettingsRow::load(db);
    if (!s)
        return unwritable;
    // This machine's own folders, set by the first counter, are made as an import would make them.
    const QStringList own = {QDir::cleanPath(Folders::workRoot()), QDir::cleanPath(Folders::designRoot())};
    QStringList seen;
    for (const QString& root : {s->copyrote, s->littlepicrote, s->recompic, s->fenpianrote, s->shejirote}) {
        if (root.trimmed().isEmpty())
            continue;
        // Trimmed, forward slashes and cleaned, so "D:\Photos\" and "D:/Photos" give one key and
        // are probed once.
        const QString key = QDir::cleanPath(QDir::fromNativeSeparators(root.trimmed()));
        if (seen.contains(key))
            continue;
        seen.append(key);
        // Only this machine's own working and design folders are created before the probe; any
        // other missing root fails it.
        if (own.contains(key))
            QDir().mkpath(key);
        if (!readWritable(root))
            unwritable.append(Folders::shown(key));
    }
    return unwritable;
}
