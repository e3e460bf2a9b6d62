#include "TestEnv.h"

#include "core/Clock.h"
#include "core/DataSource.h"
#include "core/Folders.h"
#include "core/PasswordHash.h"
#include "core/Schema.h"
#include "core/Screen.h"

#include <QDir>
#include <stdexcept>

TestEnv::TestEnv() {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(dir_.path()).mkpath(QStringLiteral("prog"));
    QDir(dir_.path()).mkpath(QStringLiteral("work"));
    Folders::setProgramFolder(programFolder());
    Folders::setWorkingFolder(workingFolder());
    Folders::setDataSourceFile(QDir(dir_.path()).filePath(QStringLiteral("config/datasources.ini")));
    Screen::setSize(QSize(1920, 1080));
    PasswordHash::useMinimalCostForTests(true);
    DataSource::registerDefault();
    db_ = std::make_unique<DbOP>();
    if (!Schema::ensure(*db_))
        throw std::runtime_error("schema");
}

TestEnv::~TestEnv() {
    db_.reset();
    Folders::setProgramFolder(QString());
    Folders::setWorkingFolder(QString());
    Folders::setDataSourceFile(QString());
    Screen::reset();
    Clock::setFixed(QDateTime());
}

QString TestEnv::programFolder() const {
    return QDir(dir_.path()).filePath(QStringLiteral("prog"));
}

QString TestEnv::workingFolder() const {
    return QDir(dir_.path()).filePath(QStringLiteral("work"));
}
