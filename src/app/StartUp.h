#pragma once
#include "app/CommandLine.h"

class QApplication;

// The order of start-up: one copy per desktop, the data source, the database, the first account,
// sign-in, then the main window and the message loop. Returns the process's exit code.
namespace StartUp {
int run(QApplication& app, const CommandLine::Parsed& options = {});
// A Simplified Chinese font for every text of the program.
void useChineseFont(QApplication& app);
// Chinese dates and numbers in every standard dialog (the file dialog's date column).
void useChineseLocale();
// A refusal said on standard error, shown in a box too for a user who started the program from the
// menu: only on a real screen, or through a prompter a test installed. True when it was shown.
bool tellOnScreen(const QString& text);
} // namespace StartUp
