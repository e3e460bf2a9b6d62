#include "orders/PhotoRename.h"
#include "platform/Log.h"

#include "data/Transaction.h"

#include "data/DbOP.h"
#include "orders/Leases.h"
#include "data/Schema.h"
#include "platform/FaultPoint.h"
#include "platform/SafeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <utility>
#include <vector>

namespace PhotoRename {

std::mutex& filesLock() {
    static std::mutex m;
    return m;
}

QString checkName(const QStringList& folders, const QString& oldName, const QString& newName) {
    if (newName == oldName)
        return QString();
    if (!SafeName::isSafe(newName))
        return QStringLiteral("文件名“%1”不能使用，照片未改名！").arg(newName);
    // Most file systems take at most 255 bytes for one name.
    if (newName.toUtf8().size() > 255)
        return QStringLiteral("文件名“%1”太长，照片未改名！").arg(newName);
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString target = QDir(folder).filePath(newName);
        const QString source = QDir(folder).filePath(oldName);
        // A name differing only in letter case is the same file on some file systems.
        if (QFileInfo::exists(target) && QFileInfo(target).canonicalFilePath() != QFileInfo(source).canonicalFilePath())
            return QStringLiteral("文件“%1”已存在，照片未改名！").arg(QDir::toNativeSeparators(target));
    }
    return QString();
}

namespace {
// The record's name as the database holds it, or nothing when it cannot be read.
std::optional<QString> storedName(DbOP& db, qlonglong photoId, bool dropped) {
    if (dropped)
        return std::nullopt;
    const DbRows rows = db.query(QStringLiteral("select littlename from picsave where ID = ?"), {photoId});
    if (!rows || rows.Eof())
        return std::nullopt;
    return rows.field(QStringLiteral("littlename"));
}
} // namespace

static QString applyUnlogged(DbOP& db, qlonglong photoId, const QStringList& folders, const QString& oldName,
                             const QString& newName, const std::function<bool()>& updateRecord) {
    const QString bad = checkName(folders, oldName, newName);
    if (!bad.isEmpty())
        return bad;
    const QString recordFailed = QStringLiteral("照片记录无法保存，照片未改名！");
    const std::lock_guard<std::mutex> held(filesLock());
    std::vector<std::pair<QString, QString>> done;
    QStringList stuck;
    auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (!QFile::rename(it->second, it->first))
                stuck << QDir::toNativeSeparators(it->second);
            FaultPoint::hit("rename.undo");
        }
    };
    // What to say when the files could not all be put back.
    auto withStuck = [&](const QString& message) {
        return stuck.isEmpty() ? message
                               : message + QStringLiteral("\n以下文件未能改回原名，请手工改回：\n") +
                                     stuck.join(QLatin1Char('\n'));
    };
    qlonglong journal = 0;
    // The row goes once the files agree with the record; a file left under the wrong name keeps it
    // for the next start.
    auto forget = [&] {
        if (journal != 0 && stuck.isEmpty())
            db.ExecSql(QStringLiteral("delete from renamejournal where ID = ?"), {journal});
    };
    if (newName != oldName) {
        QStringList used;
        for (const QString& folder : folders) {
            if (!folder.isEmpty())
                used << folder;
        }
        if (db.ExecSql(QStringLiteral("insert into renamejournal (picID, oldname, newname, folders) values (?, ?, ?, ?)"),
                       {photoId, oldName, newName, used.join(QLatin1Char('\n'))}) != 1)
            return recordFailed;
        journal = db.lastInsertId();
        FaultPoint::hit("rename.journal");
        for (const QString& folder : used) {
            const QString from = QDir(folder).filePath(oldName);
            const QString to = QDir(folder).filePath(newName);
            // A copy missing from one folder leaves that folder alone.
            if (!QFileInfo::exists(from))
                continue;
            if (FaultPoint::fails("rename.file") || !QFile::rename(from, to)) {
                undo();
                forget();
                return withStuck(QStringLiteral("照片文件“%1”无法改名，照片未改名！").arg(QDir::toNativeSeparators(from)));
            }
            done.emplace_back(from, to);
            FaultPoint::hit("rename.file");
        }
    }
    bool committed = false;
    bool dropped = false;
    {
        Transaction t(db);
        committed = t.began() && updateRecord() && t.commit();
        if (committed)
            FaultPoint::hit("rename.committed");
        // The commit's answer can be lost although the server has the change, with or without the
        // connection.
        dropped = FaultPoint::fails("rename.dropped");
        if (dropped || FaultPoint::fails("rename.answer"))
            committed = false;
    }
    if (journal == 0)
        return committed ? QString() : recordFailed;
    // Whatever commit said, the files follow the name the record holds.
    const std::optional<QString> stored = storedName(db, photoId, dropped);
    if (!stored) {
        // A commit that answered is known to be in; otherwise the next start matches the files to
        // the record.
        if (committed) {
            forget();
            return QString();
        }
        return QStringLiteral("无法确认照片记录是否已保存，照片改名未确认！下次启动时将按照片记录核对文件名。");
    }
    if (*stored == newName) {
        forget();
        return QString();
    }
    undo();
    forget();
    return withStuck(recordFailed);
}

QString apply(DbOP& db, qlonglong photoId, const QStringList& folders, const QString& oldName,
              const QString& newName, const std::function<bool()>& updateRecord) {
    const QString failure = applyUnlogged(db, photoId, folders, oldName, newName, updateRecord);
    if (!failure.isEmpty())
        Log::error(QStringLiteral("改名"), QStringLiteral("%1 → %2：%3").arg(oldName, newName, failure));
    return failure;
}

QStringList reconcile(DbOP& db) {
    QStringList stuck;
    // A rename of an order another run has open is that run's, under way right now.
    DbRows found = db.query(QStringLiteral(
        "select j.ID, j.picID, j.oldname, j.newname, j.folders, p.cusinfoID from renamejournal j "
        "left join picsave p on p.ID = j.picID order by j.ID"));
    if (!found)
        return {db.lastFailureText()};
    struct Row {
        QVariant id;
        QVariant photo;
        QString oldName;
        QString newName;
        QStringList folders;
        QString order;
    };
    std::vector<Row> all;
    for (; !found.atEnd(); found.next())
        all.push_back({found.value(QStringLiteral("ID")), found.value(QStringLiteral("picID")),
                       found.field(QStringLiteral("oldname")), found.field(QStringLiteral("newname")),
                       found.field(QStringLiteral("folders")).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                       found.field(QStringLiteral("cusinfoID"))});
    std::vector<Row> rows;
    for (Row& r : all) {
        if (!r.order.isEmpty()) {
            const DbResult<std::optional<Leases::Holder>> elsewhere = Leases::heldElsewhere(db, r.order);
            if (!elsewhere || *elsewhere)
                continue;
        }
        rows.push_back(std::move(r));
    }
    for (const Row& r : rows) {
        found = db.query(QStringLiteral("select littlename from picsave where ID = ?"), {r.photo});
        if (!found) {
            stuck << db.lastFailureText();
            continue;
        }
        // A record that is gone went with its order: its files are not ours to touch.
        if (!found.Eof()) {
            const QString current = found.field(QStringLiteral("littlename"));
            // The record is the truth: it changed name only if the whole rename was committed.
            const QString keep = current == r.newName ? r.newName : r.oldName;
            const QString other = keep == r.newName ? r.oldName : r.newName;
            if (current == keep) {
                for (const QString& folder : r.folders) {
                    const QString want = QDir(folder).filePath(keep);
                    const QString left = QDir(folder).filePath(other);
                    if (!QFileInfo::exists(want) && QFileInfo::exists(left) && !QFile::rename(left, want))
                        stuck << QStringLiteral("照片文件“%1”无法改回“%2”")
                                     .arg(QDir::toNativeSeparators(left), keep);
                }
            }
        }
        if (db.ExecSql(QStringLiteral("delete from renamejournal where ID = ?"), {r.id}) != 1)
            stuck << db.lastFailureText();
    }
    return stuck;
}

} // namespace PhotoRename
