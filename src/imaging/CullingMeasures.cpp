/*
 * Measures one picture, then judges a whole order and finds bursts within it. measure() reduces
 * the picture to grey at the working size and builds a luma histogram in one pass. From that
 * histogram come brightness, the 99th percentile and the clipped shares. The same grey picture
 * also gives the tile sharpness and the DCT layout hash. marks() compares each photo's measures
 * with the medians of its order, and groups() walks the shots in time order, building runs.
 * exifDateTimeOriginal() uses the ExifTiff helpers to reach the EXIF sub-IFD and read the capture
 * time.
 */
#include "imaging/CullingMeasures.h"

#include "imaging/ExifTiff.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <opencv2/imgproc.hpp>

namespace CullingMeasures {

namespace {

// The picture is cut into kGrid × kGrid tiles for sharpness, so there are 64 tiles.
constexpr int kGrid = 8;
// The sharpest 8 of 64 tiles: a head and shoulders fill more than that in a portrait.
constexpr int kSharpTiles = 8;
constexpr int kHighlightLuma = 250;
constexpr int kShadowLuma = 5;

// One channel passes through as is, sharing its data. Any channel count other than 1, 3 or 4 gives
// an empty Mat, which measure() turns into zeros.
cv::Mat greyAtWorkingSize(const cv::Mat& picture) {
    cv::Mat grey;
    switch (picture.channels()) {
    case 1:
        grey = picture;
        break;
    case 3:
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        break;
    case 4:
        cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
        break;
    default:
        return cv::Mat();
    }
    const int longSide = std::max(grey.cols, grey.rows);
    if (longSide <= kWorkingLongSide)
        return grey;
    // For example, 4000×3000 gives f = 0.48, and the picture is reduced to 1920×1440.
    const double f = double(kWorkingLongSide) / longSide;
    cv::Mat reduced;
    cv::resize(grey, reduced,
               cv::Size(std::max(1, int(grey.cols * f + 0.5)), std::max(1, int(grey.rows * f + 0.5))), 0, 0,
               cv::INTER_AREA);
    return reduced;
}

// CV_16S keeps the negative Laplacian responses that an 8-bit result would clip.
float sharpestTiles(const cv::Mat& grey) {
    cv::Mat lap;
    cv::Laplacian(grey, lap, CV_16S, 1);
    std::vector<double> variances;
    variances.reserve(kGrid * kGrid);
    for (int ty = 0; ty < kGrid; ++ty)
        for (int tx = 0; tx < kGrid; ++tx) {
            // Integer bounds let the last tile take the remainder. In a picture narrower than 8
            // pixels some tiles have x1 == x0 and are skipped.
            const int x0 = lap.cols * tx / kGrid, x1 = lap.cols * (tx + 1) / kGrid;
            const int y0 = lap.rows * ty / kGrid, y1 = lap.rows * (ty + 1) / kGrid;
            if (x1 <= x0 || y1 <= y0)
                continue;
            cv::Scalar mean, dev;
            cv::meanStdDev(lap(cv::Range(y0, y1), cv::Range(x0, x1)), mean, dev);
            variances.push_back(dev[0] * dev[0]);
        }
    if (variances.empty())
        return 0;
    // With fewer than 8 usable tiles, all of them are averaged.
    const size_t top = std::min(variances.size(), size_t(kSharpTiles));
    std::partial_sort(variances.begin(), variances.begin() + long(top), variances.end(), std::greater<>());
    return float(std::accumulate(variances.begin(), variances.begin() + long(top), 0.0) / double(top));
}

// pHash: the 8×8 lowest frequencies of a 32×32 DCT, each bit set when above their median (the
// constant term left out of the median, which it would only skew).
quint64 layoutHash(const cv::Mat& grey) {
    cv::Mat small, f, freq;
    cv::resize(grey, small, cv::Size(32, 32), 0, 0, cv::INTER_AREA);
    small.convertTo(f, CV_32F);
    cv::dct(f, freq);
    float values[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            values[y * 8 + x] = freq.at<float>(y, x);
    // ac holds the 63 coefficients without values[0], and index 31 of 63 is their exact median.
    // values[0] still gets bit 0 of the hash.
    float ac[63];
    std::copy(values + 1, values + 64, ac);
    std::nth_element(ac, ac + 31, ac + 63);
    const float median = ac[31];
    quint64 hash = 0;
    for (int i = 0; i < 64; ++i)
        if (values[i] > median)
            hash |= quint64(1) << i;
    return hash;
}

// The vector is taken by value because nth_element reorders it. For an even count, the largest
// element before mid is the lower middle value. For {1,4,2,3}, mid is 2, v[mid] is 3, the lower
// middle is 2, and the median is 2.5.
float median(std::vector<float> v) {
    if (v.empty())
        return 0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(mid), v.end());
    float m = v[mid];
    if (v.size() % 2 == 0)
        m = (m + *std::max_element(v.begin(), v.begin() + long(mid))) / 2;
    return m;
}

} // namespace

Measures measure(const cv::Mat& bgr) {
    Measures m;
    // An empty picture, or one whose depth is not 8-bit, gives all-zero Measures.
    if (bgr.empty() || bgr.depth() != CV_8U)
        return m;
    const cv::Mat grey = greyAtWorkingSize(bgr);
    if (grey.empty())
        return m;

    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[row[x]];
    }
    const double n = double(grey.total());
    double sum = 0, high = 0, low = 0, below = 0;
    // top is the first luma at which the running count reaches 99% of the pixels. It is always
    // set, because at 255 the count equals n. n is never 0 here, since grey is not empty.
    int top = -1;
    for (int v = 0; v < 256; ++v) {
        below += histogram[v];
        if (top < 0 && below >= 0.99 * n)
            top = v;
        sum += double(v) * histogram[v];
        if (v >= kHighlightLuma)
            high += histogram[v];
        if (v <= kShadowLuma)
            low += histogram[v];
    }
    m.brightness = float(sum / n);
    m.topLuma = float(top);
    m.highlights = float(high / n);
    m.shadows = float(low / n);
    // A smaller picture of the same photo packs its edges closer, and the variance grows about as its
    // size shrinks (×2.4 at half, ×4.8 at a quarter in the bench): scaled back to the working size.
    m.sharpness = sharpestTiles(grey) * float(std::max(grey.cols, grey.rows)) / float(kWorkingLongSide);
    m.hash = layoutHash(grey);
    return m;
}

// The number of differing bits, from 0 to 64.
int hammingDistance(quint64 a, quint64 b) {
    return std::popcount(a ^ b);
}

// Each median covers the whole order, including the photo being judged. An empty order gives an
// empty result.
std::vector<Marks> marks(const std::vector<Measures>& order, const MarkRules& rules) {
    std::vector<float> sharpness, highlights, shadows, brightness, topLuma;
    for (const Measures& m : order) {
        sharpness.push_back(m.sharpness);
        highlights.push_back(m.highlights);
        shadows.push_back(m.shadows);
        brightness.push_back(m.brightness);
        topLuma.push_back(m.topLuma);
    }
    const float sharpMedian = median(sharpness);
    const float highMedian = median(highlights);
    const float lowMedian = median(shadows);
    const float brightMedian = median(brightness);
    const float topMedian = median(topLuma);

    std::vector<Marks> out(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const Measures& m = order[i];
        out[i].overExposed =
            m.highlights > std::max(rules.highlightFloor, highMedian + rules.highlightMargin) ||
            m.brightness > rules.brightFactor * brightMedian;
        out[i].underExposed =
            (m.brightness < rules.darkFactor * brightMedian && m.topLuma < rules.topFactor * topMedian) ||
            m.shadows > std::max(rules.shadowFloor, lowMedian + rules.shadowMargin);
        // The photo must fall under both the relative limit and the absolute one. A photo already
        // marked under-exposed is never also marked blurred.
        out[i].blurred = m.sharpness < rules.blurFactor * sharpMedian && m.sharpness < rules.blurFloor &&
                         !out[i].underExposed;
    }
    return out;
}

// byTime is a list of indices sorted by capture time. stable_sort keeps shots with equal times in
// index order.
std::vector<std::vector<int>> groups(const std::vector<Shot>& shots, const GroupRules& rules) {
    std::vector<int> byTime(shots.size());
    std::iota(byTime.begin(), byTime.end(), 0);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](int a, int b) { return shots[size_t(a)].takenMs < shots[size_t(b)].takenMs; });

    std::vector<std::vector<int>> out;
    std::vector<int> run;
    // Ends the current run and keeps it only when it holds two or more shots.
    const auto close = [&] {
        if (run.size() > 1)
            out.push_back(run);
        run.clear();
    };
    for (int i : byTime) {
        const Shot& s = shots[size_t(i)];
        // The gap is measured to the run's latest shot, so a run can span more than maxGapMs
        // overall. With a 10 s limit, shots at 0, 8 and 16 s form one run.
        bool joins = !run.empty() && s.takenMs - shots[size_t(run.back())].takenMs <= rules.maxGapMs;
        if (joins)
            joins = std::any_of(run.begin(), run.end(), [&](int j) {
                return hammingDistance(s.hash, shots[size_t(j)].hash) <= rules.maxDistance;
            });
        if (!joins)
            close();
        run.push_back(i);
    }
    // The last run is ended here, since the loop only ends a run when a later shot fails to join
    // it.
    close();
    return out;
}

namespace {

// An ASCII value of an IFD entry: inline up to 4 bytes, else at its offset.
QByteArray asciiValue(const TiffReader& r, size_t entry) {
    // Field type 2 is TIFF ASCII, and any other type gives an empty value. The count is at
    // entry+4, and the value or its offset from the TIFF start is at entry+8.
    if (r.u16(entry + 2) != 2)
        return QByteArray();
    const size_t count = r.u32(entry + 4);
    const size_t at = count <= 4 ? entry + 8 : r.u32(entry + 8);
    if (count == 0 || !r.has(at, count))
        return QByteArray();
    QByteArray text(reinterpret_cast<const char*>(r.p + at), qsizetype(count));
    const qsizetype nul = text.indexOf('\0');
    // The value ends at the first NUL, so a padded field keeps only its text.
    return nul < 0 ? text : text.left(nul);
}

} // namespace

// The offset of IFD0 is at byte 4 of the TIFF header. 0x8769 points to the EXIF IFD, where 0x9003
// is DateTimeOriginal and 0x9291 is SubSecTimeOriginal.
std::optional<QDateTime> exifDateTimeOriginal(const QByteArray& jpegHead) {
    const std::optional<TiffReader> r = exifTiff(jpegHead);
    if (!r || !r->has(4, 4))
        return std::nullopt;
    const std::optional<size_t> pointer = findIfdEntry(*r, r->u32(4), 0x8769);
    if (!pointer)
        return std::nullopt;
    // This offset is taken unchecked, but findIfdEntry() checks it against the block's bounds.
    const size_t exifIfd = r->u32(*pointer + 8);
    const std::optional<size_t> original = findIfdEntry(*r, exifIfd, 0x9003);
    if (!original)
        return std::nullopt;
    // "YYYY:MM:DD HH:MM:SS"; unknown parts are written as spaces or zeros, and then it says nothing.
    const QDateTime taken = QDateTime::fromString(QString::fromLatin1(asciiValue(*r, *original)),
                                                  QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!taken.isValid())
        return std::nullopt;
    int ms = 0;
    if (const std::optional<size_t> sub = findIfdEntry(*r, exifIfd, 0x9291)) {
        // Fractions of a second as decimal digits: "5" is 500 ms, "045" is 45 ms.
        const QByteArray digits = asciiValue(*r, *sub).trimmed().left(3);
        bool ok = !digits.isEmpty();
        for (char c : digits)
            ok = ok && c >= '0' && c <= '9';
        if (ok)
            ms = digits.leftJustified(3, '0').toInt();
    }
    // No time zone is read, so the result is a local QDateTime with the milliseconds added.
    return taken.addMSecs(ms);
}

} // namespace CullingMeasures
