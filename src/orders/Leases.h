#pragma once
#include "data/DbResult.h"

#include <QSet>
#include <QString>
#include <optional>

class DbOP;
class QSqlDatabase;

// One counter per order. A run of the program that opens an order for selection (or imports it)
// holds a lease on it: the run's id, and a heartbeat it renews while it keeps the order, in seconds
// on the database's clock. Another run is refused the order while the holder is alive; a lease
// whose heartbeat stopped (the holder crashed or lost the network), or whose holder was an earlier
// run on this computer that is gone, may be taken over.
// A run is not a computer: two users on one computer, or two installs cloned with the same
// computer name, are two runs and never take each other's orders.
namespace Leases {
constexpr int heartbeatSeconds = 30;
constexpr int staleSeconds = 180;

// This run's id: random, made afresh for each start of the program.
QString runId();
// This run as people are shown it: "computer（user）".
QString counterName();
// Tests play several runs in one process: each name is a run of its own (the same name, the same
// run); an empty name goes back to this run.
void setCounterName(const QString& name);
// Whether a process of that id runs on this computer now.
bool processAlive(qint64 pid);

struct Holder {
    QString run;
    QString counter; // as people are shown it
    QString host;
    qint64 pid = 0;
    qint64 silentSeconds = 0; // since the last heartbeat
    bool stale() const { return silentSeconds >= staleSeconds; }
    // The holder can do nothing more with the order: its heartbeat stopped long ago, or it ran on
    // this computer and its process has ended.
    bool gone() const;
};

// Takes the lease for this run, or renews it when this run holds it already. Nothing when taken;
// otherwise who holds it. takeOver also takes a stale lease from another run (never a fresh one);
// a lease of a run that is gone() is taken without asking.
DbResult<std::optional<Holder>> take(DbOP& db, const QString& orderId, bool takeOver = false);
// Renews this run's heartbeat: false when the lease is no longer this run's.
DbResult<bool> renew(DbOP& db, const QString& orderId);
// Gives up this run's lease (another run's is left alone).
DbStatus release(DbOP& db, const QString& orderId);
// The run holding the order, this one included; nothing when no run does.
DbResult<std::optional<Holder>> holder(DbOP& db, const QString& orderId);
// Another run that holds the order and is not gone, if any.
DbResult<std::optional<Holder>> heldElsewhere(DbOP& db, const QString& orderId);
// The runs that hold a lease and are not gone(), as read now.
DbResult<QSet<QString>> liveRuns(DbOP& db);
// Inside a transaction on db: empty when this run holds the order's lease, else the message that
// the order was taken over (on a server the lease row stays locked until the transaction ends, so
// no take-over slips in between the check and the write).
QString checkHeld(const QSqlDatabase& db, const QString& orderId);

QString heldText(const Holder& h);
QString takeOverQuestion(const Holder& h);
// Another run took the order over while this one could not reach the database.
QString lostText(const QString& orderNumber, const QString& takenBy);
} // namespace Leases
