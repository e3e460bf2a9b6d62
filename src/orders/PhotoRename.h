#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

class DbOP;

// Renaming a photo touches its record and its file in the order's three folders (copy, small copy,
// display copy). It happens fully or not at all: a file that cannot be renamed, or a record that
// cannot be written, puts back what was already done. A journal row written before the first file
// is renamed, and removed only once the files carry the name the record holds, lets the next start
// finish or undo a rename that a crash or a lost connection left in doubt.
namespace PhotoRename {
// Renames folder/oldName to folder/newName in every folder that holds it and runs updateRecord
// (which changes the littlename of record photoId) in a transaction. Returns an empty text on
// success, else the message to show. When the commit's outcome is unknown the record is read back
// and the files follow it; a record that cannot be read leaves the journal to the next start.
QString apply(DbOP& db, qlonglong photoId, const QStringList& folders, const QString& oldName,
              const QString& newName, const std::function<bool()>& updateRecord);
// At start-up: gives the files of every journalled rename the name their record carries, and
// clears the journal. Returns the files that could not be renamed, one text each.
QStringList reconcile(DbOP& db);
// Held while a photo's files and record change name. The background worker holds it while it puts
// a finished display copy under the record's current name, so it never writes under a name that
// is being changed.
std::mutex& filesLock();
// The message for a name that cannot be used, or an empty text.
QString checkName(const QStringList& folders, const QString& oldName, const QString& newName);
} // namespace PhotoRename
