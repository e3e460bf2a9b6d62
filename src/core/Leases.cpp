/*
 * Keeps one orderlease row per order, naming the counter that holds it and its last heartbeat,
 * with every time taken from the database's clock through Schema::nowSecondsSql, so all counters
 * measure against one clock. take inserts the row or conditionally overwrites it in one upsert,
 * then reads back the holder when its write was refused. renew and release touch only the row this
 * counter holds. heldElsewhere counts this counter's own lease and a stale one as free. The text
 * functions build the messages shown to the user.
 */
#include "Leases.h"

#include "DbOP.h"
#include "Schema.h"

#include <QSysInfo>

namespace Leases {

namespace {
QString& nameOverride() {
    // Empty means no test set a name, so the computer's name is used.
    static QString name;
    return name;
}

std::optional<Holder> holderOfCurrentRow(const DbOP& db) {
    if (db.Eof())
        return std::nullopt;
    // silent is the database's now minus the stored heartbeat, so a counter's own clock plays no
    // part.
    return Holder{db.field(QStringLiteral("holder")), db.value(QStringLiteral("silent")).toLongLong()};
}

// The current holder of the order's lease, this counter included.
DbResult<std::optional<Holder>> holder(DbOP& db, const QString& orderId) {
    using R = DbResult<std::optional<Holder>>;
    if (!db.OpenSql(QStringLiteral("select holder, %1 - heartbeat as silent from orderlease where cusinfoID = ?")
                        .arg(Schema::nowSecondsSql(db)),
                    {orderId.toLongLong()}))
        return R::failure(db);
    return holderOfCurrentRow(db);
}
} // namespace

QString counterName() {
    if (!nameOverride().isEmpty())
        return nameOverride();
    const QString host = QSysInfo::machineHostName();
    // A computer that reports no host name is shown as "本机".
    return host.isEmpty() ? QStringLiteral("本机") : host;
}

void setCounterName(const QString& name) {
    nameOverride() = name;
}

DbResult<std::optional<Holder>> take(DbOP& db, const QString& orderId, bool takeOver) {
    using R = DbResult<std::optional<Holder>>;
    const QString now = Schema::nowSecondsSql(db);
    // One statement, so two counters taking the same order at once cannot both get it; a stale lease
    // goes only to the one whose statement comes first.
    const QString sql =
        QStringLiteral("insert into orderlease (cusinfoID, holder, heartbeat) values (?, ?, %1) "
                       "on conflict (cusinfoID) do update set holder = excluded.holder, heartbeat = excluded.heartbeat "
                       "where orderlease.holder = ? or (? = 1 and orderlease.heartbeat <= %1 - ?)")
            .arg(now);
    const QString me = counterName();
    // Parameters in order: the order id and name for the insert, the name for the holder test, the
    // takeOver flag, staleSeconds; ExecSql gives 1 on success.
    if (db.ExecSql(sql, {orderId.toLongLong(), me, me, takeOver ? 1 : 0, staleSeconds}) != 1)
        return R::failure(db);
    // One affected row means the row was inserted or overwritten for this counter; a refused
    // update affects none.
    if (db.rowsAffected() == 1)
        return std::optional<Holder>();
    const R h = holder(db, orderId);
    if (!h)
        return h;
    // Released between the two statements: try once more rather than report nobody.
    if (!*h)
        return take(db, orderId, takeOver);
    return h;
}

DbResult<bool> renew(DbOP& db, const QString& orderId) {
    if (db.ExecSql(QStringLiteral("update orderlease set heartbeat = %1 where cusinfoID = ? and holder = ?")
                       .arg(Schema::nowSecondsSql(db)),
                   {orderId.toLongLong(), counterName()}) != 1)
        return DbResult<bool>::failure(db);
    // Zero rows means the lease row is gone or holds another counter's name.
    return db.rowsAffected() == 1;
}

DbStatus release(DbOP& db, const QString& orderId) {
    if (db.ExecSql(QStringLiteral("delete from orderlease where cusinfoID = ? and holder = ?"),
                   {orderId.toLongLong(), counterName()}) != 1)
        return DbStatus::failure(db);
    // Deleting no row still counts as done.
    return Done{};
}

DbResult<std::optional<Holder>> heldElsewhere(DbOP& db, const QString& orderId) {
    DbResult<std::optional<Holder>> h = holder(db, orderId);
    // A lease held by this counter, or one silent for staleSeconds or more, counts as nobody's.
    if (h && *h && ((*h)->counter == counterName() || (*h)->stale()))
        return std::optional<Holder>();
    return h;
}

QString heldText(const Holder& h) {
    return QStringLiteral("该订单正在“%1”上选片，不能同时在两台电脑上打开。").arg(h.counter);
}

QString takeOverQuestion(const Holder& h) {
    return QStringLiteral("该订单在“%1”上打开，\n但那台电脑已经 %2 分钟没有响应（可能已死机或断网）。\n"
                          "是否在本机接管该订单？")
        .arg(h.counter)
        .arg(h.silentSeconds / 60);
}

QString lostText(const QString& orderNumber) {
    return QStringLiteral("订单 %1 已被另一台电脑接管（本机长时间没有连上数据库）。\n已选的照片都已保存，本机关闭该订单。")
        .arg(orderNumber);
}

} // namespace Leases
