/*
 * Plain substring helpers for bracketed id lists such as "[3][12]", where each token carries its
 * own brackets.
 */
#include "platform/RemoveToken.h"

#include <QStringList>

QString RemoveToken(const QString& text, const QString& token) {
    if (token.isEmpty())
        return text;
    // Only the first match is removed, e.g. "[3][12][3]" minus "[3]" gives "[12][3]".
    const qsizetype at = text.indexOf(token);
    if (at < 0)
        return text;
    QString out = text;
    out.remove(at, token.size());
    return out;
}

bool HasToken(const QString& idList, const QString& id) {
    return !id.isEmpty() && idList.contains(QLatin1Char('[') + id + QLatin1Char(']'));
}

QStringList TokensOf(const QString& idList) {
    QStringList ids;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = idList.indexOf(QLatin1Char('['), from);
        if (open < 0)
            break;
        const qsizetype close = idList.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        // Takes the text between each '[' and the next ']', so "[3][]" gives "3" and an empty id.
        // An unclosed '[' ends the scan.
        ids << idList.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return ids;
}
