#pragma once
#include <QSize>
#include <QString>

class DbOP;

// A display copy made at once for a photo the viewer is about to show (the worker makes the rest).
// Callers pause background compression around make(), so the worker never writes the same file.
namespace DisplayCopyOnDemand {
// True when the photo's record says it has no display copy yet or the file is gone.
bool needed(DbOP& db, const QString& orderId, const QString& displayFolder, const QString& name);
// Makes the display copy of copyFolder/name fitted to the screen and records its factor.
// False when the full-size copy cannot be read.
bool make(DbOP& db, const QString& orderId, const QString& copyFolder, const QString& displayFolder,
          const QString& name, QSize screen);
} // namespace DisplayCopyOnDemand
