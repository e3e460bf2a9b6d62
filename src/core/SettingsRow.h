#pragma once
#include <QString>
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

    // Nothing when the row cannot be read.
    static std::optional<SettingsRow> load(DbOP& db);
    // Writes every field; true only when the row was written.
    bool save(DbOP& db) const;

    // Empty delivery, design and working folders take their defaults below the program folder.
    void applyFolderFallbacks();
};

// At every start: empty delivery and design roots take their defaults, the three working roots
// always become the working root. False when the row could not be read or written.
bool EnsureFolders(DbOP& db);
