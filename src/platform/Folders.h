#pragma once
#include <QString>

// Where the program keeps its files. The working folder holds everything the program writes: the
// database file, the working root "澄枫选片" with the photo folders, the design root "澄枫设计",
// the logs and the backups (unless the settings name other folders). The program folder is only
// read.
namespace Folders {
// Folder of the program file.
QString programFolder();
// The process's current folder unless a test set one.
QString workingFolder();
// The user's configuration file that registers the data sources.
QString dataSourceFile();

QString workRoot();   // working folder + "澄枫选片"
QString designRoot(); // working folder + "澄枫设计"
QString databaseFile(); // working folder + "chengfeng.db"

// Empty texts go back to the defaults.
void setProgramFolder(const QString& path);
void setWorkingFolder(const QString& path);
void setDataSourceFile(const QString& path);

// A path as the user sees it (the platform's separators).
QString shown(const QString& path);
} // namespace Folders
