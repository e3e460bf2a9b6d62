#pragma once
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <vector>

// The rows one query returned, read at once, with its own position: a value of its own, so a
// query run while walking them (on the same connection or another) leaves them as they are.
// A failed query gives an empty result that is not ok(); the connection that ran it tells why
// (DbOP::lastFailureText).
class [[nodiscard]] DbRows {
  public:
    // A failed query: not ok, no rows.
    DbRows() = default;

    // The query succeeded.
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }

    // It returned no rows (also after a failure).
    bool Eof() const { return rows_.empty(); }
    bool isEmpty() const { return rows_.empty(); }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    // Walking the rows: the current row starts as the first.
    bool atEnd() const { return row_ >= rows_.size(); }
    void next() { ++row_; }

    // Fields of the current row; an empty text (or 0, false) when no row is current.
    QString field(const QString& name) const;
    QVariant value(const QString& name) const;
    int intField(const QString& name) const;
    bool flag(const QString& name) const;
    bool isNull(const QString& name) const;

  private:
    friend class DbOP;
    explicit DbRows(std::vector<QSqlRecord> rows) : rows_(std::move(rows)), ok_(true) {}
    const QSqlRecord* current() const { return atEnd() ? nullptr : &rows_[row_]; }

    std::vector<QSqlRecord> rows_;
    size_t row_ = 0;
    bool ok_ = false;
};
