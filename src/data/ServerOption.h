#pragma once
#include "data/DataSource.h"

#include <QString>
#include <QStringList>
#include <optional>

// Setting the data source to a database server from the command line:
//   xuanpian --server HOST[:PORT]/DATABASE --user NAME
// (the password is asked on the terminal, never taken from the command line, where every user of
// the machine could read it).
namespace ServerOption {

struct Parsed {
    bool given = false;      // --server was on the command line
    DataSourceEntry entry;   // driver, host, port, database and user; no password yet
    QString refusal;         // why the options cannot be used; empty when they can
};

// The address follows `option`: "--server", or "--copy-to-server" for copying the embedded file to
// a server (CopyToServer.h).
Parsed parse(const QStringList& arguments, const QString& option = QStringLiteral("--server"));

// Reads a line from the terminal without showing it.
QString askPassword(const QString& prompt);

} // namespace ServerOption
