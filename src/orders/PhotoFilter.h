#pragma once
#include <QSortFilterProxyModel>

// One workspace list's view of the photo model: the pool (picked or not-picked photos filed under
// no category, in display order) or the photos filed under one category (in the order they were
// filed). Follows the model's changes by itself.
class PhotoFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PhotoFilter(QObject* parent = nullptr);

    void showPool(bool picked);
    void showCategory(const QString& categoryId);
    void showNothing();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    enum class Mode { Nothing, Pool, Category };
    void apply(Mode mode, bool picked, const QString& categoryId);

    Mode mode_ = Mode::Nothing;
    bool picked_ = true;
    QString categoryId_;
};
