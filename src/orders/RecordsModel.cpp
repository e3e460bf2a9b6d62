/*
 * Serves the records window's order list from customerinfo a page at a time. show() reads the
 * first page at once and, when that page is full, starts a count on ImportDb's connection whose
 * answer lengthens the list. rowAt() reads any other page on demand through readPage(), which
 * picks keyset or offset paging and trims pages_ to MaxPages. Every read is bounded by lastId_.
 * generation_ ties each background count to the show() that started it, and failedPages_ keeps a
 * failed page from being read again until the next show() or clear().
 */
#include "orders/RecordsModel.h"

#include "data/DbOP.h"
#include "data/DbResult.h"
#include "orders/ImportDb.h"

#include <algorithm>
#include <iterator>

namespace {

// The columns shown, in Column order after the number; the state column is read as seletpic.
const char* const sourceColumns[RecordsModel::ColumnCount] = {
    nullptr,      "orderid",    "cusname",   "phonenum", "picrote",   "createtime",
    "changetime", "changeman", "seletpic", "info",     "cusxingbie",
};

} // namespace

RecordsModel::RecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

QStringList RecordsModel::headings() {
    return {QStringLiteral("序号"),     QStringLiteral("选片"),     QStringLiteral("客户姓名"),
            QStringLiteral("客户电话"), QStringLiteral("路径"),     QStringLiteral("创建日期"),
            QStringLiteral("修改日期"), QStringLiteral("最后修改人"), QStringLiteral("状态"),
            QStringLiteral("备注说明"), QStringLiteral("性别")};
}

// Bumps generation_ first, so an unfinished count for the previous list is dropped when it
// answers, and empties failedPages_ so pages that failed before are read again. With no connection
// the list is empty and the call returns true.
bool RecordsModel::show(DbOP* db, const QString& where, const QVariantList& params, Words words) {
    ++generation_;
    counting_ = false;
    beginResetModel();
    pages_.clear();
    failedPages_.clear();
    db_ = db;
    where_ = where;
    params_ = params;
    words_ = words;
    count_ = 0;
    lastId_ = 0;
    lastFailure_.clear();
    bool ok = true;
    if (db_) {
        // The first page, and one row more: a list of a page or less needs no count.
        DbRows first = db_->query(selectColumns() + QStringLiteral(" order by cusinfoID limit ?"),
                                  params_ + QVariantList{pageSize_ + 1});
        ok = first.ok();
        // Example with pageSize_ 200: 201 rows back means more orders exist, so count_ is 200
        // until the count raises it; 150 rows back is the whole list, and no count runs. rowsOf
        // stops at pageSize_, so the extra row is never kept.
        if (ok && first.rowCount() > pageSize_) {
            // The first page now; the rest once they are counted.
            std::vector<Row> page = rowsOf(first);
            count_ = static_cast<int>(page.size());
            lastId_ = page.empty() ? 0 : page.back().id;
            pages_[0] = std::move(page);
            countInBackground();
        } else if (ok) {
            std::vector<Row> page = rowsOf(first);
            count_ = static_cast<int>(page.size());
            lastId_ = page.empty() ? 0 : page.back().id;
            pages_[0] = std::move(page);
        }
        if (!ok) {
            lastFailure_ = db_->lastFailureText();
            pages_.clear();
            count_ = 0;
        }
    }
    endResetModel();
    return ok;
}

// Stops after pageSize_ rows, leaving the cursor on the first row not taken. The state column
// first gets the raw seletpic text in the loop, then is replaced by the words_ entry that the flag
// picks.
std::vector<RecordsModel::Row> RecordsModel::rowsOf(DbRows& rows) const {
    std::vector<Row> page;
    page.reserve(static_cast<size_t>(std::min(rows.rowCount(), pageSize_)));
    for (; !rows.atEnd() && static_cast<int>(page.size()) < pageSize_; rows.next()) {
        Row r;
        r.id = rows.value(QStringLiteral("cusinfoID")).toLongLong();
        for (int c = OrderColumn; c < ColumnCount; ++c)
            r.texts[c] = rows.field(QLatin1String(sourceColumns[c]));
        r.texts[StateColumn] =
            QString::fromUtf8(rows.flag(QStringLiteral("seletpic")) ? words_.done : words_.open);
        page.push_back(std::move(r));
    }
    return page;
}

RecordsModel::~RecordsModel() = default;

// The query and its parameters are copied into the task, so a later show() cannot change them
// under it. The answer is kept only while generation_ still equals the value taken here. A count
// above count_ appends rows: 200 shown and 1234 counted inserts rows 200 to 1233. A count no
// larger than count_ changes nothing.
void RecordsModel::countInBackground() {
    struct Counted {
        int n = 0;
        qlonglong last = 0;
    };
    const int generation = ++generation_;
    counting_ = true;
    if (!counter_)
        counter_ = std::make_unique<ImportDb>(this);
    const QString sql =
        QStringLiteral("select count(*) as n, max(cusinfoID) as last from customerinfo where (%1)").arg(where_);
    const QVariantList params = params_;
    counter_->run<DbResult<Counted>>(
        [sql, params](DbOP& db) -> DbResult<Counted> {
            const DbRows rows = db.query(sql, params);
            if (!rows)
                return DbResult<Counted>::failure(db);
            return Counted{rows.intField(QStringLiteral("n")), rows.value(QStringLiteral("last")).toLongLong()};
        },
        [this, generation](DbResult<Counted> r) {
            if (generation != generation_)
                return;
            counting_ = false;
            if (!r) {
                // The first page stays; the rest cannot be reached until the list is shown again.
                emit readFailed(r.message());
                return;
            }
            if (r->n > count_) {
                beginInsertRows(QModelIndex(), count_, r->n - 1);
                count_ = r->n;
                lastId_ = std::max(lastId_, r->last);
                endInsertRows();
            }
        });
}

// With db_ null and count_ 0, rowAt and rowOf read nothing until show() is called again.
void RecordsModel::clear() {
    ++generation_;
    counting_ = false;
    beginResetModel();
    pages_.clear();
    failedPages_.clear();
    db_ = nullptr;
    count_ = 0;
    endResetModel();
}

// where_ goes in brackets, so an or in the caller's condition stays grouped ahead of the
// conditions that show and readPage append.
QString RecordsModel::selectColumns() const {
    QString sql = QStringLiteral("select cusinfoID");
    for (int c = OrderColumn; c < ColumnCount; ++c)
        sql += QStringLiteral(", ") + QLatin1String(sourceColumns[c]);
    return sql + QStringLiteral(" from customerinfo where (%1)").arg(where_);
}

// Every query keeps cusinfoID <= lastId_, so orders added since the count never shift rows.
// Example with 1000 rows and pages of 200: page 0 is read ascending at offset 0. Page 4 (first row
// 800, none after it) is read descending at offset 0 and then reversed.
bool RecordsModel::readPage(int k) const {
    const int first = k * pageSize_;
    const int n = std::min(pageSize_, count_ - first);
    if (n <= 0 || !db_)
        return false;
    QString sql = selectColumns() + QStringLiteral(" and cusinfoID <= ?");
    QVariantList params = params_;
    params << lastId_;
    // Next to a page read: on from its last id or back from its first. Elsewhere from the nearer
    // end of the list, so the last page is as quick as the first.
    const auto before = pages_.find(k - 1);
    const auto after = pages_.find(k + 1);
    bool backwards = false;
    // Only a full page before is continued from; a page after is used whenever it holds any row.
    if (before != pages_.end() && static_cast<int>(before->second.size()) == pageSize_) {
        sql += QStringLiteral(" and cusinfoID > ? order by cusinfoID limit ?");
        params << before->second.back().id << n;
    } else if (after != pages_.end() && !after->second.empty()) {
        sql += QStringLiteral(" and cusinfoID < ? order by cusinfoID desc limit ?");
        params << after->second.front().id << n;
        backwards = true;
    } else if (first <= count_ - first - n) {
        sql += QStringLiteral(" order by cusinfoID limit ? offset ?");
        params << n << first;
    } else {
        sql += QStringLiteral(" order by cusinfoID desc limit ? offset ?");
        params << n << count_ - first - n;
        backwards = true;
    }
    DbRows rows = db_->query(sql, params);
    if (!rows) {
        lastFailure_ = db_->lastFailureText();
        return false;
    }
    lastFailure_.clear();
    std::vector<Row> page = rowsOf(rows);
    if (backwards)
        std::reverse(page.begin(), page.end());
    // The pages farthest from this one make room.
    while (static_cast<int>(pages_.size()) >= MaxPages) {
        const auto lowest = pages_.begin();
        const auto highest = std::prev(pages_.end());
        pages_.erase(k - lowest->first > highest->first - k ? lowest : highest);
    }
    pages_[k] = std::move(page);
    return true;
}

// Row 450 with pages of 200 is page 2, position 50. A page shorter than pageSize_ gives null past
// its end.
const RecordsModel::Row* RecordsModel::rowAt(int row) const {
    if (row < 0 || row >= count_)
        return nullptr;
    const int k = row / pageSize_;
    auto it = pages_.find(k);
    if (it == pages_.end()) {
        // A failed page is not queried again on each repaint; show() or clear() empties
        // failedPages_, so it is tried again.
        if (failedPages_.count(k))
            return nullptr;
        if (!readPage(k)) {
            // Told once, after the paint that asked for it.
            failedPages_.insert(k);
            auto* self = const_cast<RecordsModel*>(this);
            QMetaObject::invokeMethod(self, [self, text = lastFailure_] { emit self->readFailed(text); },
                                      Qt::QueuedConnection);
            return nullptr;
        }
        it = pages_.find(k);
    }
    const size_t at = static_cast<size_t>(row % pageSize_);
    return at < it->second.size() ? &it->second[at] : nullptr;
}

// Counts listed orders with a smaller id, then reads that row to confirm: with listed ids 3, 7 and
// 9, id 9 counts 2, and row 2 must hold 9. An id the condition excludes, or one above lastId_,
// fails the check and gives -1. The confirming read may fetch a page.
int RecordsModel::rowOf(const QString& id) const {
    if (!db_ || id.isEmpty())
        return -1;
    QVariantList params = params_;
    params << lastId_ << id.toLongLong();
    const DbRows before = db_->query(
        QStringLiteral("select count(*) as n from customerinfo where (%1) and cusinfoID <= ? and cusinfoID < ?")
            .arg(where_),
        params);
    if (!before)
        return -1;
    const int row = before.intField(QStringLiteral("n"));
    return idAt(row) == id ? row : -1;
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString RecordsModel::idAt(int row) const {
    const Row* r = rowAt(row);
    return r ? QString::number(r->id) : QString();
}

QString RecordsModel::text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QString();
    if (column == NumberColumn)
        return QString::number(row + 1);
    const Row* r = rowAt(row);
    return r ? r->texts[column] : QString();
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole: {
        // A long folder or note is cut at the column's edge: the whole text on hover.
        const QString t = text(index.row(), index.column());
        return t.isEmpty() || index.column() == NumberColumn ? QVariant() : QVariant(t);
    }
    case IdRole:
        return idAt(index.row());
    default:
        return QVariant();
    }
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings().at(section);
}

Qt::ItemFlags RecordsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
