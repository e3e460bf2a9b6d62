/*
 * Reads fields of the current row through value(), which gives a null QVariant past the last row,
 * so text comes back empty, numbers 0 and flags false.
 */
#include "data/DbRows.h"

QVariant DbRows::value(const QString& name) const {
    const QSqlRecord* r = current();
    return r ? r->value(name) : QVariant();
}

QString DbRows::field(const QString& name) const {
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

int DbRows::intField(const QString& name) const {
    return field(name).trimmed().toInt();
}

bool DbRows::flag(const QString& name) const {
    const QString t = field(name).trimmed();
    // Only "1" or "true" in any case counts after trimming: " TRUE " is true, while "yes" or "2"
    // is false.
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool DbRows::isNull(const QString& name) const {
    return value(name).isNull();
}
