#pragma once
#include <QString>
#include <QStringList>

class DbOP;

// Killing a child process at a named step (see shared/FaultPoint.h) and checking what the next
// start finds.
namespace Crash {
struct Child {
    bool killed = false; // ended by SIGKILL, as the step asked
    QString output;
};
// Runs the disabled test `test` ("Suite.DISABLED_Name") of this executable in a child process, with
// XP_TEST_ROOT=root and XP_KILL / XP_FAIL set (empty: unset).
Child run(const QString& test, const QString& root, const QString& kill, const QString& fail = QString());

// Where the database and the orders' folders disagree, one text each: an order still being
// imported or a rename still journalled, a row whose copy, small copy or (once made) display copy
// is missing under its name, a file in an order's folder without a row, a folder under the
// working roots that no order owns.
QStringList disagreements(DbOP& db);
} // namespace Crash
