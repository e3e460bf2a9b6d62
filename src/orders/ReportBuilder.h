#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "data/DbResult.h"

class DbOP;

// The selection report of an order as lines of text, built from the database without a window,
// and its file in the customer's dated delivery folder.
class ReportBuilder {
public:
    // One photo record as the report lists it.
    struct Photo {
        QString yname;      // the imported name
        QString littlename; // the name now, with the items attached to the photo
    };

    // The report lines. categoryNames: the categories in the order of the main window's category
    // box; each one with photos of the order adds a section.
    static QStringList build(DbOP& db, const QString& orderId, const QStringList& categoryNames);
    // The same; a failure when any of it could not be read (no report with wrong counts).
    static DbResult<QStringList> buildChecked(DbOP& db, const QString& orderId, const QStringList& categoryNames);
    // fenpianrote\MM月份\YYYYMMDD\cusname\选片报告.txt for today, in the order's own folder (made
    // with the order's mark when missing; beside another order's folder of the same name); empty
    // when the customer name cannot be a folder name, the order is not found or the folder cannot
    // be made.
    static QString reportPath(DbOP& db, const QString& orderId);
    // Writes the file afresh (UTF-8 with a byte-order mark, so Notepad shows the Chinese text),
    // each line followed by CR LF; makes the missing folders. False when nothing was written.
    static bool save(const QString& path, const QStringList& lines);
    // The file's bytes as save() writes them.
    static QByteArray fileBytes(const QStringList& lines);

    // The photo list: photos with changed names one a line, then the unchanged ones eight to a
    // line, the last line always added.
    static QStringList photoList(const QList<Photo>& photos);
    // Letters a-z as capitals; every other character stays.
    static QString capitalised(const QString& text);
    static QString rule() { return QString(113, QLatin1Char('-')); }
    static QString fileName() { return QStringLiteral("选片报告.txt"); }
};
