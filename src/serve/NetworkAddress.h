#pragma once
#include <QHostAddress>
#include <QStringList>

// Which address of this computer a tablet on the studio network reaches it by.
namespace NetworkAddress {
// The IPv4 addresses of the interfaces that are up, private ones (10/8, 172.16/12, 192.168/16)
// first; 127.0.0.1 (this computer only) last.
QStringList candidates();
bool isPrivate(const QHostAddress& address);
// The saved choice when it is still one of the candidates, else the first private address, else the
// first candidate.
QString choose(const QStringList& candidates, const QString& saved);
} // namespace NetworkAddress
