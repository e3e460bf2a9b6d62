#include "Photos.h"

#include <QFile>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace Photos {

QByteArray jpeg(int width, int height, int seed) {
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x * 255) / std::max(1, width - 1)),
                                              static_cast<uchar>((y * 255) / std::max(1, height - 1)),
                                              static_cast<uchar>((seed * 37) & 0xff));
    cv::rectangle(m, cv::Rect(0, 0, std::max(1, width / 5), std::max(1, height / 5)), cv::Scalar(0, 0, 255),
                  cv::FILLED);
    std::vector<uchar> out;
    cv::imencode(".jpg", m, out, {cv::IMWRITE_JPEG_QUALITY, 90});
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
}

QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    // APP1 "Exif": little-endian TIFF header, IFD0 with one entry (0x0112, SHORT, 1, value).
    const unsigned char tiff[] = {'I', 'I', 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01,
                                  0x03, 0x00, 0x01, 0x00, 0x00, 0x00, static_cast<unsigned char>(orientation),
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    QByteArray payload("Exif\0\0", 6);
    payload.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    const int len = static_cast<int>(payload.size()) + 2;
    QByteArray app1;
    app1.append(char(0xff)).append(char(0xe1)).append(char(len >> 8)).append(char(len & 0xff)).append(payload);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool write(const QString& path, int width, int height, int seed) {
    return write(path, jpeg(width, height, seed));
}

QSize sizeOf(const QString& path) {
    const cv::Mat m = cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
    return m.empty() ? QSize(-1, -1) : QSize(m.cols, m.rows);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace Photos
