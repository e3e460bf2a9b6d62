#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QVariantList>
#include <map>
#include <memory>
#include <set>
#include <vector>

class DbOP;
class DbRows;
class ImportDb;

// The orders the records window lists, read a page at a time as the list is scrolled to them: a
// studio's server holds a hundred thousand orders, and the window must open at once.
// The rows are counted up front (one count, left out when the first page holds them all) on a
// connection of its own while the first page is shown, so a search that matches many orders shows
// at once; when the count arrives the list has its whole length and the scroll bar and Ctrl+End
// reach the last order at once. A page is read when one of its rows is
// shown. Rows are in cusinfoID order: a page next to one already read continues from its first or
// last id (keyset paging), any other is read from the nearer end of the list. Orders added after
// the list was counted are not in it (their ids are larger than the largest counted). At most
// MaxPages pages are kept; those farthest from the one read last go first.
// The list keeps each row's cusinfoID: every action on a row is keyed by it, never by its position.
// Threads: window thread only; the connection is borrowed.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NumberColumn,
        OrderColumn,
        NameColumn,
        PhoneColumn,
        FolderColumn,
        CreatedColumn,
        ChangedColumn,
        ChangedByColumn,
        StateColumn,
        InfoColumn,
        SexColumn,
        ColumnCount
    };
    // The order's cusinfoID, on every column.
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int DefaultPageSize = 200;
    static constexpr int MaxPages = 50;

    // Status words of one kind of list: completed, not completed.
    struct Words {
        const char* done;
        const char* open;
    };

    explicit RecordsModel(QObject* parent = nullptr);
    ~RecordsModel() override;

    // Lists the orders matching where (a condition on customerinfo with "?" for each of params):
    // counts them and reads the first page now. False when they could not be read (the list is
    // then empty and lastFailure() says what to show).
    bool show(DbOP* db, const QString& where, const QVariantList& params, Words words);
    void clear();
    void setPageSize(int rows) { pageSize_ = rows > 0 ? rows : DefaultPageSize; }
    int pageSize() const { return pageSize_; }

    // A row's order; read with its page when not read yet (empty when that failed or the order
    // is gone since the list was counted).
    QString idAt(int row) const;
    QString text(int row, int column) const;
    // The row of an order in the list; -1 when it is not listed (or cannot be read).
    int rowOf(const QString& id) const;
    // The rows are being counted: until then the list holds the first page.
    bool counting() const { return counting_; }
    // Pages read and kept now (tests, benchmarks).
    int pagesKept() const { return static_cast<int>(pages_.size()); }
    // The text shown for the last failed read; empty when the last read succeeded.
    QString lastFailure() const { return lastFailure_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QStringList headings();

signals:
    // A page asked for by scrolling could not be read; its rows stay empty (until the list is
    // shown again).
    void readFailed(const QString& text);

private:
    struct Row {
        qlonglong id = 0;
        QString texts[ColumnCount];
    };
    // The row, its page read first when needed; null when that failed or the row is empty.
    const Row* rowAt(int row) const;
    // Reads page k into pages_; false (and lastFailure_) when it could not be read.
    bool readPage(int k) const;
    QString selectColumns() const;
    std::vector<Row> rowsOf(DbRows& rows) const;

    DbOP* db_ = nullptr;
    QString where_;
    QVariantList params_;
    Words words_{"", ""};
    int count_ = 0;
    qlonglong lastId_ = 0; // the largest id counted: orders added since are not listed
    // Page index to its rows (fewer than a page when orders were deleted since the count).
    mutable std::map<int, std::vector<Row>> pages_;
    mutable std::set<int> failedPages_;
    int pageSize_ = DefaultPageSize;
    mutable QString lastFailure_;
    // The count runs off the window thread; a count for a list shown before is dropped.
    void countInBackground();
    std::unique_ptr<ImportDb> counter_;
    int generation_ = 0;
    bool counting_ = false;
};
