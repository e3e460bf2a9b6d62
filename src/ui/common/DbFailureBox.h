#pragma once
#include "data/DbResult.h"

#include <QString>

class QWidget;

// The window side of a database failure: shown once per action, with the database caption. The
// repositories and DbResult only return what went wrong.

// Shows a failure text.
void showDbFailure(QWidget* parent, const QString& text);
// Shows the failure of the connection's last statement.
void showDbFailure(QWidget* parent, const DbOP& db);

// Shows the result's failure; false when there was one.
template <class T>
bool reportFailure(QWidget* parent, const DbResult<T>& result) {
    if (result.ok())
        return true;
    showDbFailure(parent, result.message());
    return false;
}
