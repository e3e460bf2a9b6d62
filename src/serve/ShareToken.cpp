#include "serve/ShareToken.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>

namespace ShareToken {

QString make() {
    // Crockford's base32 in lower case: no i, l, o or u, so a customer typing the address from the
    // counter's screen cannot mistake one character for another.
    static const char alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words, 4);
    QString token;
    // 26 characters of 5 bits: 130 bits, of which 128 random.
    quint64 bits = 0;
    int held = 0;
    int next = 0;
    while (token.size() < 26) {
        if (held < 5 && next < 4) {
            bits = (bits << 32) | words[next++];
            held += 32;
        }
        const int take = std::min(held, 5);
        const quint64 value = (bits >> (held - take)) & ((1u << take) - 1);
        held -= take;
        token += QLatin1Char(alphabet[value << (5 - take)]);
    }
    return token;
}

bool same(const QString& given, const QString& token) {
    if (token.isEmpty() || given.size() != token.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        diff |= given.at(i).unicode() ^ token.at(i).unicode();
    return diff == 0;
}

} // namespace ShareToken
