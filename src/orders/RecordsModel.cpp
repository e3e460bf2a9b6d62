#include "orders/RecordsModel.h"

#include "data/DbOP.h"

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

bool RecordsModel::show(DbOP* db, const QString& where, const QVariantList& params, Words words) {
    beginResetModel();
    rows_.clear();
    db_ = db;
    where_ = where;
    params_ = params;
    words_ = words;
    lastId_.reset();
    atEnd_ = db_ == nullptr;
    lastFailure_.clear();
    const bool ok = atEnd_ || readPage(rows_);
    endResetModel();
    return ok;
}

void RecordsModel::clear() {
    beginResetModel();
    rows_.clear();
    db_ = nullptr;
    lastId_.reset();
    atEnd_ = true;
    endResetModel();
}

bool RecordsModel::readPage(std::vector<Row>& into) {
    QString sql = QStringLiteral("select cusinfoID");
    for (int c = OrderColumn; c < ColumnCount; ++c)
        sql += QStringLiteral(", ") + QLatin1String(sourceColumns[c]);
    sql += QStringLiteral(" from customerinfo where (%1)").arg(where_);
    QVariantList params = params_;
    if (lastId_) {
        sql += QStringLiteral(" and cusinfoID > ?");
        params << *lastId_;
    }
    // One row more than a page tells whether another page follows without asking for it.
    sql += QStringLiteral(" order by cusinfoID limit ?");
    params << pageSize_ + 1;
    DbOP& db = *db_;
    DbRows rows = db.query(sql, params);
    if (!rows) {
        atEnd_ = true;
        lastFailure_ = db.lastFailureText();
        return false;
    }
    lastFailure_.clear();
    atEnd_ = rows.rowCount() <= pageSize_;
    for (int n = 0; !rows.atEnd() && n < pageSize_; rows.next(), ++n) {
        Row r;
        r.id = rows.value(QStringLiteral("cusinfoID")).toLongLong();
        for (int c = OrderColumn; c < ColumnCount; ++c)
            r.texts[c] = rows.field(QLatin1String(sourceColumns[c]));
        r.texts[StateColumn] =
            QString::fromUtf8(rows.flag(QStringLiteral("seletpic")) ? words_.done : words_.open);
        lastId_ = r.id;
        into.push_back(std::move(r));
    }
    return true;
}

bool RecordsModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void RecordsModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    std::vector<Row> page;
    if (!readPage(page)) {
        emit readFailed(lastFailure_);
        return;
    }
    if (page.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
    for (Row& r : page)
        rows_.push_back(std::move(r));
    endInsertRows();
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString RecordsModel::idAt(int row) const {
    if (row < 0 || row >= rowCount())
        return QString();
    return QString::number(rows_[static_cast<size_t>(row)].id);
}

QString RecordsModel::text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QString();
    if (column == NumberColumn)
        return QString::number(row + 1);
    return rows_[static_cast<size_t>(row)].texts[column];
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
