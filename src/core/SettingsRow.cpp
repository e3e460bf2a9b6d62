/*
 * Moves the single settings row (ID 1 of xtgnset) between the database and a SettingsRow, and
 * fills empty folder columns with defaults under the program's folders. load reads each column by
 * name, save writes columns back by position in one update, and EnsureFolders does its own load
 * and a narrower update.
 */
#include "SettingsRow.h"

#include "DbOP.h"
#include "Folders.h"

namespace {
QString orDefault(const QString& value, const QString& fallback) {
    // Blank or whitespace-only takes the fallback; any other value is kept as stored, untrimmed: "
    // " becomes the fallback but " a " stays.
    return value.trimmed().isEmpty() ? fallback : value;
}
} // namespace

std::optional<SettingsRow> SettingsRow::load(DbOP& db) {
    // A failed query and a missing row 1 both give nothing.
    if (!db.OpenSql(QStringLiteral("select * from xtgnset where ID = ?"), {1}) || db.Eof())
        return std::nullopt;
    SettingsRow s;
    s.xptime = db.field(QStringLiteral("xptime"));
    s.xptx = db.field(QStringLiteral("xptx"));
    s.yinglouname = db.field(QStringLiteral("yinglouname"));
    s.stoptime = db.field(QStringLiteral("stoptime"));
    s.daluan = db.flag(QStringLiteral("daluan"));
    s.texiao = db.flag(QStringLiteral("texiao"));
    s.weixuan = db.flag(QStringLiteral("weixuan"));
    s.daopianrote = db.field(QStringLiteral("daopianrote"));
    s.fenpianrote = db.field(QStringLiteral("fenpianrote"));
    s.shejirote = db.field(QStringLiteral("shejirote"));
    s.copyrote = db.field(QStringLiteral("copyrote"));
    s.littlepicrote = db.field(QStringLiteral("littlepicrote"));
    s.recompic = db.field(QStringLiteral("recompic"));
    s.link = db.field(QStringLiteral("link"));
    s.closeurl = db.field(QStringLiteral("closeurl"));
    s.xpsavetime = db.field(QStringLiteral("xpsavetime"));
    return s;
}

bool SettingsRow::save(DbOP& db) const {
    // Values bind by position, so their order must follow the column list. Flags go in as 1 or 0,
    // and stoptime as a number: " 5" trims to 5, and text that is no number becomes 0.
    const int ok = db.ExecSql(
        QStringLiteral("update xtgnset set xptime = ?, xptx = ?, daopianrote = ?, fenpianrote = ?, "
                       "copyrote = ?, littlepicrote = ?, shejirote = ?, daluan = ?, texiao = ?, weixuan = ?, "
                       "yinglouname = ?, link = ?, recompic = ?, stoptime = ?, closeurl = ? where ID = 1"),
        {xptime, xptx, daopianrote, fenpianrote, copyrote, littlepicrote, shejirote, daluan ? 1 : 0,
         texiao ? 1 : 0, weixuan ? 1 : 0, yinglouname, link, recompic, stoptime.trimmed().toInt(), closeurl});
    // A missing row 1 runs without error but changes no row, so the row count is checked too.
    return ok == 1 && db.rowsAffected() == 1;
}

void SettingsRow::applyFolderFallbacks() {
    const QString work = Folders::shown(Folders::workRoot());
    fenpianrote = orDefault(fenpianrote, work);
    shejirote = orDefault(shejirote, Folders::shown(Folders::designRoot()));
    copyrote = orDefault(copyrote, work);
    littlepicrote = orDefault(littlepicrote, work);
    recompic = orDefault(recompic, work);
}

bool EnsureFolders(DbOP& db) {
    std::optional<SettingsRow> s = SettingsRow::load(db);
    if (!s)
        return false;
    const QString work = Folders::shown(Folders::workRoot());
    s->fenpianrote = orDefault(s->fenpianrote, work);
    s->shejirote = orDefault(s->shejirote, Folders::shown(Folders::designRoot()));
    // Unlike applyFolderFallbacks, copyrote, littlepicrote and recompic are set to the working
    // root whatever they held.
    const int ok = db.ExecSql(QStringLiteral("update xtgnset set fenpianrote = ?, shejirote = ?, copyrote = ?, "
                                             "littlepicrote = ?, recompic = ? where ID = 1"),
                              {s->fenpianrote, s->shejirote, work, work, work});
    return ok == 1;
}
