#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

// Help with culling an order: which photos look blurred or badly exposed next to the rest of the
// order, and which were shot in a burst of nearly the same picture. Value in, value out; no widgets.
// Thresholds come from bench/CullingBench.cpp (bench/README.md has the figures).
namespace CullingMeasures {

// Long side the measures work at: a display copy's size. Larger pictures are reduced to it first,
// so a full-size decode, a 1/2 DCT decode and the display copy of a photo measure alike.
constexpr int kWorkingLongSide = 1920;

struct Measures {
    // Laplacian variance (grey levels²) at the working size, mean over the sharpest eighth of an
    // 8×8 grid of tiles: a sharp subject on a soft background counts as sharp. A smaller picture's
    // value is scaled by its long side / kWorkingLongSide, so a 1/2 or 1/4 decode measures near alike.
    float sharpness = 0;
    float highlights = 0; // share of pixels with luma >= 250
    float shadows = 0;    // share of pixels with luma <= 5
    float brightness = 0; // mean luma, 0..255
    float topLuma = 0;    // 99th percentile of luma: where the picture's bright end lies
    quint64 hash = 0;     // DCT hash of the picture's layout; compare with hammingDistance()
};

// bgr: 8-bit BGR, BGRX (as QImage::Format_RGB32 lays it out) or grey, upright. About 1–2 MP is
// what it is made for; an empty picture gives zeros.
Measures measure(const cv::Mat& bgr);

int hammingDistance(quint64 a, quint64 b);

struct Marks {
    bool blurred = false;
    bool overExposed = false;
    bool underExposed = false;
    bool operator==(const Marks&) const = default;
};

// What counts as off, relative to the order: the order's median is what its shoot looked like, so a
// dark theatre shoot or a bright white-background set is not all marked.
struct MarkRules {
    // Blurred: sharpness under blurFactor × the order's median and under blurFloor (same units).
    // An under-exposed photo's edges are faint too: it is marked for its exposure only.
    float blurFactor = 0.5f;
    float blurFloor = 1000.0f;
    // Over-exposed: highlight share above both highlightFloor and the order's median + highlightMargin,
    // or mean luma over brightFactor × the order's median.
    float highlightFloor = 0.03f;
    float highlightMargin = 0.03f;
    float brightFactor = 1.25f;
    // Under-exposed: mean luma under darkFactor × the order's median and the bright end under
    // topFactor × the order's median (dark clothes lower the first only), or crushed shadows above
    // both shadowFloor and the order's median + shadowMargin.
    float darkFactor = 0.8f;
    float topFactor = 0.85f;
    float shadowFloor = 0.15f;
    float shadowMargin = 0.1f;
};

// One Marks per photo of the order, in the same order. A photo alone has no level to stand out from
// and is never marked; an order mixing very different sets is better given set by set.
std::vector<Marks> marks(const std::vector<Measures>& order, const MarkRules& rules = {});

struct Shot {
    qint64 takenMs = 0; // capture time, ms since the epoch
    quint64 hash = 0;
};

struct GroupRules {
    qint64 maxGapMs = 10'000; // to the shot before, in time order
    int maxDistance = 12;     // hash distance to some shot already in the group
};

// Similar shots: runs of shots consecutive in time order, each within maxGapMs of the one before and
// within maxDistance of a shot already in the run. Runs of one shot are no group. Indices into shots;
// groups and their members in time order (equal times by index), so the result never varies.
std::vector<std::vector<int>> groups(const std::vector<Shot>& shots, const GroupRules& rules = {});

// EXIF DateTimeOriginal (with SubSecTimeOriginal's milliseconds when present) as the camera's local
// time; nothing when absent or unreadable. The first 64 KB of a file hold it for every camera.
std::optional<QDateTime> exifDateTimeOriginal(const QByteArray& jpegHead);

} // namespace CullingMeasures
