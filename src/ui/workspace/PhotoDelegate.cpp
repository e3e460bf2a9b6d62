/*
 * Paints each photo cell of a list: the picture centred at the top, badges over it, and a caption
 * of at most two lines under it. The caption text comes from PhotoCaption::caption, which is
 * handed a test of whether a candidate fits two wrapped lines of the caption width. captionLines
 * then splits the chosen text into a wrapped first line and a middle-elided rest. linesOf keeps
 * those lines per name, so a repaint lays out only names not yet seen.
 */
#include "ui/workspace/PhotoDelegate.h"

#include "orders/PhotoCaption.h"
#include "orders/PhotoModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

namespace {
// Pixels between the picture's bottom and the first caption line.
constexpr int Gap = 4;
} // namespace

// Every cell asks for the same size, cell_, whatever the index.
QSize PhotoDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return cell_;
}

namespace {

// The text laid out in lines of width, at most `lines` of them; the number of characters they hold.
int laidOut(const QString& text, const QFont& font, int width, int lines, QTextLayout& layout) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignHCenter);
    layout.setTextOption(option);
    layout.beginLayout();
    int held = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // An invalid line means the text is used up, so fewer lines than asked can be made.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // held ends where the last line made ends; e.g. 30 characters whose two lines hold 12 and
        // 10 give 22, so the caller sees they do not all fit.
        held = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return held;
}

} // namespace

QString PhotoDelegate::caption(const QString& name, PhotoCaption::Shared shared, const QFont& font, int width) {
    // With nothing to lay out, the name is returned as it is.
    if (name.isEmpty() || width <= 0)
        return name;
    QTextLayout layout;
    return PhotoCaption::caption(name, shared, [&](const QString& text) {
        return laidOut(text, font, width, 2, layout) >= text.size();
    });
}

namespace {

PhotoCaption::Shared sharedAt(const QModelIndex& index) {
    return {index.data(PhotoModel::SharedHeadRole).toInt(), index.data(PhotoModel::SharedTailRole).toInt()};
}

} // namespace

QStringList PhotoDelegate::captionOf(const QModelIndex& index, const QFont& font, int width) {
    return captionLines(caption(index.data(Qt::DisplayRole).toString(), sharedAt(index), font, width), font, width);
}

const QStringList& PhotoDelegate::linesOf(const QModelIndex& index, const QFont& font, int width) const {
    const PhotoCaption::Shared shared = sharedAt(index);
    // A change of width, shared part or font makes every stored entry stale, so the whole cache is
    // dropped rather than keyed on them.
    if (width != linesWidth_ || shared != linesShared_ || font != linesFont_) {
        lines_.clear();
        linesWidth_ = width;
        linesShared_ = shared;
        linesFont_ = font;
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    auto it = lines_.find(name);
    if (it != lines_.end())
        return *it;
    // Bounds the cache when names keep changing at one width and font.
    if (lines_.size() > 20000)
        lines_.clear(); // renamed again and again
    return *lines_.insert(name, captionLines(caption(name, shared, font, width), font, width));
}

QStringList PhotoDelegate::captionLines(const QString& text, const QFont& font, int width) {
    if (text.isEmpty() || width <= 0)
        return {};
    QTextLayout layout;
    // The number of characters the first wrapped line holds; 0 means not even one fits, and no
    // caption is drawn.
    const int first = laidOut(text, font, width, 1, layout);
    if (first <= 0)
        return {};
    const QString head = text.left(first);
    const QString rest = text.mid(first);
    if (rest.isEmpty())
        return {head};
    // Only the second line is shortened: e.g. a rest wider than width keeps its start and end
    // around an ellipsis.
    return {head, QFontMetrics(font).elidedText(rest, Qt::ElideMiddle, width)};
}

QStringList PhotoDelegate::badges(const QModelIndex& index) const {
    QStringList b;
    if (staffMarks_)
        b = index.data(PhotoModel::MarksRole).toStringList();
    // A count of 1 is the photo alone, so only a group of 2 or more gets a badge.
    const int similar = index.data(PhotoModel::SimilarRole).toInt();
    if (similar > 1)
        b << OrderCulling::similarText(similar);
    return b;
}

void PhotoDelegate::paintBadges(QPainter* painter, const QRect& picture, const QModelIndex& index) const {
    const QStringList all = badges(index);
    if (all.isEmpty())
        return;
    QFont f = painter->font();
    f.setPixelSize(11);
    f.setBold(true);
    painter->setFont(f);
    const QFontMetrics fm(f);
    const int h = fm.height() + 2;
    int left = picture.left() + 2;
    int right = picture.right() - 1;
    for (const QString& text : all) {
        const int w = fm.horizontalAdvance(text) + 8;
        // The side is chosen by the text alone, so the group badge is the one whose text starts
        // with 相似.
        const bool similar = text.startsWith(QStringLiteral("相似"));
        // Staff marks stack from the left, the group mark sits on the right.
        const QRect r = similar ? QRect(right - w, picture.top() + 2, w, h) : QRect(left, picture.top() + 2, w, h);
        if (similar)
            right -= w + 2;
        else
            left += w + 2;
        // Staff marks other than 模糊 and 过曝 share the grey.
        QColor back = similar ? QColor(30, 90, 170, 215)
                      : text == QStringLiteral("模糊") ? QColor(190, 40, 40, 215)
                      : text == QStringLiteral("过曝") ? QColor(200, 120, 0, 215)
                                                         : QColor(60, 60, 70, 215);
        painter->setPen(Qt::NoPen);
        painter->setBrush(back);
        painter->drawRoundedRect(r, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(r, Qt::AlignCenter, text);
    }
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
    // The picture's width is held to the cell's less a margin each side, and its height to the
    // cell's.
    const QSize ps = picture.isNull() ? QSize(0, 0) : picture.size().boundedTo(cell.size() - QSize(2 * Margin, 0));
    const QRect pictureRect(cell.left() + (cell.width() - ps.width()) / 2, cell.top() + Margin, ps.width(), ps.height());
    if (!picture.isNull())
        painter->drawPixmap(pictureRect, picture);
    // Without a picture the badges go in the cell's top corners inside the margins.
    paintBadges(painter, pictureRect.isEmpty() ? cell.adjusted(Margin, Margin, -Margin, 0) : pictureRect, index);

    const QFont font = option.font;
    const QFontMetrics fm(font);
    const int width = captionWidth(cell.size());
    const QStringList& lines = linesOf(index, font, width);
    painter->setFont(font);
    painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // With no picture the empty rectangle's bottom is top + Margin - 1, so the caption starts Gap
    // pixels under the top margin.
    int y = pictureRect.bottom() + 1 + Gap;
    for (const QString& line : lines) {
        painter->drawText(QRect(cell.left() + Margin, y, width, fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
    // The focus frame is drawn last, over the picture and caption.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    // Undoes the clip, font and pen so the next cell starts from the view's own state.
    painter->restore();
}
