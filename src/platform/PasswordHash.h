#pragma once
#include <QString>

// Argon2id password hashes (libsodium's crypto_pwhash_str). Passwords are never stored in the clear.
namespace PasswordHash {
// An empty text when hashing failed (out of memory).
QString hash(const QString& password);
bool verify(const QString& storedHash, const QString& password);

// Tests make many accounts; the cheapest cost keeps them quick. Hashes of either cost verify.
void useMinimalCostForTests(bool on);
} // namespace PasswordHash
