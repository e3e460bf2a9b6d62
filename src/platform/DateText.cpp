/*
 * Builds the date-time and folder texts from a QDateTime or QDate: arg() without a width gives no
 * leading zeros, while the month folder pads its number to two digits.
 */
#include "platform/DateText.h"

namespace DateText {

QString dateTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime c = t.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(c.hour())
        .arg(c.minute())
        .arg(c.second());
}

QString monthFolder(const QDate& d) {
    return QStringLiteral("%1月份").arg(d.month(), 2, 10, QLatin1Char('0'));
}

QString dayFolder(const QDate& d) {
    return d.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace DateText
