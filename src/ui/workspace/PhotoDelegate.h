#pragma once
#include "orders/PhotoCaption.h"

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

// Paints one photo in its grid cell: the picture (a 120 x 120 thumbnail tile or the small icon) at
// the top, centred, and its caption below it wrapped to at most two lines, all inside the cell, as a
// desktop icon view shows long names. A name too long for two lines leaves out what the order's
// names share first (PhotoCaption), so the tiles of a shoot tell the photos apart. The whole name
// is the tooltip.
class PhotoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setCellSize(QSize s) { cell_ = s; }
    // Staff see the marks of blurred and badly exposed photos; the customer does not.
    void setStaffMarks(bool shown) { staffMarks_ = shown; }
    // The marks painted on the photo's picture: staff marks first (left), then "相似 N" (right).
    QStringList badges(const QModelIndex& index) const;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The caption of name in two lines of width.
    static QString caption(const QString& name, PhotoCaption::Shared shared, const QFont& font, int width);
    // The caption of the photo at index as painted in a cell's width less its margins.
    static QStringList captionOf(const QModelIndex& index, const QFont& font, int width);
    static int captionWidth(QSize cell) { return cell.width() - 2 * Margin; }
    // The caption as painted: at most two lines that fit width.
    static QStringList captionLines(const QString& text, const QFont& font, int width);

private:
    // The caption lines of the photo at index, worked out once for its name, the cell's width,
    // the font and what the names share.
    const QStringList& linesOf(const QModelIndex& index, const QFont& font, int width) const;

    static constexpr int Margin = 2;
    void paintBadges(QPainter* painter, const QRect& picture, const QModelIndex& index) const;

    QSize cell_{125, 160};
    bool staffMarks_ = true;
    mutable QHash<QString, QStringList> lines_;
    mutable QFont linesFont_;
    mutable int linesWidth_ = -1;
    mutable PhotoCaption::Shared linesShared_;
};
