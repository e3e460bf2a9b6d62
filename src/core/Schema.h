#pragma once

class DbOP;

// Creates the tables of a new database file and brings an older one up to date, one numbered
// migration at a time, each in a transaction. The version reached is kept in table "schemainfo".
namespace Schema {
constexpr int CurrentVersion = 4;

// Creates or upgrades in one transaction under a lock, so two first starts cannot race (SQLite:
// an immediate transaction; a server: an advisory lock). False when a step failed: the database is
// left as it was.
bool ensure(DbOP& db);
int version(DbOP& db);
} // namespace Schema
