#pragma once
#include "core/DbOP.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A fresh program folder, working folder, data source file and database per test.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    QString root() const { return dir_.path(); }
    QString programFolder() const;
    QString workingFolder() const;
    DbOP& db() { return *db_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<DbOP> db_;
};

// Readable texts in assertion messages.
#include <QStringList>
#include <ostream>
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s;
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")) << ']';
}
