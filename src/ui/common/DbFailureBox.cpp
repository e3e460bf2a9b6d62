/*
 * Shows database failures through the current Prompter under the database caption, using DbOP's
 * generic text when none was recorded.
 */
#include "ui/common/DbFailureBox.h"

#include "ui/common/Prompter.h"

void showDbFailure(QWidget* parent, const QString& text) {
    Prompter::current().message(parent, text, DbOP::failureCaption());
}

void showDbFailure(QWidget* parent, const DbOP& db) {
    showDbFailure(parent, db.lastFailureText().isEmpty() ? DbOP::execFailedText() : db.lastFailureText());
}
