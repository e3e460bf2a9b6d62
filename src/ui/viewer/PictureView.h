#pragma once
#include "ui/viewer/TransitionEffects.h"

#include <QImage>
#include <QWidget>

// The picture of the viewer (img1): draws its image scaled to its own size. Only the part on screen
// is scaled, into a tile a little larger than what is exposed, so a zoom step or a drag costs one
// screen of pixels whatever the photo's size. Reports drags.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // half: the same picture at half the size, for strong reductions (may be null).
    void setImage(const QImage& image, const QImage& half = QImage());
    const QImage& image() const { return image_; }
    // Grey view of what is shown; a new picture is shown in colour.
    void setGrey(bool grey);
    bool grey() const { return grey_; }
    // During a transition effect: the picture area is blank but for what the frame copies of the new
    // picture.
    void setEffectFrame(const QImage& picture, const TransitionEffects::Frame& frame);
    bool inEffect() const { return effect_; }

    // The grey of a pixel: the mean of its three colours.
    static void makeGrey(QImage& rgb32);

signals:
    void pressed(QPoint at);
    void dragged(QPoint at);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void renderTile(const QRect& need);

    QImage image_;
    QImage half_;
    bool grey_ = false;
    bool effect_ = false;
    QImage effectPicture_;
    TransitionEffects::Frame frame_;
    // The scaled part last drawn, in this widget's coordinates, and the size it was scaled for.
    QImage tile_;
    QRect tileRect_;
    QSize tileFor_;
};
