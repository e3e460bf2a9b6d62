#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

class DbOP;

// The orders the records window lists, read a page at a time as the list is scrolled to them: a
// studio's server holds a hundred thousand orders, and the window must open at once.
// Rows are in cusinfoID order; each page continues after the last id read (keyset paging), so an
// order is listed once however the pages fall. The list keeps each row's cusinfoID: every action
// on a row is keyed by it, never by its position.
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

    // Status words of one kind of list: completed, not completed.
    struct Words {
        const char* done;
        const char* open;
    };

    explicit RecordsModel(QObject* parent = nullptr);

    // Lists the orders matching where (a condition on customerinfo with "?" for each of params)
    // and reads the first page now. False when it could not be read (the list is then empty and
    // lastFailure() says what to show).
    bool show(DbOP* db, const QString& where, const QVariantList& params, Words words);
    void clear();
    void setPageSize(int rows) { pageSize_ = rows > 0 ? rows : DefaultPageSize; }
    int pageSize() const { return pageSize_; }

    QString idAt(int row) const;
    QString text(int row, int column) const;
    // The text shown for the last failed read; empty when the last read succeeded.
    QString lastFailure() const { return lastFailure_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static QStringList headings();

signals:
    // A page asked for by scrolling could not be read; the list stops where it is.
    void readFailed(const QString& text);

private:
    struct Row {
        qlonglong id = 0;
        QString texts[ColumnCount];
    };
    bool readPage(std::vector<Row>& into);

    DbOP* db_ = nullptr;
    QString where_;
    QVariantList params_;
    Words words_{"", ""};
    std::vector<Row> rows_;
    std::optional<qlonglong> lastId_; // the key the next page starts after
    bool atEnd_ = true;
    int pageSize_ = DefaultPageSize;
    QString lastFailure_;
};
