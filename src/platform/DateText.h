#pragma once
#include <QDateTime>
#include <QString>

// Date and time texts as the records store them: no leading zeros ("2014-1-7 9:5:3").
namespace DateText {
QString dateTime(const QDateTime& t);
// Delivery folder pieces: "03月份" and "20150309".
QString monthFolder(const QDate& d);
QString dayFolder(const QDate& d);
} // namespace DateText
