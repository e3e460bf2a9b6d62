#pragma once

class DbOP;

// Creates the tables of a new database file and brings an older one up to date, one numbered
// migration at a time, each in a transaction. The version reached is kept in table "schemainfo".
namespace Schema {
constexpr int CurrentVersion = 3;

// False when a migration failed (the file is left at the last version that succeeded).
bool ensure(DbOP& db);
int version(DbOP& db);
} // namespace Schema
