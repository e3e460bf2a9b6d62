#pragma once
#include "data/DbResult.h"

#include <QString>
#include <QStringList>

class DbOP;

// Puts database and files back in agreement after a crash, a kill or a power cut: run at start-up,
// before any window or the background worker touches an order.
namespace Recovery {
struct Outcome {
    QStringList undoneImports; // "单号（客户）" of each import undone
    QStringList problems;      // what could not be put right, one text each
};
// Undoes imports left unfinished and reconciles interrupted photo renames.
Outcome atStart(DbOP& db);
// The one message for the user, empty when there is nothing to say.
QString messageOf(const Outcome& o);

// Removes an order that is being imported: its folders first (only folders named after the order,
// so a wrong path never takes anything else), then its rows. Done again after a crash, it finishes
// what was left. An order that is gone already counts as removed.
DbStatus undoImport(DbOP& db, const QString& orderId);
} // namespace Recovery
