/*
 * Keeps one lease row per order in orderlease, so only one run works on an order at a time. Each
 * run has a random id and a shown name, which setCounterName can replace. take claims the lease in
 * one upsert; renew refreshes its heartbeat; release deletes it. holder, liveRuns and
 * heldElsewhere read who holds it, and Holder::gone checks whether that holder's process has
 * ended. checkHeld answers the same question on a raw connection.
 */
#include "orders/Leases.h"

#include "data/DbOP.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace Leases {

namespace {

struct Run {
    QString id;
    QString name;
};

QString randomId() {
    // 128 bits: two runs never draw the same id.
    QString id;
    for (int i = 0; i < 4; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return id;
}

QString hostName() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("本机") : host;
}

QString userName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user;
}

const Run& thisRun() {
    // Built once per process; the name is host alone, or host with the user in brackets when USER
    // or USERNAME is set.
    static const Run run{randomId(), userName().isEmpty() ? hostName()
                                                          : QStringLiteral("%1（%2）").arg(hostName(), userName())};
    return run;
}

Run& played() {
    static Run run;
    return run;
}

const Run& current() {
    // An id set by setCounterName takes precedence; an empty id falls back to this process's own
    // run.
    return played().id.isEmpty() ? thisRun() : played();
}

std::optional<Holder> holderOfCurrentRow(const DbRows& db) {
    // No row means nobody holds the order.
    if (db.Eof())
        return std::nullopt;
    Holder h;
    h.run = db.field(QStringLiteral("holder"));
    h.counter = db.field(QStringLiteral("holdername"));
    if (h.counter.isEmpty())
        h.counter = h.run; // written by an earlier version: the computer's name
    h.host = db.field(QStringLiteral("holderhost"));
    h.pid = db.value(QStringLiteral("holderpid")).toLongLong();
    h.silentSeconds = db.value(QStringLiteral("silent")).toLongLong();
    return h;
}

} // namespace

QString runId() {
    return current().id;
}

QString counterName() {
    return current().name;
}

void setCounterName(const QString& name) {
    // The same name keeps the same id for the rest of the process, so switching back to a name
    // returns to leases taken under it. An empty name goes back to thisRun.
    static QHash<QString, QString> ids;
    if (name.isEmpty()) {
        played() = Run();
        return;
    }
    if (!ids.contains(name))
        ids.insert(name, randomId());
    played() = Run{ids.value(name), name};
}

bool processAlive(qint64 pid) {
    // A pid of zero or below is never alive.
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    // On other systems, signal 0 only probes for the process; EPERM means it exists under another
    // user, so it counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

bool Holder::gone() const {
    if (stale())
        return true;
    // Only this computer's processes can be looked at; this process is never gone.
    return !host.isEmpty() && host == hostName() && pid != QCoreApplication::applicationPid() && !processAlive(pid);
}

namespace {
QString holderColumnsSql(const DbOP& db) {
    // silent is the expression nowSecondsSql gives minus the stored heartbeat, so the holder's
    // silence is measured on the database's clock.
    return QStringLiteral("select holder, holdername, holderhost, holderpid, %1 - heartbeat as silent from orderlease")
        .arg(Schema::nowSecondsSql(db));
}
} // namespace

DbResult<std::optional<Holder>> holder(DbOP& db, const QString& orderId) {
    using R = DbResult<std::optional<Holder>>;
    const DbRows rows =
        db.query(holderColumnsSql(db) + QStringLiteral(" where cusinfoID = ?"), {orderId.toLongLong()});
    if (!rows)
        return R::failure(db);
    return holderOfCurrentRow(rows);
}

DbResult<QSet<QString>> liveRuns(DbOP& db) {
    DbRows rows = db.query(holderColumnsSql(db));
    if (!rows)
        return DbResult<QSet<QString>>::failure(db);
    QSet<QString> live;
    for (; !rows.atEnd(); rows.next()) {
        const std::optional<Holder> h = holderOfCurrentRow(rows);
        if (h && !h->gone())
            live.insert(h->run);
    }
    return live;
}

DbResult<std::optional<Holder>> take(DbOP& db, const QString& orderId, bool takeOver) {
    using R = DbResult<std::optional<Holder>>;
    // In the statement, the first ? after where receives this run's id, so a lease it already
    // holds is renewed. The second receives the gone holder's run, and the last pair applies only
    // with takeOver set and a heartbeat at least staleSeconds old.
    const QString now = Schema::nowSecondsSql(db);
    // One statement, so two runs taking the same order at once cannot both get it; a stale lease
    // goes only to the one whose statement comes first. gone: a holder found gone before, taken
    // only while it is still that one.
    const QString sql =
        QStringLiteral("insert into orderlease (cusinfoID, holder, heartbeat, holdername, holderhost, holderpid) "
                       "values (?, ?, %1, ?, ?, ?) "
                       "on conflict (cusinfoID) do update set holder = excluded.holder, heartbeat = excluded.heartbeat, "
                       "holdername = excluded.holdername, holderhost = excluded.holderhost, "
                       "holderpid = excluded.holderpid "
                       "where orderlease.holder = ? or orderlease.holder = ? or "
                       "(? = 1 and orderlease.heartbeat <= %1 - ?)")
            .arg(now);
    const QString me = runId();
    auto attempt = [&](const QString& gone) {
        return db.ExecSql(sql, {orderId.toLongLong(), me, counterName(), hostName(),
                                QCoreApplication::applicationPid(), me, gone, takeOver ? 1 : 0, staleSeconds});
    };
    // The first attempt passes this run's id as gone too, so only this run's own lease or a stale
    // one (with takeOver) is overwritten.
    if (attempt(me) != 1)
        return R::failure(db);
    // An empty holder means the lease now belongs to this run.
    if (db.rowsAffected() == 1)
        return std::optional<Holder>();
    R h = holder(db, orderId);
    if (!h)
        return h;
    // Released between the two statements: try once more rather than report nobody.
    if (!*h)
        return take(db, orderId, takeOver);
    // An earlier run of this computer that has ended: nobody is left to ask.
    if ((*h)->gone() && !(*h)->stale()) {
        if (attempt((*h)->run) != 1)
            return R::failure(db);
        if (db.rowsAffected() == 1)
            return std::optional<Holder>();
        // Another run got in first; its holder is returned.
        return holder(db, orderId);
    }
    return h;
}

DbResult<bool> renew(DbOP& db, const QString& orderId) {
    if (db.ExecSql(QStringLiteral("update orderlease set heartbeat = %1 where cusinfoID = ? and holder = ?")
                       .arg(Schema::nowSecondsSql(db)),
                   {orderId.toLongLong(), runId()}) != 1)
        return DbResult<bool>::failure(db);
    // False means the row is missing or held by another run, so this run no longer has the lease.
    return db.rowsAffected() == 1;
}

DbStatus release(DbOP& db, const QString& orderId) {
    // Only this run's row is deleted; when there is none, nothing changes and the result is still
    // Done.
    if (db.ExecSql(QStringLiteral("delete from orderlease where cusinfoID = ? and holder = ?"),
                   {orderId.toLongLong(), runId()}) != 1)
        return DbStatus::failure(db);
    return Done{};
}

DbResult<std::optional<Holder>> heldElsewhere(DbOP& db, const QString& orderId) {
    DbResult<std::optional<Holder>> h = holder(db, orderId);
    // Empty means free for this run: no row, its own lease, or a holder whose process has ended.
    if (h && *h && ((*h)->run == runId() || (*h)->gone()))
        return std::optional<Holder>();
    return h;
}

QString checkHeld(const QSqlDatabase& db, const QString& orderId) {
    QSqlQuery q(db);
    const bool server = db.driverName() == QLatin1String("QPSQL");
    // A server prepares at once, and a lock held elsewhere makes the prepare fail already.
    const bool prepared = q.prepare(QStringLiteral("select holder, holdername from orderlease where cusinfoID = ?") +
                                    (server ? QStringLiteral(" for update") : QString()));
    q.addBindValue(orderId.toLongLong());
    if (!prepared || !q.exec())
        return DbOP::withLockReason(DbOP::execFailedText(), q.lastError().text(), q.lastError().nativeErrorCode());
    // An empty result means this run still holds the lease.
    if (q.next() && q.value(0).toString() == runId())
        return QString();
    // When no row exists, isValid is false and the holder is shown with the fallback name.
    const QString by = q.isValid() ? q.value(1).toString() : QString();
    QSqlQuery number(db);
    number.prepare(QStringLiteral("select orderid from customerinfo where cusinfoID = ?"));
    number.addBindValue(orderId.toLongLong());
    // If the order's number cannot be read, its internal id is shown instead.
    const QString orderNumber = number.exec() && number.next() ? number.value(0).toString() : orderId;
    return lostText(orderNumber, by.isEmpty() ? QStringLiteral("另一台电脑") : by);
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

QString lostText(const QString& orderNumber, const QString& takenBy) {
    return QStringLiteral("订单 %1 已被“%2”接管（本机长时间没有连上数据库）。\n"
                          "本机已关闭该订单，此后在本机所做的改动没有保存，请在“%2”上继续选片。")
        .arg(orderNumber, takenBy);
}

} // namespace Leases
