#pragma once
#include <QString>

// Where the program keeps its files. The program folder holds the working root "澄枫选片" and the
// design root "澄枫设计"; the working folder holds the database file and the import log.
namespace Folders {
// Folder of the program file, or the user's data folder when that one is not writable.
QString programFolder();
// The process's current folder unless a test set one.
QString workingFolder();
// The user's configuration file that registers the data sources.
QString dataSourceFile();

QString workRoot();   // program folder + "澄枫选片"
QString designRoot(); // program folder + "澄枫设计"
QString databaseFile(); // working folder + "chengfeng.db"

// Empty texts go back to the defaults.
void setProgramFolder(const QString& path);
void setWorkingFolder(const QString& path);
void setDataSourceFile(const QString& path);

// A path as the user sees it (the platform's separators).
QString shown(const QString& path);
} // namespace Folders
