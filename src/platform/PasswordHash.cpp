/*
 * Hashes and verifies passwords with libsodium's Argon2id string format. Each hash string records
 * the cost it was made with, so verify works whatever minimalCost was at hashing time. Both entry
 * points initialise libsodium first and throw if that fails.
 */
#include "platform/PasswordHash.h"

#include <sodium.h>

#include <QByteArray>
#include <stdexcept>

namespace {
bool minimalCost = false;

void ensureSodium() {
    // A function-local static, so sodium_init runs once and a failure is remembered and thrown on
    // every later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

namespace PasswordHash {

QString hash(const QString& password) {
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive cost normally; the library minimum when tests switched it on.
    const unsigned long long ops =
        minimalCost ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = minimalCost ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, pw.constData(), static_cast<unsigned long long>(pw.size()), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool verify(const QString& storedHash, const QString& password) {
    ensureSodium();
    const QByteArray h = storedHash.toLatin1();
    // The stored text must leave room for the terminating zero that crypto_pwhash_str_verify
    // reads, so length STRBYTES or more is refused, as is an empty text.
    if (h.isEmpty() || h.size() >= static_cast<int>(crypto_pwhash_STRBYTES))
        return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) ==
           0;
}

void useMinimalCostForTests(bool on) {
    minimalCost = on;
}

} // namespace PasswordHash
