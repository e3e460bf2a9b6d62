/*
 * Lists this computer's IPv4 addresses that a device might use to reach it, and picks one.
 * candidates() walks the interfaces, sorting private-range addresses ahead of the rest, and always
 * ends with the loopback address. choose() prefers a remembered choice, then the first private
 * address.
 */
#include "serve/NetworkAddress.h"

#include <QNetworkInterface>

namespace NetworkAddress {

bool isPrivate(const QHostAddress& a) {
    if (a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 v = a.toIPv4Address();
    return (v >> 24) == 10 || (v >> 20) == ((172u << 4) | 1u) || (v >> 16) == ((192u << 8) | 168u);
}

QStringList candidates() {
    QStringList priv;
    QStringList other;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        // Interfaces that are down, not running or loopback contribute nothing; loopback is
        // appended once at the end instead.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback())
                continue;
            (isPrivate(a) ? priv : other) << a.toString();
        }
    }
    QStringList all = priv + other;
    // An address found on two interfaces is kept once, at its first place, so private addresses
    // still come first.
    all.removeDuplicates();
    // Last: this computer only, for trying the page at the counter itself.
    all << QStringLiteral("127.0.0.1");
    return all;
}

QString choose(const QStringList& candidates, const QString& saved) {
    // A saved address no longer among the candidates (the network changed) is ignored rather than
    // returned.
    if (!saved.isEmpty() && candidates.contains(saved))
        return saved;
    for (const QString& c : candidates) {
        if (isPrivate(QHostAddress(c)))
            return c;
    }
    return candidates.isEmpty() ? QString() : candidates.first();
}

} // namespace NetworkAddress
