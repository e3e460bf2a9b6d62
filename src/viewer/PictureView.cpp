/*
 * Draws the viewer's picture in one of three ways: a transition frame, black when there is no
 * image, or the image scaled to the widget's own size. setImage leaves effect mode and
 * setEffectFrame enters it, so the call made last decides what paintEvent draws. Presses and
 * left-button moves are passed on as signals in widget coordinates.
 */
#include "PictureView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel it is asked for, with black or picture, so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setImage(const QImage& image) {
    image_ = image;
    effect_ = false;
    effectPicture_ = QImage();
    update();
}

void PictureView::setEffectFrame(const QImage& picture, const TransitionEffects::Frame& frame) {
    effect_ = true;
    effectPicture_ = picture;
    frame_ = frame;
    update();
}

void PictureView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (effect_) {
        p.fillRect(rect(), Qt::black);
        for (const auto& [dst, src] : frame_.copies)
            p.drawImage(dst, effectPicture_, src);
        if (!frame_.ellipse.isNull()) {
            p.setClipRegion(QRegion(frame_.ellipse, QRegion::Ellipse));
            p.drawImage(0, 0, effectPicture_);
        }
        return;
    }
    if (image_.isNull()) {
        p.fillRect(e->rect(), Qt::black);
        return;
    }
    if (image_.size() == size()) {
        p.drawImage(e->rect(), image_, e->rect());
        return;
    }
    // Only the part on screen is drawn from the source.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Widget pixels to image pixels: a 4000-wide image in a 1000-wide widget gives sx = 4, so an
    // exposed strip at x 100..200 reads image columns 400..800.
    const double sx = double(image_.width()) / width();
    const double sy = double(image_.height()) / height();
    const QRectF target(e->rect());
    const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
    p.drawImage(target, image_, source);
}

void PictureView::mousePressEvent(QMouseEvent* e) {
    emit pressed(e->position().toPoint());
    QWidget::mousePressEvent(e);
}

void PictureView::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        emit dragged(e->position().toPoint());
    QWidget::mouseMoveEvent(e);
}
