#pragma once
#include "data/DataSource.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

class DbOP;

// Moving a studio from its embedded database file to an empty database server:
//   xuanpian --copy-to-server HOST[:PORT]/DATABASE --user NAME
// Every row of every table is copied with its id in one transaction; the file is only read.
namespace CopyToServer {

struct TableRows {
    QString table;
    qint64 rows = 0;
};

struct Result {
    bool ok = false;
    std::vector<TableRows> tables; // by table name; the rows found on both sides
    qint64 total = 0;
    QString failure; // what the user is told when !ok
    QString detail;  // the database's own words for it, for whoever looks after the server
};

// The embedded file, opened so that nothing in it can be changed; closed with the object.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return failure_.isEmpty(); }
    QString failure() const { return failure_; }
    QSqlDatabase database() const;

private:
    QString connection_;
    QString failure_;
};

// Copies the open embedded file `source` into the server database `target`, which must hold none
// of the program's tables. A failure leaves the target as it was when the server is still there.
Result copy(const QSqlDatabase& source, DbOP& target);

// What is printed after a copy that succeeded.
QString report(const Result& result, const DataSourceEntry& server);

// True when the command line asks for a copy (checked before any window could be needed).
bool requested(int argc, char** argv);

// The command: the working folder's file to the server named on the command line, the password
// typed on the terminal. Exit status: 0 copied, 1 failed, 2 bad command line.
int fromCommandLine(const QStringList& arguments, const QString& lockPath = QString());

} // namespace CopyToServer
