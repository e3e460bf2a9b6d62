/*
 * Tracks customer mode and the wrong tries to leave it. Only a NoMatch from Accounts::verify
 * counts as a try.
 */
#include "orders/CustomerMode.h"

#include "orders/Accounts.h"

void CustomerMode::enter() {
    active_ = true;
    wrong_ = 0;
}

CustomerMode::Leave CustomerMode::tryLeave(DbOP& db, const QString& user, const QString& password, qint64 nowMs) {
    if (lockedOut(nowMs))
        return Leave::LockedOut;
    if (password.isEmpty())
        return Leave::Empty;
    switch (Accounts::verify(db, user, password)) {
    case Accounts::Check::Match:
        active_ = false;
        wrong_ = 0;
        lockedUntil_ = 0;
        return Leave::Left;
    case Accounts::Check::Failed:
        // The database, not the customer: no try is counted.
        return Leave::CannotCheck;
    case Accounts::Check::NoMatch:
        break;
    }
    // The third wrong try resets the count and locks, e.g. at nowMs 10000 further tries are held
    // until 70000.
    if (++wrong_ < MaxTries)
        return Leave::Wrong;
    wrong_ = 0;
    lockedUntil_ = nowMs + LockMs;
    return Leave::LockedOut;
}
