#pragma once
#include "data/DbOP.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class ServerDb;

// A fresh program folder, working folder, data source file and database per test. With
// XP_TEST_ENGINE=server (and XP_TEST_SERVER) the database is a fresh one on the test server.
class TestEnv {
public:
    TestEnv();
    // The same layout in a folder that outlives the test (a child process, a restart); the
    // folders and the database are kept when they exist.
    explicit TestEnv(const QString& keptRoot);
    ~TestEnv();

    // XP_TEST_ENGINE=server: the tests run on the test server.
    static bool onServer();

    QString root() const { return root_; }
    QString programFolder() const;
    QString workingFolder() const;
    DbOP& db() { return *db_; }

private:
    void setUp();

    std::optional<QTemporaryDir> dir_;
    QString root_;
    std::unique_ptr<ServerDb> server_;
    std::unique_ptr<DbOP> db_;
};

// A test about the embedded database file itself (its locks, journal, damage, the entry pointing at
// it) has nothing to check on a server.
#define XP_EMBEDDED_ONLY()                                              \
    do {                                                                \
        if (TestEnv::onServer())                                        \
            GTEST_SKIP() << "嵌入式数据库文件专用";                     \
    } while (false)

// Readable texts in assertion messages.
#include <QStringList>
#include <ostream>
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s;
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")) << ']';
}
