/*
 * Backs up and restores the working folder's embedded database file from the command line, and
 * refuses both when the data source uses the PostgreSQL driver. Backup copies the database to an
 * absolute path. Restore first holds both single-instance locks, then checks the backup and asks
 * confirm with the exact paths. Only after that does it keep the current database under backup/
 * and replace it. Each path returns an exit code and the terminal text: 0 on success and 1
 * otherwise.
 */
#include "app/BackupCommand.h"

#include "data/Backup.h"
#include "data/DataSource.h"
#include "platform/Folders.h"
#include "platform/SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {
bool onServer() {
    // QPSQL is Qt's PostgreSQL driver; any other driver is treated as the embedded file.
    return DataSource::lookup(DataSource::Name).driver == QLatin1String("QPSQL");
}
QString shown(const QString& f) {
    return QDir::toNativeSeparators(f);
}
} // namespace

namespace BackupCommand {

QString serverText() {
    return QStringLiteral("本机使用数据库服务器，本程序不备份服务器上的数据。\n"
                          "请在服务器上用 PostgreSQL 自带的 pg_dump 备份、pg_restore 恢复（见 README）。");
}

Outcome backup(const QString& file) {
    if (onServer())
        return {1, serverText()};
    // Made absolute so the message shows the full path.
    const QString target = QFileInfo(file).absoluteFilePath();
    const Backup::Result r = Backup::copy(Folders::databaseFile(), target);
    if (!r.ok)
        return {1, r.error};
    return {0, QStringLiteral("数据库已备份到 %1").arg(shown(target))};
}

Outcome restore(const QString& file, const std::function<bool(const QString&)>& confirm, const QString& lockPath) {
    if (onServer())
        return {1, serverText()};
    const QString source = QFileInfo(file).absoluteFilePath();
    // The running program would go on writing into the file being replaced.
    SingleInstance instance(lockPath.isEmpty() ? SingleInstance::defaultLockPath() : lockPath);
    SingleInstance folderInstance(SingleInstance::workingFolderLockPath());
    // Both locks stay held until the function returns, so the program cannot start while the file
    // is checked or replaced.
    if (!instance.acquire() || !folderInstance.acquire())
        return {1, QStringLiteral("本程序正在本机运行：请先退出程序，再恢复数据库。")};
    if (const QString bad = Backup::checkRestorable(source); !bad.isEmpty())
        return {1, bad};
    const QString database = Folders::databaseFile();
    const QString safety = QDir(Folders::workingFolder())
                               .filePath(QStringLiteral("backup/恢复前-%1.db")
                                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const bool existing = QFileInfo::exists(database);
    const QString question =
        existing ? QStringLiteral("将用备份 %1 替换数据库 %2。\n当前的数据库会先保存为 %3。\n确定恢复吗？")
                       .arg(shown(source), shown(database), shown(safety))
                 : QStringLiteral("将用备份 %1 作为数据库 %2（目前还没有数据库）。\n确定恢复吗？").arg(shown(source), shown(database));
    if (!confirm(question))
        return {1, QStringLiteral("未恢复，数据库没有改变。")};
    // backup/ may not exist yet, and Backup::restore keeps the old database there.
    QDir().mkpath(QFileInfo(safety).path());
    const Backup::Result r = Backup::restore(source, database, safety);
    if (!r.ok)
        return {1, r.error};
    if (!existing)
        return {0, QStringLiteral("已恢复。")};
    return {0, QStringLiteral("已恢复。恢复前的数据库保存在 %1").arg(shown(safety))};
}

bool askOnTerminal(const QString& question) {
    QTextStream out(stdout);
    out << question << QStringLiteral(" 输入 yes 确认：") << Qt::flush;
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    // Case and surrounding spaces are ignored, so " YES " confirms; anything else declines,
    // including an empty line at the end of input.
    return answer == QLatin1String("yes") || answer == QLatin1String("y");
}

} // namespace BackupCommand
