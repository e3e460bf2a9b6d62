#pragma once
#include <QString>

class QSqlDatabase;

// The user data sources the program connects through, kept in the user's configuration
// (Folders::dataSourceFile()). Start-up points "chengfeng" at the working folder's database file at
// every start; every DbOP connects by that name. An entry names its Qt SQL driver, so the same
// program can later point at a server.
struct DataSourceEntry {
    QString driver;   // "QSQLITE", "QPSQL"
    QString database; // file path for SQLite, database name for a server
    QString host;
    int port = 0;
    QString user;
    QString password; // a setting of the entry; never a literal in the code
};

namespace DataSource {
inline const QString Name = QStringLiteral("chengfeng");

// Removes the named entry; true when it existed.
bool remove(const QString& name);
void add(const QString& name, const DataSourceEntry& entry);
// The entry, or an empty driver when none is registered.
DataSourceEntry lookup(const QString& name);

// How long a server connection waits for an answer before it gives up.
constexpr int connectTimeoutSeconds = 5;
// Gives a connection the entry's database, host, port, user, password and, for a server, the
// connect timeout: every connection made from an entry is made alike.
void configure(QSqlDatabase& db, const DataSourceEntry& entry);

// Start-up: remove "chengfeng" and add it again, pointing at the working folder's database file.
// A connection password already stored for the entry is kept. An entry that names a server
// (Driver=QPSQL) is left as it is.
void registerDefault();
} // namespace DataSource
