#pragma once
#include <QDateTime>
#include <QString>

// The integrity check of the embedded database file at start-up. A damaged file is kept aside
// untouched under a dated name and nothing is ever written into it.
namespace DatabaseCheck {

enum class Outcome {
    Sound,     // the check passed, or there is no file yet
    Damaged,   // the check failed, or the file is not a database
    Unchecked, // the file could not be opened for the check (left to the normal start to report)
};

struct Result {
    Outcome outcome = Outcome::Sound;
    QString detail; // what the check said
};

// "PRAGMA quick_check" through a read-only connection of its own.
Result check(const QString& file);

// Renames the file and its "-wal"/"-shm"/"-journal" companions to "<name>-损坏-yyyyMMdd-HHmmss<.suffix>"
// beside it, so the kept file still opens with its log. The new path of the file; empty when the
// file could not be renamed (its companions are then left as they were).
QString keepAside(const QString& file, const QDateTime& when);

// Start-up, before any connection: checks the embedded file of the registered data source. Empty
// when the program may go on; otherwise why it ends, for start-up to show with caption().
QString atStart();

inline QString caption() {
    return QStringLiteral("数据库文件已损坏");
}
inline QString damagedText(const QString& file, const QString& keptAs) {
    return QStringLiteral("数据库文件“%1”已损坏，完整性检查未通过。\n\n损坏的文件已原样另存为：\n%"
                          "2\n程序不会再写入该文件。"
                          "\n\n请联系技术支持从备份恢复数据；再次启动程序将建立新的空数据库。")
        .arg(file, keptAs);
}
inline QString notMovedText(const QString& file) {
    return QStringLiteral("数据库文件“%"
                          "1”已损坏，完整性检查未通过，且无法将其改名另存。\n\n程序不会写入该文件，现在退出。"
                          "请联系技术支持从备份恢复数据。")
        .arg(file);
}

} // namespace DatabaseCheck
