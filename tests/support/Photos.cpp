/*
 * Builds and inspects JPEG test images with libjpeg-turbo and OpenCV. jpeg paints a gradient
 * picture and hands it to encode. withOrientation splices an EXIF segment into such bytes. write
 * and read move bytes to and from files, and sizeOf decodes a file to report its stored size. Each
 * turbojpeg call path creates its own handle and destroys it before returning.
 */
#include "Photos.h"

#include <QFile>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>
#include <vector>

namespace Photos {

QByteArray encode(const cv::Mat& bgr, int quality) {
    // Colour as BGR, or one channel as a greyscale JPEG.
    const bool grey = bgr.type() == CV_8UC1;
    // Any other type, such as four channels or 16-bit, gives empty bytes.
    if (bgr.empty() || (bgr.type() != CV_8UC3 && !grey))
        return QByteArray();
    // A pitch of 0 tells turbojpeg the rows are packed tightly, so a view into a larger Mat is
    // copied into a continuous one first.
    const cv::Mat m = bgr.isContinuous() ? bgr : bgr.clone();
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Greyscale forces gray subsampling; colour uses 4:2:0, which halves chroma resolution both
    // ways.
    const int rc = tjCompress2(tj, m.data, m.cols, 0, m.rows, grey ? TJPF_GRAY : TJPF_BGR, &out, &size,
                               grey ? TJSAMP_GRAY : TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    // The buffer turbojpeg allocated is copied into the QByteArray before tjFree releases it; a
    // failed compression gives empty bytes.
    QByteArray bytes = rc == 0 ? QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size))
                               : QByteArray();
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

cv::Mat decode(const QByteArray& jpeg) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    cv::Mat m;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    // The header is read first for the size; a zero width or height leaves m empty.
    if (tjDecompressHeader3(tj, data, size, &w, &h, &sub, &space) == 0 && w > 0 && h > 0) {
        // The result is always three-channel BGR, even for a greyscale JPEG.
        m.create(h, w, CV_8UC3);
        // A failed decode releases m, so the caller sees an empty Mat.
        if (tjDecompress2(tj, data, size, m.data, w, 0, h, TJPF_BGR, TJFLAG_ACCURATEDCT) != 0)
            m.release();
    }
    tjDestroy(tj);
    return m;
}

QByteArray jpeg(int width, int height, int seed) {
    // Blue runs from 0 to 255 across the width, green down the height, and red is seed*37 mod 256.
    // For width 100: x=99 gives 255, x=50 gives 12750/99=128; seed 7 gives 259&0xff=3. max(1, ...)
    // avoids dividing by zero at width 1.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x * 255) / std::max(1, width - 1)),
                                              static_cast<uchar>((y * 255) / std::max(1, height - 1)),
                                              static_cast<uchar>((seed * 37) & 0xff));
    // A filled red block covers the top-left fifth: 20 pixels wide at width 100, and still 1 pixel
    // at width 3, since 3/5 is 0.
    cv::rectangle(m, cv::Rect(0, 0, std::max(1, width / 5), std::max(1, height / 5)), cv::Scalar(0, 0, 255),
                  cv::FILLED);
    return encode(m, 90);
}

QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    // APP1 "Exif": little-endian TIFF header, IFD0 with one entry (0x0112, SHORT, 1, value).
    const unsigned char tiff[] = {'I', 'I', 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01,
                                  0x03, 0x00, 0x01, 0x00, 0x00, 0x00, static_cast<unsigned char>(orientation),
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    QByteArray payload("Exif\0\0", 6);
    payload.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    // The segment length counts its own two bytes: a 6-byte "Exif" header plus 26 TIFF bytes is
    // 32, so len is 34, written high byte first.
    const int len = static_cast<int>(payload.size()) + 2;
    QByteArray app1;
    app1.append(char(0xff)).append(char(0xe1)).append(char(len >> 8)).append(char(len & 0xff)).append(payload);
    // left(2) is the start-of-image marker, so the new segment comes before every segment already
    // in the file.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when every byte was written; opening WriteOnly truncates an existing file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool write(const QString& path, int width, int height, int seed) {
    return write(path, jpeg(width, height, seed));
}

QSize sizeOf(const QString& path) {
    // A missing or unreadable file reads as empty bytes, decode fails, and the size is (-1, -1).
    const cv::Mat m = decode(read(path));
    return m.empty() ? QSize(-1, -1) : QSize(m.cols, m.rows);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace Photos
