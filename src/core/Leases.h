#pragma once
#include "DbResult.h"

#include <QString>
#include <optional>

class DbOP;

// One counter per order. A counter that opens an order for selection (or imports it) holds a lease
// on it: its name and a heartbeat it renews while it keeps the order, in seconds on the database's
// clock. Another counter is refused the order while the heartbeat is fresh; a lease whose heartbeat
// stopped (the holder crashed or lost the network) may be taken over.
namespace Leases {
constexpr int heartbeatSeconds = 30;
constexpr int staleSeconds = 180;

// This counter's name as other counters are shown it: the computer's name.
QString counterName();
// Tests play several counters in one process.
void setCounterName(const QString& name);

struct Holder {
    QString counter;
    qint64 silentSeconds = 0; // since the last heartbeat
    bool stale() const { return silentSeconds >= staleSeconds; }
};

// Takes the lease for this counter, or renews it when this counter holds it already. Nothing when
// taken; otherwise who holds it. takeOver also takes a stale lease from another counter (never a
// fresh one).
DbResult<std::optional<Holder>> take(DbOP& db, const QString& orderId, bool takeOver = false);
// Renews this counter's heartbeat: false when the lease is no longer this counter's.
DbResult<bool> renew(DbOP& db, const QString& orderId);
// Gives up this counter's lease (another counter's is left alone).
DbStatus release(DbOP& db, const QString& orderId);
// Another counter that holds the order with a fresh heartbeat, if any.
DbResult<std::optional<Holder>> heldElsewhere(DbOP& db, const QString& orderId);

QString heldText(const Holder& h);
QString takeOverQuestion(const Holder& h);
QString lostText(const QString& orderNumber);
} // namespace Leases
