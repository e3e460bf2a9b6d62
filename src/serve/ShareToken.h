#pragma once
#include <QString>

// The secret part of a shared order's address. A fresh one for every sharing: 128 random bits from
// the system's generator, written as 26 characters that cannot be mistaken for one another, so a
// device on the studio network cannot guess another sharing's address and a customer can type it.
namespace ShareToken {
QString make();
// Compares in a time that does not depend on where the texts differ.
bool same(const QString& given, const QString& token);
} // namespace ShareToken
