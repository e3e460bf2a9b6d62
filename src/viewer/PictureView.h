#pragma once
#include "TransitionEffects.h"

#include <QImage>
#include <QWidget>

// The picture of the viewer (img1): draws its image scaled to its own size, so a zoom beyond the
// photo's own size is drawn from the full-size image without a huge buffer. Reports drags.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // During a transition effect: the picture area is blank but for what the frame copies of the new
    // picture.
    void setEffectFrame(const QImage& picture, const TransitionEffects::Frame& frame);
    bool inEffect() const { return effect_; }

signals:
    void pressed(QPoint at);
    void dragged(QPoint at);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QImage image_;
    bool effect_ = false;
    QImage effectPicture_;
    TransitionEffects::Frame frame_;
};
