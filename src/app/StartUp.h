#pragma once
#include "app/CommandLine.h"

class QApplication;

// The order of start-up: one copy per desktop, the data source, the database, the first account,
// sign-in, then the main window and the message loop. Returns the process's exit code.
namespace StartUp {
int run(QApplication& app, const CommandLine::Parsed& options = {});
// A Simplified Chinese font for every text of the program.
void useChineseFont(QApplication& app);
} // namespace StartUp
