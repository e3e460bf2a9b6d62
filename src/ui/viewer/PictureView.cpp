/*
 * Draws a photo scaled to the widget, a transition frame, or black. setImage stores an RGB32
 * picture and an optional half-size copy and drops the cached tile. paintEvent draws straight from
 * the picture when it matches the widget's size in colour. Otherwise it has renderTile scale the
 * exposed area plus a margin into a cached tile, reused until the size changes or an exposure
 * falls outside it.
 */
#include "ui/viewer/PictureView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

// Drawn beyond what is exposed, so a short drag needs no new tile.
constexpr int TileMargin = 160;

// Wraps the image's pixels without copying, so the Mat is valid only while that image lives. A
// resize into it therefore writes straight into tile_.
cv::Mat matOf(const QImage& rgb32) {
    return cv::Mat(rgb32.height(), rgb32.width(), CV_8UC4, const_cast<uchar*>(rgb32.constBits()),
                   static_cast<size_t>(rgb32.bytesPerLine()));
}

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setImage(const QImage& image, const QImage& half) {
    // Kept as RGB32 so the four-channel Mat and makeGrey's per-pixel QRgb access match its layout.
    image_ = image.format() == QImage::Format_RGB32 || image.isNull() ? image
                                                                       : image.convertToFormat(QImage::Format_RGB32);
    half_ = half;
    grey_ = false;
    effect_ = false;
    effectPicture_ = QImage();
    tile_ = QImage();
    update();
}

void PictureView::setGrey(bool grey) {
    grey_ = grey;
    tile_ = QImage();
    update();
}

void PictureView::makeGrey(QImage& im) {
    for (int y = 0; y < im.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < im.width(); ++x) {
            // For example, red 200, green 100 and blue 0 give a grey of 100.
            const int g = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
            line[x] = qRgb(g, g, g);
        }
    }
}

void PictureView::setEffectFrame(const QImage& picture, const TransitionEffects::Frame& frame) {
    effect_ = true;
    effectPicture_ = picture;
    frame_ = frame;
    update();
}

void PictureView::renderTile(const QRect& need) {
    const QRect want = need.adjusted(-TileMargin, -TileMargin, TileMargin, TileMargin) & rect();
    // A strong reduction is made from the half-size picture: fewer pixels to read, and no aliasing.
    const bool fromHalf = !half_.isNull() && double(width()) / image_.width() < 0.5;
    // With a 1000x750 widget and a 4000x3000 photo the ratio is 0.25. The 2000x1500 half is then
    // read, with sx = sy = 2.
    const QImage& src = fromHalf ? half_ : image_;
    const double sx = double(src.width()) / width();
    const double sy = double(src.height()) / height();
    // Whole source pixels, and the widget rectangle they cover exactly (to half a pixel).
    const int x0 = std::max(0, int(std::floor(want.x() * sx)));
    const int y0 = std::max(0, int(std::floor(want.y() * sy)));
    const int x1 = std::min(src.width(), int(std::ceil((want.right() + 1) * sx)));
    const int y1 = std::min(src.height(), int(std::ceil((want.bottom() + 1) * sy)));
    if (x1 <= x0 || y1 <= y0) {
        tile_ = QImage();
        return;
    }
    // Source bounds are mapped back to widget pixels, at least one pixel each way, so the tile
    // lies over exactly the area it was scaled from.
    const QRect covered(int(std::lround(x0 / sx)), int(std::lround(y0 / sy)),
                        std::max(1, int(std::lround((x1 - x0) / sx))), std::max(1, int(std::lround((y1 - y0) / sy))));
    tile_ = QImage(covered.size(), QImage::Format_RGB32);
    cv::Mat out = matOf(tile_);
    const bool reduce = covered.width() < x1 - x0;
    // Area averaging where pixels are merged; bilinear where they are spread, and for mild reductions
    // (the decode's DCT scale already brought the picture within a factor of two).
    const double ratio = double(covered.width()) / (x1 - x0);
    // In the example above, a covered width of 1000 from 2000 source pixels gives a ratio of
    // exactly 0.5, so bilinear is used.
    cv::resize(matOf(src)(cv::Rect(x0, y0, x1 - x0, y1 - y0)), out, out.size(), 0, 0,
               reduce && ratio < 0.5 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (grey_)
        makeGrey(tile_);
    tileRect_ = covered;
    // Recording the size lets paintEvent rebuild the tile after a resize.
    tileFor_ = size();
}

void PictureView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Effect frames are drawn whole each time, ignoring the exposed rectangle. First black, then
    // the frame's copies, then, if the frame has an ellipse, the full picture clipped to it.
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
    // At the same size and in colour, pixels map one to one, so no tile is needed.
    if (image_.size() == size() && !grey_) {
        p.drawImage(e->rect(), image_, e->rect());
        return;
    }
    const QRect need = e->rect() & rect();
    // A cached tile is reused only while the size is unchanged and it covers the exposed area.
    if (tile_.isNull() || tileFor_ != size() || !tileRect_.contains(need))
        renderTile(need);
    p.fillRect(e->rect(), Qt::black);
    if (!tile_.isNull())
        p.drawImage(tileRect_.topLeft(), tile_);
}

void PictureView::mousePressEvent(QMouseEvent* e) {
    // pressed is emitted for any button, dragged below only while the left button is held.
    emit pressed(e->position().toPoint());
    QWidget::mousePressEvent(e);
}

void PictureView::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        emit dragged(e->position().toPoint());
    QWidget::mouseMoveEvent(e);
}
