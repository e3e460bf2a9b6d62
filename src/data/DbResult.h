#pragma once
#include "data/DbOP.h"

#include <QString>
#include <optional>
#include <utility>

// A repository's answer: the value, or what went wrong. The repository never shows anything; the
// window that started the action shows `message` once (DbFailureBox.h).
template <class T>
class DbResult {
public:
    DbResult(T value) : value_(std::move(value)) {} // NOLINT: a value converts to a success
    // A detail that says another program held the database's lock adds that reason on a second line.
    static DbResult failure(QString message, QString detail = QString()) {
        DbResult r;
        r.message_ = DbOP::withLockReason(message, detail);
        r.detail_ = std::move(detail);
        return r;
    }
    // The failure of the connection's last statement.
    static DbResult failure(const DbOP& db) { return failure(db.lastFailureText(), db.lastError()); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    // What the user is shown on failure ("不是查询语句", "执行SQL语句错误!" or the action's own text).
    const QString& message() const { return message_; }
    const QString& detail() const { return detail_; }

private:
    DbResult() = default;
    std::optional<T> value_;
    QString message_;
    QString detail_;
};

// A result with no value.
struct Done {};
using DbStatus = DbResult<Done>;
