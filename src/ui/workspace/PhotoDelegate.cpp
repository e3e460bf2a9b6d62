#include "ui/workspace/PhotoDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

namespace {
constexpr int Margin = 2;
constexpr int Gap = 4;
} // namespace

QSize PhotoDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return cell_;
}

QStringList PhotoDelegate::captionLines(const QString& text, const QFont& font, int width) {
    if (text.isEmpty() || width <= 0)
        return {};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignHCenter);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = text.left(first.textLength());
    const QString rest = text.mid(first.textLength());
    if (rest.isEmpty())
        return {head};
    return {head, QFontMetrics(font).elidedText(rest, Qt::ElideMiddle, width)};
}

void PhotoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect cell = option.rect;
    painter->save();
    painter->setClipRect(cell);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    if (selected)
        painter->fillRect(cell.adjusted(1, 1, -1, -1), pal.color(QPalette::Highlight));

    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    const QSize ps = picture.isNull() ? QSize(0, 0) : picture.size().boundedTo(cell.size() - QSize(2 * Margin, 0));
    const QRect pictureRect(cell.left() + (cell.width() - ps.width()) / 2, cell.top() + Margin, ps.width(), ps.height());
    if (!picture.isNull())
        painter->drawPixmap(pictureRect, picture);

    const QFont font = option.font;
    const QFontMetrics fm(font);
    const int width = cell.width() - 2 * Margin;
    const QStringList lines = captionLines(index.data(Qt::DisplayRole).toString(), font, width);
    painter->setFont(font);
    painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    int y = pictureRect.bottom() + 1 + Gap;
    for (const QString& line : lines) {
        painter->drawText(QRect(cell.left() + Margin, y, width, fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
