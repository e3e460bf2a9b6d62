#pragma once

#include <QString>

class DbOP;

// Creates the tables of a new database file and brings an older one up to date, one numbered
// migration at a time, each in a transaction. The version reached is kept in table "schemainfo".
namespace Schema {
constexpr int CurrentVersion = 8;

// Creates or upgrades in one transaction under a lock, so two first starts cannot race (SQLite:
// an immediate transaction; a server: an advisory lock). False when a step failed: the database is
// left as it was.
bool ensure(DbOP& db);
int version(DbOP& db);
// The database's clock in whole seconds since 1970, as an SQL expression: counters' own clocks may
// disagree, the database's is the one they share.
QString nowSecondsSql(const DbOP& db);
} // namespace Schema
