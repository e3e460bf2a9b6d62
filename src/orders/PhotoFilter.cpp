/*
 * Shows one slice of PhotoModel. apply stores the mode, the picked flag and the category, then
 * invalidate re-runs filterAcceptsRow over the source rows and sort(0) orders them with lessThan.
 * With dynamic sorting and filtering on, source changes re-filter and re-sort without another
 * call.
 */
#include "orders/PhotoFilter.h"

#include "orders/PhotoModel.h"
#include "platform/RemoveToken.h"

PhotoFilter::PhotoFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    // Sorting has to be switched on with sort(0) for lessThan to take effect.
    sort(0);
}

void PhotoFilter::apply(Mode mode, bool picked, const QString& categoryId) {
    mode_ = mode;
    picked_ = picked;
    categoryId_ = categoryId;
    invalidate();
    sort(0);
}

void PhotoFilter::showPool(bool picked) {
    apply(Mode::Pool, picked, QString());
}

void PhotoFilter::showCategory(const QString& categoryId) {
    // An empty category id shows nothing rather than every category.
    apply(categoryId.isEmpty() ? Mode::Nothing : Mode::Category, true, categoryId);
}

void PhotoFilter::showNothing() {
    apply(Mode::Nothing, true, QString());
}

bool PhotoFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex i = sourceModel()->index(sourceRow, 0, sourceParent);
    const bool picked = i.data(PhotoModel::PickedRole).toBool();
    const QString categories = i.data(PhotoModel::CategoriesRole).toString();
    switch (mode_) {
    case Mode::Pool:
        // A photo put out as blurred is in neither pool until staff bring it back.
        return picked == picked_ && categories.isEmpty() && !i.data(PhotoModel::HiddenRole).toBool();
    case Mode::Category:
        // Only picked photos, with the category id found as a token in their categories text.
        return picked && HasToken(categories, categoryId_);
    case Mode::Nothing:
        break;
    }
    return false;
}

bool PhotoFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Filing sequence in a category, display order in the pool; equal keys fall back to the id, so
    // the order is stable.
    const int key = mode_ == Mode::Category ? PhotoModel::FiledSeqRole : PhotoModel::OrderRole;
    const int a = left.data(key).toInt();
    const int b = right.data(key).toInt();
    if (a != b)
        return a < b;
    return left.data(PhotoModel::IdRole).toLongLong() < right.data(PhotoModel::IdRole).toLongLong();
}
