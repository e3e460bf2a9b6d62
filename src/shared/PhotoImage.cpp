/*
 * Image helpers: readJpegInfo returns nothing, readExifOrientation always gives 1,
 * applyOrientation copies src unchanged, both copy makers return default results, and fitToScreen
 * keeps the photo size at factor 1.
 */
#include "PhotoImage.h"

// Placeholder bodies; the real routines replace them.
QSize JpegInfo::upright() const {
    // EXIF orientations 5 to 8 turn the picture a quarter, so 4000×3000 with orientation 6 is
    // 3000×4000 upright.
    return orientation >= 5 ? QSize(height, width) : QSize(width, height);
}
std::optional<JpegInfo> readJpegInfo(const QByteArray&) { return std::nullopt; }
int readExifOrientation(const QByteArray&) { return 1; }
void applyOrientation(const cv::Mat& src, cv::Mat& dst, int) { src.copyTo(dst); }
SmallCopyMaker::SmallCopyMaker() : decoder_(nullptr), encoder_(nullptr) {}
SmallCopyMaker::~SmallCopyMaker() = default;
SmallCopyResult SmallCopyMaker::make(const QByteArray&, QByteArray&) { return {}; }
// Example: 200 gives 1, 481 gives 4, and anything above 960 gives 8.
int SmallCopyMaker::scaleDenominator(int s) { return s <= 240 ? 1 : s <= 480 ? 2 : s <= 960 ? 4 : 8; }
DisplayFit fitToScreen(QSize photo, QSize) { return {photo, 1.0f}; }
QString factorText(float f) { return QString::number(double(f), 'g', 15); }
DisplayCopyMaker::DisplayCopyMaker() : decoder_(nullptr), encoder_(nullptr) {}
DisplayCopyMaker::~DisplayCopyMaker() = default;
DisplayCopyResult DisplayCopyMaker::make(const QString&, const QString&, QSize) { return {}; }
DisplayCopyResult DisplayCopyMaker::make(const QByteArray&, QByteArray&, QSize) { return {}; }
