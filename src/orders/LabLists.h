#pragma once
#include "data/DbResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class DbOP;

// What the lab and the retoucher get with a delivery: the picked photos' original file names (to
// find them in the camera's files) and a sheet with what each picked photo carries.
namespace LabLists {
struct Row {
    QString orderNumber;
    QString customer;
    QString original;  // the file name as imported
    QString delivered; // the name in the delivery folders
    QStringList categories;
    QStringList products;
    QStringList retouches;
};
// The order's picked photos (a filed photo counts as picked, as the split delivers it) in import order, with the names of their categories and items.
DbResult<QList<Row>> picked(DbOP& db, const QString& orderId);

// One original name a line, CR LF.
QByteArray namesFile(const QList<Row>& rows);
// A spreadsheet: UTF-8 with a byte-order mark, a header line, one line per photo.
QByteArray sheetFile(const QList<Row>& rows);
// The originals joined by " OR ", as file managers and photo editors take a search.
QString searchText(const QList<Row>& rows);

inline QString namesFileName() { return QStringLiteral("原片文件名.txt"); }
inline QString sheetFileName() { return QStringLiteral("选片清单.csv"); }
inline QString copiedText(int n) { return QStringLiteral("已复制 %1 个已选照片的原文件名，可在文件管理器或修图软件中粘贴搜索。").arg(n); }
inline QString nothingPickedText() { return QStringLiteral("没有已选照片，未复制文件名！"); }
} // namespace LabLists
