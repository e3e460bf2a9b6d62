/*
 * Builds the lab and retoucher lists for an order. picked loads three catalogue maps from id to
 * name, then the order's number and customer, then each picked or filed photo, turning its
 * bracketed id lists into names. namesFile, sheetFile and searchText render those rows as a plain
 * name list, a spreadsheet and a search string.
 */
#include "orders/LabLists.h"

#include "data/DbOP.h"
#include "platform/RemoveToken.h"

#include <QHash>

namespace LabLists {

namespace {

// id -> name of one catalogue table.
bool namesOf(DbOP& db, const QString& sql, QHash<QString, QString>& names) {
    DbRows rows = db.query(sql);
    // A failed query returns false, so picked returns the connection's failure instead of rows
    // with missing names.
    if (!rows)
        return false;
    // QHash::insert replaces, so when an id appears twice the later row's name wins.
    for (; !rows.atEnd(); rows.next())
        names.insert(rows.field(QStringLiteral("id")), rows.field(QStringLiteral("name")));
    return true;
}

// Blank tokens are skipped, and an id missing from the catalogue shows as its own text rather than
// being dropped.
QStringList named(const QString& tokens, const QHash<QString, QString>& names) {
    QStringList out;
    for (const QString& t : TokensOf(tokens)) {
        if (!t.trimmed().isEmpty())
            out << names.value(t.trimmed(), t.trimmed());
    }
    return out;
}

// RFC 4180 quoting. A text a spreadsheet would take for a formula starts with an apostrophe, so a
// name like "=..." is shown, never run.
QString cell(QString text) {
    // For example, "=SUM(A1)" becomes "'=SUM(A1)". The apostrophe is added before quoting, so it
    // lands inside the quotes.
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // For example, a"b is written as "a""b", and a,b as "a,b".
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

} // namespace

DbResult<QList<Row>> picked(DbOP& db, const QString& orderId) {
    using R = DbResult<QList<Row>>;
    QHash<QString, QString> categories, products, retouches;
    if (!namesOf(db, QStringLiteral("select lbID as id, lbname as name from cplb"), categories) ||
        !namesOf(db, QStringLiteral("select chanpinID as id, cpname as name from cpmc"), products) ||
        !namesOf(db, QStringLiteral("select changeID as id, changepicset as name from changepicset"), retouches))
        return R::failure(db);
    DbRows found =
        db.query(QStringLiteral("select orderid, cusname from customerinfo where cusinfoID = ?"), {orderId});
    if (!found)
        return R::failure(db);
    const QString number = found.field(QStringLiteral("orderid"));
    const QString customer = found.field(QStringLiteral("cusname"));
    // A photo filed under a category counts even when isselect is 0. Because of coalesce, a NULL
    // category is treated like an empty one.
    found = db.query(
        QStringLiteral("select yname, littlename, picleibie, setpicname, setxiupian from picsave "
                       "where cusinfoID = ? and (isselect = 1 or coalesce(picleibie, '') <> '') order by ID"),
        {orderId});
    if (!found)
        return R::failure(db);
    QList<Row> rows;
    for (; !found.atEnd(); found.next())
        rows.push_back({number, customer, found.field(QStringLiteral("yname")),
                        found.field(QStringLiteral("littlename")),
                        named(found.field(QStringLiteral("picleibie")), categories),
                        named(found.field(QStringLiteral("setpicname")), products),
                        named(found.field(QStringLiteral("setxiupian")), retouches)});
    return rows;
}

QByteArray namesFile(const QList<Row>& rows) {
    QByteArray out;
    for (const Row& r : rows)
        out += r.original.toUtf8() + "\r\n";
    return out;
}

QByteArray sheetFile(const QList<Row>& rows) {
    const QString sep = QStringLiteral("、");
    QStringList lines = {QStringLiteral("选片单号,客户姓名,原文件名,交付文件名,放大类型,产品,修片项目")};
    for (const Row& r : rows)
        lines << QStringList{cell(r.orderNumber), cell(r.customer), cell(r.original), cell(r.delivered),
                             cell(r.categories.join(sep)), cell(r.products.join(sep)), cell(r.retouches.join(sep))}
                     .join(QLatin1Char(','));
    // The lines are joined with CR LF, and a final CR LF ends the last one.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString searchText(const QList<Row>& rows) {
    QStringList names;
    for (const Row& r : rows)
        names << r.original;
    // For example, a.jpg and b.jpg give "a.jpg OR b.jpg"; no rows give an empty string.
    return names.join(QStringLiteral(" OR "));
}

} // namespace LabLists
