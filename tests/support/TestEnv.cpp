/*
 * Sets up each test's folders and the program's global settings, then opens a database with its
 * schema ensured. Both constructors end in setUp, and the destructor closes the database, drops
 * the server database unless kept, and clears the globals.
 */
#include "TestEnv.h"

#include "ServerDb.h"

#include "platform/Clock.h"
#include "data/DataSource.h"
#include "platform/Folders.h"
#include "platform/PasswordHash.h"
#include "data/Schema.h"
#include "platform/Screen.h"

#include <QDir>
#include <stdexcept>

TestEnv::TestEnv() : dir_(std::in_place) {
    if (!dir_->isValid())
        throw std::runtime_error("no temporary folder");
    // Only the temporary-folder form owns dir_; the kept form leaves it empty.
    root_ = dir_->path();
    setUp();
}

TestEnv::TestEnv(const QString& keptRoot) : root_(keptRoot) {
    setUp();
}

void TestEnv::setUp() {
    // mkpath succeeds on folders that already exist, so a kept root is reused as it is.
    QDir(root_).mkpath(QStringLiteral("prog"));
    QDir(root_).mkpath(QStringLiteral("work"));
    Folders::setProgramFolder(programFolder());
    Folders::setWorkingFolder(workingFolder());
    Folders::setDataSourceFile(QDir(root_).filePath(QStringLiteral("config/datasources.ini")));
    Screen::setSize(QSize(1920, 1080));
    PasswordHash::useMinimalCostForTests(true);
    DataSource::registerDefault();
    if (onServer() && !server_) {
        // An empty dir_ means a kept root, so the server database is reused and kept.
        server_ = std::make_unique<ServerDb>(root_, !dir_);
        if (!server_->available())
            throw std::runtime_error("no test server (XP_TEST_SERVER)");
        server_->useFor(DataSource::Name);
    }
    // The database is opened only after the data source entry points at the server, when one is
    // used.
    db_ = std::make_unique<DbOP>();
    if (!Schema::ensure(*db_))
        throw std::runtime_error("schema");
}

TestEnv::~TestEnv() {
    // The database connection closes before ServerDb drops the database.
    db_.reset();
    server_.reset();
    Folders::setProgramFolder(QString());
    Folders::setWorkingFolder(QString());
    Folders::setDataSourceFile(QString());
    Screen::reset();
    // Clears the fixed and monotonic clock values that tests may have set.
    Clock::setFixed(QDateTime());
    Clock::setMonotonic(-1);
}

bool TestEnv::onServer() {
    return qEnvironmentVariable("XP_TEST_ENGINE") == QLatin1String("server");
}

QString TestEnv::programFolder() const {
    return QDir(root_).filePath(QStringLiteral("prog"));
}

QString TestEnv::workingFolder() const {
    return QDir(root_).filePath(QStringLiteral("work"));
}
