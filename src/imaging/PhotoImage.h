#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

// JPEG work on photos: value in, value out, no widgets or globals. Every routine applies the photo's
// EXIF orientation the same way, so a photo's small copy, display copy and zoomed rendering agree and
// all sizes and factors are those of the upright photo.

// What the JPEG header says.
struct JpegInfo {
    int width = 0;       // as stored in the file
    int height = 0;
    int orientation = 1; // EXIF orientation 1..8 (1 when absent or unreadable)
    // Width and height once the orientation is applied (5..8 swap them).
    QSize upright() const;
};

// Nothing when the data is not a JPEG the decoder understands.
std::optional<JpegInfo> readJpegInfo(const QByteArray& jpeg);
// The EXIF orientation of a JPEG (1 when it has none).
int readExifOrientation(const QByteArray& jpeg);
// Turns a decoded picture upright for its EXIF orientation (dst may not alias src).
void applyOrientation(const cv::Mat& src, cv::Mat& dst, int orientation);

// The whole photo upright for the screen: decoded at 1/denominator (1, 2, 4 or 8: the DCT does the
// scaling), 4 bytes a pixel in the byte order of QImage::Format_RGB32 (blue, green, red, 0xFF).
// Empty when it is not a JPEG the decoder reads. Threads: any; no state is kept.
cv::Mat decodeUprightForScreen(const QByteArray& jpeg, int denominator);

// The whole photo upright as its luma (8-bit grey, the JPEG's own Y: no colour work), at full size.
// Empty when it is not a JPEG the decoder reads. Threads: any; no state is kept.
cv::Mat decodeUprightGrey(const QByteArray& jpeg);

// Small copies for the thumbnail lists: decoded at 1/1, 1/2, 1/4 or 1/8 by the longer side (up to
// 240, 480, 960, above), encoded again at quality 90. Threads: one maker per thread; it keeps its
// buffers from photo to photo.
struct SmallCopyResult {
    bool ok = false;
    QSize size;    // of the small copy (upright)
    QString error; // why it failed
};

class SmallCopyMaker {
public:
    SmallCopyMaker();
    ~SmallCopyMaker();
    SmallCopyMaker(const SmallCopyMaker&) = delete;
    SmallCopyMaker& operator=(const SmallCopyMaker&) = delete;

    // jpeg: the photo's bytes; out: the small copy's JPEG bytes.
    SmallCopyResult make(const QByteArray& jpeg, QByteArray& out);
    // The decoder's scale denominator for a longer side: 1, 2, 4 or 8.
    static int scaleDenominator(int longerSide);

private:
    void* decoder_;
    void* encoder_;
    std::vector<unsigned char> pixels_;
    cv::Mat upright_;
};

// Display copies for the viewer: the photo fitted to the screen with one single-precision factor and
// truncated sizes; a photo no larger than the screen keeps its size and factor 1.
struct DisplayFit {
    QSize size;
    float factor = 1.0f;
};
DisplayFit fitToScreen(QSize photo, QSize screen);
// How a factor is stored: up to 15 significant digits of its single-precision value
// (0.36f gives "0.360000014305115", 1 gives "1").
QString factorText(float factor);

struct DisplayCopyResult {
    bool ok = false;
    QSize size;
    float factor = 1.0f;
    QString error;
};

// Threads: one maker per thread; its decode and resize buffers live from photo to photo.
class DisplayCopyMaker {
public:
    DisplayCopyMaker();
    ~DisplayCopyMaker();
    DisplayCopyMaker(const DisplayCopyMaker&) = delete;
    DisplayCopyMaker& operator=(const DisplayCopyMaker&) = delete;

    // Reads the photo at src, writes the display copy to dst (JPEG).
    DisplayCopyResult make(const QString& src, const QString& dst, QSize screen);
    // The same from bytes in memory; the JPEG of the display copy goes to out.
    DisplayCopyResult make(const QByteArray& jpeg, QByteArray& out, QSize screen);

private:
    void* decoder_;
    void* encoder_;
    std::vector<unsigned char> pixels_;
    cv::Mat upright_;
    cv::Mat resized_;
    QByteArray file_;
};
