#pragma once
#include <QString>

// SQLite keeps its locks as POSIX advisory locks, and POSIX drops every lock a process holds on a
// file as soon as the process closes any descriptor of that file. One QFile, icon lookup or MIME
// sniff of the database or its "-wal"/"-shm" files silently unlocks every connection of the
// program; another program may then delete the write-ahead log under it. So nothing but the
// connections themselves may open these files while the program is connected (a backup goes through
// the connection's own backup API, never a file copy).
//
// DbOP registers each SQLite file it opens; the dialogs hide these files and code that opens a
// path the user chose asks isDatabaseFile() first. Thread-safe.
namespace DatabaseFiles {

void add(const QString& databaseFile);
void remove(const QString& databaseFile);

// The path is one of the open databases' files (the file, "-wal", "-shm", "-journal"), by its
// name or as the same file reached through a link. Never opens the path.
bool isDatabaseFile(const QString& path);

// By name only, for listings that must stay cheap.
bool hasDatabaseName(const QString& path);

} // namespace DatabaseFiles
