#include "imaging/ZoomDecode.h"

#include "imaging/PhotoImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <opencv2/imgproc.hpp>

int ZoomPicture::denominatorFor(double factor) {
    for (const int d : {8, 4, 2})
        if (factor <= 1.0 / d)
            return d;
    return 1;
}

namespace ZoomDecode {

ZoomPicture decode(const QString& path, int denominator) {
    ZoomPicture f;
    f.denominator = denominator;
    QFile in(path);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    const cv::Mat m = decodeUprightForScreen(bytes, denominator);
    if (!m.empty()) {
        const std::optional<JpegInfo> info = readJpegInfo(bytes);
        // The picture keeps the decoder's buffer: no copy of a full-size photo.
        auto* kept = new cv::Mat(m);
        f.image = QImage(
            kept->data, kept->cols, kept->rows, static_cast<qsizetype>(kept->step), QImage::Format_RGB32,
            [](void* p) { delete static_cast<cv::Mat*>(p); }, kept);
        f.size = info ? info->upright() : f.image.size();
    } else {
        // Not a JPEG: Qt's reader, turned by the EXIF orientation as the copies are.
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        f.image = reader.read().convertToFormat(QImage::Format_RGB32);
        f.size = f.image.size();
        f.denominator = 1;
    }
    if (f.image.isNull())
        f.denominator = 0;
    // Only the full size needs it: a coarser decode already is the size its factors draw at.
    if (f.denominator == 1 && f.image.width() >= 2 && f.image.height() >= 2) {
        f.half = QImage(f.image.size() / 2, QImage::Format_RGB32);
        const cv::Mat src(f.image.height(), f.image.width(), CV_8UC4, const_cast<uchar*>(f.image.constBits()),
                          static_cast<size_t>(f.image.bytesPerLine()));
        cv::Mat dst(f.half.height(), f.half.width(), CV_8UC4, f.half.bits(),
                    static_cast<size_t>(f.half.bytesPerLine()));
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    }
    return f;
}

QSize uprightSize(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QSize();
    // The EXIF block comes first and holds at most 64 KB; the frame header follows it.
    const QByteArray head = in.read(256 * 1024);
    if (const std::optional<JpegInfo> info = readJpegInfo(head))
        return info->upright();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize s = reader.size();
    if (s.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        s.transpose();
    return s;
}

} // namespace ZoomDecode
