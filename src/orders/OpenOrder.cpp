/*
 * Keeps the workspace's open order and every lease this run holds, with lease work done on its own
 * connection that is made on first need. open and claim take a lease through Leases::take; hold
 * then adds the id to held_ and starts the timer, which calls heartbeat every
 * Leases::heartbeatSeconds to renew each held lease. A renewal answered "no longer this run's"
 * drops the id, and for the open order calls lose, which closes it, sets lost_ and emits
 * leaseLost. applyWriteCheck puts a check on every guarded connection and has to run again
 * whenever id_ or lost_ changes.
 */
#include "orders/OpenOrder.h"

#include "data/DbOP.h"

#include <QSqlDatabase>

OpenOrder::OpenOrder(QObject* parent) : QObject(parent) {
    // 30 seconds become 30000 ms; the timer is not started here but by hold, once there is a lease
    // to renew.
    heartbeat_.setInterval(Leases::heartbeatSeconds * 1000);
    connect(&heartbeat_, &QTimer::timeout, this, &OpenOrder::heartbeat);
}

OpenOrder::~OpenOrder() {
    // A lease left behind would keep the order from other counters until it goes stale.
    for (const QString& id : QSet<QString>(held_))
        releaseLease(id);
    // The checks refer to this object; the connections guarded outlive it (the main window's).
    for (DbOP* db : guarded_)
        db->setWriteCheck({});
}

// Opens the connection lazily; when opening throws, it logs, returns null and tries again on the
// next call, and each caller skips its lease work on null.
DbOP* OpenOrder::leaseDb() {
    if (!leaseDb_) {
        try {
            leaseDb_ = std::make_unique<DbOP>();
        } catch (const DbOpenError& e) {
            qWarning("lease: %s", e.what());
        }
    }
    return leaseDb_.get();
}

void OpenOrder::hold(const QString& id) {
    if (id.isEmpty())
        return;
    // A set, so holding the same id twice keeps one entry and one renewal.
    held_.insert(id);
    if (!heartbeat_.isActive())
        heartbeat_.start();
}

void OpenOrder::letGo(const QString& id) {
    // The open order's lease is left to close(), so letting go of an import that became the open
    // order keeps it leased.
    if (id != id_)
        releaseLease(id);
}

void OpenOrder::releaseLease(const QString& id) {
    // Not held here (already released, or never this run's): no database call.
    if (!held_.remove(id))
        return;
    if (DbOP* db = leaseDb())
        Leases::release(*db, id);
    if (held_.isEmpty())
        heartbeat_.stop();
}

void OpenOrder::heartbeat() {
    DbOP* db = leaseDb();
    if (!db)
        return;
    // A copy, since ids are removed from held_ inside the loop.
    for (const QString& id : QSet<QString>(held_)) {
        const DbResult<bool> kept = Leases::renew(*db, id);
        // A failed renewal (the server away for a moment) keeps the order: the next one may succeed.
        if (!kept || *kept)
            continue;
        held_.remove(id);
        // Held imports are dropped without a word; only the open order is closed and announced.
        // When the holder cannot be read, lose gets an empty name and uses its fallback.
        if (id == id_) {
            const DbResult<std::optional<Leases::Holder>> by = Leases::holder(*db, id);
            lose(by && *by ? (*by)->counter : QString());
        }
    }
    if (held_.isEmpty())
        heartbeat_.stop();
}

void OpenOrder::lose(const QString& takenBy) {
    // Already closed, so a second loss of the same order is not announced again.
    if (!isOpen())
        return;
    const QString number = number_;
    // Fallback name for the new holder when it could not be read.
    const QString by = takenBy.isEmpty() ? QStringLiteral("另一台电脑") : takenBy;
    // Removed before close() so its releaseLease makes no call for a lease that is another run's
    // now.
    held_.remove(id_);
    lost_ = true;
    lostText_ = Leases::lostText(number, by);
    // lost_ and lostText_ are set first, so the applyWriteCheck inside close() installs the
    // refusing check rather than clearing it.
    close();
    emit leaseLost(number, by);
}

void OpenOrder::guard(DbOP& db) {
    if (!guarded_.contains(&db))
        guarded_ << &db;
    // The current check is put on at once, also on a connection guarded while an order is already
    // open.
    applyWriteCheck();
}

void OpenOrder::unguard(DbOP& db) {
    if (guarded_.removeAll(&db) > 0)
        db.setWriteCheck({});
}

// Three states: lost gives a fixed refusal, open gives the lease check, and neither leaves check
// empty, clearing the connections' check.
void OpenOrder::applyWriteCheck() {
    DbOP::WriteCheck check;
    if (lost_) {
        // Whatever window is still up writes nothing more to the order another run has now.
        check = [text = lostText_](const QSqlDatabase&) { return text; };
    } else if (isOpen()) {
        // id is captured by value; the queued part compares it with id_ so a loss reported after
        // another order was opened or this one closed changes nothing.
        check = [this, id = id_](const QSqlDatabase& db) {
            const QString refused = Leases::checkHeld(db, id);
            // A check that could not be made (the lock named or not) loses nothing.
            if (!refused.isEmpty() && !refused.startsWith(DbOP::execFailedText())) {
                // Closed once the statement has returned, not under the caller's feet.
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        if (id_ != id)
                            return;
                        // The holder is read on the lease connection, not on the one inside the
                        // caller's transaction.
                        DbOP* own = leaseDb();
                        const DbResult<std::optional<Leases::Holder>> by =
                            own ? Leases::holder(*own, id) : DbResult<std::optional<Leases::Holder>>(std::nullopt);
                        lose(by && *by ? (*by)->counter : QString());
                    },
                    Qt::QueuedConnection);
            }
            return refused;
        };
    }
    for (DbOP* db : guarded_)
        db->setWriteCheck(check);
}

OpenOrder::Claim OpenOrder::claim(DbOP& db, const QString& id, bool takeOver) {
    // Reset on every call so refusedBy() only tells about this claim.
    refusedBy_.reset();
    Claim c;
    const DbResult<std::optional<Leases::Holder>> taken = Leases::take(db, id, takeOver);
    if (!taken) {
        c.message = taken.message();
        c.caption = DbOP::failureCaption();
        return c;
    }
    if (*taken) {
        refusedBy_ = **taken;
        // A holder silent for 40 s (under staleSeconds, 180) refuses with heldText; one silent for
        // 200 s asks the takeover question, or, when takeOver was already asked and still refused,
        // returns Refused with an empty message.
        if (!(*taken)->stale())
            c.message = Leases::heldText(**taken);
        else if (!takeOver) {
            c.outcome = Claim::Outcome::NeedsTakeOver;
            c.question = Leases::takeOverQuestion(**taken);
        }
        return c;
    }
    // Only leased, not opened: hold starts the heartbeat so the lease stays fresh until open() or
    // letGo().
    hold(id);
    c.outcome = Claim::Outcome::Taken;
    return c;
}

bool OpenOrder::open(DbOP& db, const QString& id) {
    refusedBy_.reset();
    // Nothing of the order before stays open, whether or not this one opens.
    auto failed = [&] {
        // An id held here (an import) is dropped from held_ as well; otherwise take may have just
        // given this run the lease, so it is released directly, which leaves another run's lease
        // untouched.
        if (held_.contains(id))
            releaseLease(id);
        else
            Leases::release(db, id);
        close();
        return false;
    };
    if (id.isEmpty())
        return failed();
    const DbResult<std::optional<Leases::Holder>> taken = Leases::take(db, id);
    if (!taken)
        return failed();
    // Another live run holds it: the previous order is closed, and the lease on id, not this
    // run's, is left alone.
    if (*taken) {
        refusedBy_ = **taken;
        close();
        return false;
    }
    const DbRows rows = db.query(
        QStringLiteral("select orderid, cusname, filename, littlepicrote, copypicrote, relittlepicrote, "
                       "issheji from customerinfo where cusinfoID = ?"),
        {id});
    if (!rows || rows.Eof())
        return failed();
    // The new lease is held before the previous order's is given up; reopening the same id
    // releases nothing.
    hold(id);
    lost_ = false;
    if (!id_.isEmpty() && id_ != id)
        releaseLease(id_);
    // Reopening the same order keeps firstViewing() false.
    if (id_ != id)
        keysShown_ = false;
    id_ = id;
    number_ = rows.field(QStringLiteral("orderid"));
    customer_ = rows.field(QStringLiteral("cusname"));
    folderName_ = rows.field(QStringLiteral("filename"));
    littleFolder_ = rows.field(QStringLiteral("littlepicrote"));
    copyFolder_ = rows.field(QStringLiteral("copypicrote"));
    displayFolder_ = rows.field(QStringLiteral("relittlepicrote"));
    design_ = rows.flag(QStringLiteral("issheji"));
    // Puts the check for the new id on the guarded connections, replacing any refusal left from a
    // lost order.
    applyWriteCheck();
    emit changed();
    return true;
}

void OpenOrder::close() {
    if (!isOpen())
        return;
    // Released while id_ still names the order; the check is reapplied only after the fields are
    // cleared, so it goes empty unless lost_ is set.
    releaseLease(id_);
    id_.clear();
    number_.clear();
    customer_.clear();
    folderName_.clear();
    littleFolder_.clear();
    copyFolder_.clear();
    displayFolder_.clear();
    design_ = false;
    applyWriteCheck();
    emit changed();
}
