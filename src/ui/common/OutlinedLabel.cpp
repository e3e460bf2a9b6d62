#include "ui/common/OutlinedLabel.h"

#include <QPainter>

OutlinedLabel::OutlinedLabel(const QColor& fill, QWidget* parent) : QLabel(parent), fill_(fill) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

QSize OutlinedLabel::sizeHint() const {
    return QLabel::sizeHint() + QSize(2 * Outline, 2 * Outline);
}

QSize OutlinedLabel::minimumSizeHint() const {
    return QLabel::minimumSizeHint() + QSize(2 * Outline, 2 * Outline);
}

void OutlinedLabel::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const QRect area = contentsRect().adjusted(Outline, Outline, -Outline, -Outline);
    const QStringList lines = text().split(QLatin1Char('\n'));
    const int lineHeight = fm.height();
    const int total = lineHeight * int(lines.size());
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - total) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - total;
    // The outline is the text drawn in dark around its place, then the text on top: glyphs come from
    // the painter's cache, where a path outline would trace every glyph again on each paint (tens of
    // milliseconds for a line of Chinese).
    static const QPoint around[] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                    {-2, -1}, {2, -1}, {-2, 1}, {2, 1}, {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
    painter.setFont(font());
    for (const QString& whole : lines) {
        const QString line = fm.elidedText(whole, Qt::ElideRight, area.width());
        const int width = fm.horizontalAdvance(line);
        int left = area.left();
        if (alignment() & Qt::AlignHCenter)
            left += (area.width() - width) / 2;
        else if (alignment() & Qt::AlignRight)
            left += area.width() - width;
        const QPoint at(left, top + fm.ascent());
        painter.setPen(QColor(0, 0, 0, 200));
        for (const QPoint& d : around)
            painter.drawText(at + d * Outline / 2, line);
        painter.setPen(fill_);
        painter.drawText(at, line);
        top += lineHeight;
    }
}
