/*
 * Rolls back in the destructor unless commit() succeeded; a commit() after success returns true
 * without committing again.
 */
#include "data/Transaction.h"

#include "data/DbOP.h"

Transaction::Transaction(DbOP& db) : db_(db), began_(db.transaction()) {}

Transaction::~Transaction() {
    if (began_ && !committed_)
        db_.rollback();
}

bool Transaction::commit() {
    if (!began_ || committed_)
        return committed_;
    committed_ = db_.commit();
    return committed_;
}
