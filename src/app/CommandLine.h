#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The program's command-line options in one table: the help text and the check for unknown options
// come from it. Options handled elsewhere (--server, --copy-to-server) are listed so they are known.
namespace CommandLine {

struct Option {
    QString name;  // "--workdir"
    QString value; // what follows it, as the help shows it; empty for a switch
    QString help;  // one line
};

const std::vector<Option>& options();

struct Parsed {
    QMap<QString, QString> given; // option name -> its value (empty for a switch)
    QString refusal;              // why the command line cannot be used; empty when it can

    bool has(const QString& name) const { return given.contains(name); }
    QString value(const QString& name) const { return given.value(name); }
};

// `arguments` starts with the program's name. Qt's own options (-platform, -style ...) are left to Qt.
Parsed parse(const QStringList& arguments);

QString helpText();
QString versionText();

// The working folder when none is given: the user's data folder for an installed program, else the
// folder the program is started in.
QString defaultWorkingFolder();

// Refusal, --help, --version and the working folder, before any window: the exit code when the
// program ends here. Names the application first (the user's data folder depends on it). A working
// folder that cannot be used is said on standard error and, for the window to show too, in
// folderRefusal.
std::optional<int> atStart(const Parsed& parsed, QString* folderRefusal = nullptr);

// What is said when the working folder cannot be used.
QString cannotCreateText(const QString& folder);
QString cannotWriteText(const QString& folder);

} // namespace CommandLine
