#pragma once
#include <QString>

// The program's log, log/xuanpian.log in the working folder, for staff to send when something went
// wrong: failures of the database, the workers and file operations, with the time and where. It is
// rotated at MaxBytes (xuanpian.log.1 ... .Keep); passwords never reach it.
// Threads: any; each line is written whole.
namespace Log {
constexpr qint64 MaxBytes = 2 * 1024 * 1024;
constexpr int Keep = 5;

// The folder the log goes to; until it is set nothing is written (tests, the command-line tools).
void setFolder(const QString& folder);
QString file();
void error(const QString& area, const QString& text);
void info(const QString& area, const QString& text);
// Qt's warnings (DbOP logs its failures so) go to the log as well as to the terminal.
void installQtHandler();
// A connection option or a typed value that names a password keeps only its name.
QString scrub(const QString& text);
} // namespace Log
