/*
 * Repairs what an interrupted run left behind. atStart first lets PhotoRename::reconcile settle
 * journalled renames. It then undoes each unfinished import that Leases::heldElsewhere finds held
 * by no other run, and collects the undone names and the problems into an Outcome. messageOf turns
 * that Outcome into one text. undoImport removes an order's folders before its rows, so a failure
 * part-way still leaves the rows that name the folders for the next try.
 */
#include "orders/Recovery.h"

#include "data/DbOP.h"
#include "orders/Leases.h"
#include "orders/Orders.h"
#include "orders/PhotoRename.h"
#include "platform/FaultPoint.h"
#include "platform/FolderTree.h"
#include "platform/SafeName.h"

#include <QDir>
#include <QFileInfo>

namespace Recovery {

namespace {

// A folder is the order's when it is named after the order's folder name and no other order uses it.
bool isOrdersOwn(DbOP& db, const QString& orderId, const QString& folderName, const QString& folder) {
    // A folder counts only when its last path part equals the order's folder name and no other
    // customerinfo row names the same path in any of the three folder columns. A failed count
    // reads as not the order's, so the folder is kept. With folder name A12, D:/photos/A12
    // qualifies and D:/photos is refused.
    if (folder.trimmed().isEmpty() || !SafeName::isSafe(folderName))
        return false;
    if (QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(folder))).fileName() != folderName)
        return false;
    const DbRows rows =
        db.query(QStringLiteral("select count(*) as n from customerinfo where cusinfoID <> ? and "
                                "(littlepicrote = ? or copypicrote = ? or relittlepicrote = ?)"),
                 {orderId, folder, folder, folder});
    if (!rows)
        return false;
    return rows.intField(QStringLiteral("n")) == 0;
}

} // namespace

DbStatus undoImport(DbOP& db, const QString& orderId) {
    const DbRows rows = db.query(
        QStringLiteral("select filename, littlepicrote, copypicrote, relittlepicrote from customerinfo "
                       "where cusinfoID = ?"),
        {orderId});
    if (!rows)
        return DbStatus::failure(db);
    if (rows.Eof())
        return Done{};
    const QString folderName = rows.field(QStringLiteral("filename"));
    const QStringList folders = {rows.field(QStringLiteral("littlepicrote")),
                                 rows.field(QStringLiteral("copypicrote")),
                                 rows.field(QStringLiteral("relittlepicrote"))};
    QStringList kept;
    for (const QString& f : folders) {
        if (!isOrdersOwn(db, orderId, folderName, f))
            continue;
        const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(f));
        // Each folder that could not be removed is named in the failure, and the loop goes on to
        // try the others.
        if (!FolderTree::removeBelow(QFileInfo(folder).path(), folder))
            kept << QDir::toNativeSeparators(folder);
        FaultPoint::hit("undo.folder");
    }
    // The rows stay while a folder does, so the next try still knows the folders.
    if (!kept.isEmpty())
        return DbStatus::failure(QStringLiteral("无法删除文件夹：") + kept.join(QStringLiteral("、")));
    const DbResult<bool> removed = Orders::remove(db, orderId);
    if (!removed)
        return DbStatus::failure(removed.message(), removed.detail());
    return Done{};
}

Outcome atStart(DbOP& db) {
    Outcome o;
    const QStringList stuck = PhotoRename::reconcile(db);
    for (const QString& s : stuck)
        o.problems << s;

    const DbResult<QList<Orders::Unfinished>> unfinished = Orders::unfinishedImports(db);
    if (!unfinished) {
        o.problems << unfinished.message();
        return o;
    }
    for (const Orders::Unfinished& u : *unfinished) {
        // Another counter's import under way is its own: only a stale or unheld one was cut short.
        const DbResult<std::optional<Leases::Holder>> elsewhere = Leases::heldElsewhere(db, u.id);
        // A lease that cannot be read is treated like one held elsewhere, so the import is left
        // alone.
        if (!elsewhere || *elsewhere)
            continue;
        const QString name = QStringLiteral("%1（%2）").arg(u.orderNumber, u.customer);
        const DbStatus undone = undoImport(db, u.id);
        if (undone)
            o.undoneImports << name;
        else
            o.problems << QStringLiteral("订单 %1 的未完成导片无法撤销：%2").arg(name, undone.message());
    }
    return o;
}

QString messageOf(const Outcome& o) {
    QStringList parts;
    if (!o.undoneImports.isEmpty())
        parts << QStringLiteral("上次导片未完成，已撤销以下订单，请重新导入：\n") +
                     o.undoneImports.join(QLatin1Char('\n'));
    if (!o.problems.isEmpty())
        parts << QStringLiteral("以下问题需要手工处理：\n") + o.problems.join(QLatin1Char('\n'));
    // A part is added only when it has entries, so a single part has no leading blank lines and an
    // empty Outcome gives an empty text.
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace Recovery
