/*
 * Builds the text report of an order's photo choices. buildChecked reads the studio name and the
 * customer row, counts unpicked and picked photos in picsave, then adds a section per named
 * category and the package summary. Each failed read becomes a failed result, which build turns
 * into an empty list. photoList formats the photo names. reportPath finds the order's own dated
 * folder under the settings' fenpianrote path, and save writes the lines there through fileBytes.
 */
#include "orders/ReportBuilder.h"

#include "orders/Package.h"

#include "platform/Clock.h"
#include "data/DbOP.h"
#include "orders/SettingsRow.h"
#include "platform/WholeFile.h"
#include "platform/DateText.h"
#include "orders/OwnedFolder.h"
#include "platform/SafeName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A failed read gives the same empty list as no photos, so callers check the connection's failure
// text after calling it.
QList<ReportBuilder::Photo> photosOf(DbOP& db, const QString& where, const QVariantList& params) {
    QList<ReportBuilder::Photo> photos;
    DbRows rows = db.query(QStringLiteral("select yname, littlename from picsave where ") + where +
                               QStringLiteral(" order by ID"),
                           params);
    if (!rows)
        return photos;
    for (; !rows.atEnd(); rows.next())
        photos.push_back({rows.field(QStringLiteral("yname")), rows.field(QStringLiteral("littlename"))});
    return photos;
}

// Like photosOf, a failed read gives 0, which callers tell apart from a real 0 only by the failure
// text.
int countOf(DbOP& db, const QString& where, const QVariantList& params) {
    const DbRows rows = db.query(QStringLiteral("select count(*) as n from picsave where ") + where, params);
    if (!rows)
        return 0;
    return rows.intField(QStringLiteral("n"));
}

// Removes the first occurrence only, and an empty piece leaves the text as it is:
// withoutFirst("A.JPG.JPG", ".JPG") gives "A.JPG".
QString withoutFirst(QString text, const QString& piece) {
    const qsizetype at = piece.isEmpty() ? -1 : text.indexOf(piece);
    if (at >= 0)
        text.remove(at, piece.size());
    return text;
}

} // namespace

// Upper-cases ASCII a to z only; every other character, including non-ASCII letters, is kept as it
// is.
QString ReportBuilder::capitalised(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

// A photo whose two names differ only in ASCII case counts as unchanged. A changed one gets its
// own line: yname dsc1.jpg with littlename dsc1.jpg_bride gives DSC1 and the dashes followed by
// _BRIDE.
QStringList ReportBuilder::photoList(const QList<Photo>& photos) {
    const QString jpg = QStringLiteral(".JPG");
    QStringList lines;
    for (const Photo& p : photos) {
        const QString y = capitalised(p.yname);
        const QString l = capitalised(p.littlename);
        if (y != l)
            lines << withoutFirst(y, jpg) + QStringLiteral("---------") + withoutFirst(l, y);
    }
    // Unchanged photos go eight to a line as [NAME] with .JPG cut out. The last buffer is always
    // added, so the list ends with an empty line when there are no unchanged photos or a multiple
    // of eight.
    QString buffer;
    int inLine = 0;
    for (const Photo& p : photos) {
        const QString l = capitalised(p.littlename);
        if (capitalised(p.yname) != l)
            continue;
        buffer += QLatin1Char('[') + withoutFirst(l, jpg) + QStringLiteral("] ");
        if (++inLine == 8) {
            lines << buffer;
            buffer.clear();
            inLine = 0;
        }
    }
    lines << buffer;
    return lines;
}

QStringList ReportBuilder::build(DbOP& db, const QString& orderId, const QStringList& categoryNames) {
    const DbResult<QStringList> lines = buildChecked(db, orderId, categoryNames);
    return lines ? *lines : QStringList();
}

namespace {
// A section for each category with photos filed under it; false when they cannot be read.
bool addCategorySections(DbOP& db, const QString& orderId, const QStringList& categoryNames, QStringList& lines) {
    // Each name is looked up in cplb, and only its lowest lbID is used. An empty name, or one not
    // found, adds nothing, and a category with no photos in this order gets no section.
    for (const QString& category : categoryNames) {
        if (category.isEmpty())
            continue;
        DbRows rows = db.query(QStringLiteral("select lbID from cplb where lbname = ? order by lbID"), {category});
        if (!rows)
            return false;
        if (rows.Eof())
            continue;
        // The brackets make the match whole-token: category 1 does not count photos filed under 12.
        const QString token = QLatin1Char('[') + rows.field(QStringLiteral("lbID")) + QLatin1Char(']');
        const QList<ReportBuilder::Photo> filed =
            photosOf(db, QStringLiteral("picleibie like ? and cusinfoID = ?"), {QLatin1Char('%') + token + QLatin1Char('%'), orderId});
        if (!db.lastFailureText().isEmpty())
            return false;
        if (filed.isEmpty())
            continue;
        lines << ReportBuilder::rule();
        lines << category + QStringLiteral("： ") + QString::number(filed.size()) + QStringLiteral("  张");
        lines << ReportBuilder::photoList(filed);
    }
    return true;
}
} // namespace

DbResult<QStringList> ReportBuilder::buildChecked(DbOP& db, const QString& orderId,
                                                   const QStringList& categoryNames) {
    using R = DbResult<QStringList>;
    QStringList lines;
    const std::optional<SettingsRow> settings = SettingsRow::load(db);
    if (!db.lastFailureText().isEmpty())
        return R::failure(db);
    // The studio name from settings is indented by 58 spaces; when no settings row is found, the
    // line holds only the spaces.
    lines << QString(58, QLatin1Char(' ')) + (settings ? settings->yinglouname : QString());

    QString name, total, info;
    DbRows rows = db.query(
        QStringLiteral("select cusname, filenum, info from customerinfo where cusinfoID = ?"), {orderId});
    if (!rows)
        return R::failure(db);
    name = rows.field(QStringLiteral("cusname"));
    total = rows.field(QStringLiteral("filenum"));
    info = rows.field(QStringLiteral("info"));
    // A count that could not be read would be printed as a wrong number.
    const int unpicked = countOf(db, QStringLiteral("isselect = 0 and cusinfoID = ?"), {orderId});
    if (!db.lastFailureText().isEmpty())
        return R::failure(db);
    const QList<Photo> picked = photosOf(db, QStringLiteral("isselect = 1 and cusinfoID = ?"), {orderId});
    if (!db.lastFailureText().isEmpty())
        return R::failure(db);

    lines << QStringLiteral("客户姓名：") + name + QString(9, QLatin1Char(' ')) + QStringLiteral("照片总数：") + total +
                 QStringLiteral(" 张,") + QStringLiteral("未选照片") + QStringLiteral(": ") + QString::number(unpicked) +
                 QStringLiteral("张") + QStringLiteral("  已选照片：") + QString::number(picked.size()) +
                 QStringLiteral(" 张");
    lines << QStringLiteral("备注信息：");
    // A remark of several lines stays several lines, as it does in the text box.
    lines << info.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    lines << rule();
    lines << QStringLiteral("已选照片：") + QString::number(picked.size()) + QStringLiteral(" 张");
    lines << photoList(picked);

    if (!addCategorySections(db, orderId, categoryNames, lines))
        return R::failure(db);
    // An order sold with a package: how the picks stand against it.
    const DbResult<std::optional<Package>> package = packageOfOrder(db, orderId);
    if (!package)
        return R::failure(package.message(), package.detail());
    if (*package)
        lines << (*package)->summary(static_cast<int>(picked.size()));
    return lines;
}

// Gives an empty path when the order is not found, its customer name is not a safe folder name,
// settings cannot be loaded or no folder can be claimed. Otherwise it gives the report file inside
// the folder that OwnedFolder::claim returns for that name under fenpianrote, month and day.
QString ReportBuilder::reportPath(DbOP& db, const QString& orderId) {
    const DbRows rows =
        db.query(QStringLiteral("select orderid, cusname from customerinfo where cusinfoID = ?"), {orderId});
    if (!rows || rows.Eof())
        return QString();
    const QString name = rows.field(QStringLiteral("cusname"));
    const OwnedFolder::Owner owner{orderId, rows.field(QStringLiteral("orderid"))};
    // The customer name is a folder name: one that could lead elsewhere gives no path at all.
    if (!SafeName::isSafe(name))
        return QString();
    std::optional<SettingsRow> settings = SettingsRow::load(db);
    if (!settings)
        return QString();
    settings->applyFolderFallbacks();
    const QDate today = Clock::now().date();
    QDir dir(settings->fenpianrote);
    // The order's own folder, never another order's of the same customer name.
    const QString folder = OwnedFolder::claim(
        dir.filePath(DateText::monthFolder(today) + QLatin1Char('/') + DateText::dayFolder(today)), name, owner);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(fileName());
}

// A fixed three-byte prefix comes first, then each line as UTF-8 ending in CR LF, the last line
// included.
QByteArray ReportBuilder::fileBytes(const QStringList& lines) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// The folder is created first, with its parents. An empty path, or a folder that cannot be made,
// returns false without writing.
bool ReportBuilder::save(const QString& path, const QStringList& lines) {
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return WholeFile::write(path, fileBytes(lines));
}
