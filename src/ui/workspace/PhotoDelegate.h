#pragma once
#include <QStyledItemDelegate>

// Paints one photo in its grid cell: the picture (a 120 x 120 thumbnail tile or the small icon) at
// the top, centred, and the name below it wrapped to at most two lines, the second elided, all
// inside the cell, as a desktop icon view shows long names. The whole name is the tooltip.
class PhotoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setCellSize(QSize s) { cell_ = s; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The caption as painted: at most two lines that fit width.
    static QStringList captionLines(const QString& text, const QFont& font, int width);

private:
    QSize cell_{125, 160};
};
