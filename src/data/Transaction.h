#pragma once
#include <QString>

class DbOP;

// A write transaction on one connection: begun by the constructor, rolled back by the destructor
// unless commit() succeeded. On SQLite the write lock is taken at once, so a database locked by
// another program fails here (after the busy timeout) before anything is written.
class Transaction {
public:
    explicit Transaction(DbOP& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // The transaction was begun; nothing may be written otherwise.
    bool began() const { return began_; }
    // True only when the changes are in the database.
    bool commit();
    bool committed() const { return committed_; }

private:
    DbOP& db_;
    bool began_ = false;
    bool committed_ = false;
};
