#pragma once
#include <QString>

// Where this counter offers tablet selection: its port and the address put in the QR code. Kept on
// this computer (beside its data-source entry), not in the shared database: every counter has its
// own addresses.
struct TabletSettings {
    static constexpr int defaultPort = 8765;
    int port = defaultPort;
    QString address; // empty: the first private address

    static TabletSettings load();
    // False when the file could not be written.
    bool save() const;
    static bool validPort(int port) { return port >= 1024 && port <= 65535; }
};
