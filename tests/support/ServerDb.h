#pragma once
#include <QString>

// A fresh database on the test server named by XP_TEST_SERVER ("host:port", user postgres, trust
// authentication on 127.0.0.1), dropped again at the end.
class ServerDb {
public:
    ServerDb();
    // The database named after a folder that outlives the test (a child process and the next start
    // share it): made when missing and kept at the end, like the folder's files.
    explicit ServerDb(const QString& keptRoot);
    ~ServerDb();
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    bool available() const { return !name_.isEmpty(); }
    // Points the data source entry at this database (after TestEnv registered the embedded file).
    void useFor(const QString& dataSource) const;

private:
    bool parseServer();

    QString host_;
    int port_ = 0;
    QString name_;
    bool kept_ = false;
};
