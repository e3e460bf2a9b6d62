#pragma once
#include <QString>
#include <functional>

// `xuanpian --backup FILE` and `xuanpian --restore FILE`, run in the working folder without a window.
namespace BackupCommand {
struct Outcome {
    int exitCode = 0;
    QString text; // what the terminal shows
};

// A consistent copy of the working folder's database file; the program may be running.
Outcome backup(const QString& file);
// Puts a backup in place of the database after the check and `confirm`'s yes; the program must not
// be running (the single-instance lock at lockPath, empty: the default one). The database as it was
// is first kept in the working folder's backup/ folder.
Outcome restore(const QString& file, const std::function<bool(const QString& question)>& confirm,
                const QString& lockPath = QString());

// Asks on the terminal; yes only for "yes" or "y".
bool askOnTerminal(const QString& question);

QString serverText();
} // namespace BackupCommand
