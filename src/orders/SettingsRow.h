#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class DbOP;

// The settings row (table xtgnset, ID = 1). Read from the database each time it is needed, so a
// saved change takes effect at the next read.
struct SettingsRow {
    QString xptime;      // selection period in minutes, as typed
    QString xptx;        // reminder text
    QString yinglouname; // studio name
    QString stoptime;    // slideshow interval in seconds
    bool daluan = false;
    bool texiao = false;
    bool weixuan = false;
    QString daopianrote;
    QString fenpianrote;
    QString shejirote;
    QString copyrote;
    QString littlepicrote;
    QString recompic;
    QString link;
    QString closeurl; // web address opened when the main window closes; empty opens nothing
    QString xpsavetime;
    int backupkeep = 14; // daily copies of the embedded database file kept in backup/
    bool hideblurred = false; // 导入后隐藏模糊照片: blurred photos go out of the customer's pool
    int rowversion = -1; // as read; save() refuses to write over a newer row (-1: not checked)

    // Nothing when the row cannot be read.
    static std::optional<SettingsRow> load(DbOP& db);
    // Writes every field; true only when the row was written. False too when another counter saved
    // the row since it was read (changedElsewhere() says so then).
    bool save(DbOP& db, bool* changedElsewhere = nullptr) const;

    // Empty delivery, design and working folders take their defaults below the program folder.
    void applyFolderFallbacks();
};

// At every start: empty delivery and design roots take their defaults, the three working roots
// always become the working root. On a server the roots name the shared photo folder every counter
// reaches under the same path: only empty ones are filled in (the first counter sets them). False
// when the row could not be read or written.
bool EnsureFolders(DbOP& db);

// On a server: the roots of the settings row (working, delivery and design) that this counter
// cannot read and write, each once, as the user sees them; a missing root is not made unless it is
// this machine's own working or design folder. Empty on the embedded file.
QStringList UnwritableSharedRoots(DbOP& db);
inline QString settingsChangedElsewhereText() {
    return QStringLiteral("系统设置已被另一台电脑修改，本次设置未保存。请重新打开系统设置后再改。");
}
inline QString unwritableSharedRootText(const QString& folder) {
    return QStringLiteral("无法读写共享照片文件夹 %1，请检查网络共享和权限。").arg(folder);
}
