#pragma once
#include <QString>

// A fresh database on the test server named by XP_TEST_SERVER ("host:port", user postgres, trust
// authentication on 127.0.0.1), dropped again at the end.
class ServerDb {
public:
    ServerDb();
    // The database of the test whose folder is root: made afresh and dropped at the end; kept, it is
    // made only when missing and kept at the end, like the folder's files (a child process and the
    // next start share it).
    ServerDb(const QString& root, bool kept);
    ~ServerDb();
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    bool available() const { return !name_.isEmpty(); }
    // Points the data source entry at this database (after TestEnv registered the embedded file).
    void useFor(const QString& dataSource) const;

private:
    QString host_;
    int port_ = 0;
    QString name_;
    bool kept_ = false;
};
