#pragma once
#include <optional>
#include <QString>

class DbOP;

// Staff accounts (table userinfo). The account is looked up by its name and the typed password is
// checked against the stored hash.
namespace Accounts {
enum class Check { Match, NoMatch, Failed };

// True when at least one account exists; false also when the table cannot be read.
bool any(DbOP& db);
// Whether any account exists; nothing when the accounts cannot be read (never "no account yet",
// which would offer anyone a new manager account).
std::optional<bool> anyAccount(DbOP& db);
bool exists(DbOP& db, const QString& name);
Check verify(DbOP& db, const QString& name, const QString& password);
bool isManager(DbOP& db, const QString& name);
// False when hashing or the insert failed, or the name is taken.
bool create(DbOP& db, const QString& name, const QString& password, bool manager);
// The first account, made only while none exists: the check and the insert hold one lock, so two
// counters starting at once on an empty database cannot both make a manager.
enum class First { Created, AccountExists, Failed };
First createFirst(DbOP& db, const QString& name, const QString& password);
// True only when the row of that name got the new hash.
bool setPassword(DbOP& db, const QString& name, const QString& newPassword);
} // namespace Accounts
