#include "ui/common/OutlinedLabel.h"

#include <QPainter>
#include <QPainterPath>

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
    QPainterPath path;
    for (const QString& whole : lines) {
        const QString line = fm.elidedText(whole, Qt::ElideRight, area.width());
        const int width = fm.horizontalAdvance(line);
        int left = area.left();
        if (alignment() & Qt::AlignHCenter)
            left += (area.width() - width) / 2;
        else if (alignment() & Qt::AlignRight)
            left += area.width() - width;
        path.addText(left, top + fm.ascent(), font(), line);
        top += lineHeight;
    }
    // The outline first, twice as wide as it shows: the fill covers its inner half.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 230), 2 * Outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, fill_);
}
