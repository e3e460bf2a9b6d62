/*
 * Tests the culling measures on synthetic pictures: sharpness, clipped and crushed shares,
 * brightness and a perceptual hash from measure. It also covers the per-order flags from marks,
 * the runs by time and hash from groups, and the EXIF capture-time and orientation readers.
 * Helpers in the anonymous namespace draw a seeded random scene and derive blurred, re-exposed,
 * portrait and JPEG-compressed variants, so every picture can be rebuilt from its seed. marks
 * takes the measures of a whole order, which is why the flag tests build sets of ordinary pictures
 * with one or two outliers.
 */
#include "imaging/CullingMeasures.h"
#include "imaging/PhotoImage.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

using namespace CullingMeasures;

namespace {

// A scene with edges everywhere: soft light, shapes and a little sensor noise.
cv::Mat scene(int seed, cv::Size size = {960, 640}) {
    // The RNG state comes from the seed alone, so a given seed always draws the same scene.
    cv::RNG rng(uint64_t(seed) * 7919 + 3);
    cv::Mat low(4, 6, CV_8UC3), img;
    rng.fill(low, cv::RNG::UNIFORM, 60, 200);
    // A 4×6 grid of random colours, upscaled with cubic interpolation, gives the smooth light
    // variation across the frame.
    cv::resize(low, img, size, 0, 0, cv::INTER_CUBIC);
    for (int i = 0; i < 400; ++i) {
        const cv::Scalar colour(rng.uniform(0, 230), rng.uniform(0, 230), rng.uniform(0, 230));
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // Odd i draws a filled rectangle 8 to 79 pixels on a side, and even i an anti-aliased
        // circle outline of radius 4 to 49 and thickness 1 to 5, giving edges of many strengths.
        if (i % 2)
            cv::rectangle(img, c, c + cv::Point(rng.uniform(8, 80), rng.uniform(8, 80)), colour, cv::FILLED);
        else
            cv::circle(img, c, rng.uniform(4, 50), colour, rng.uniform(1, 6), cv::LINE_AA);
    }
    cv::Mat noise(size, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    // Passing CV_8UC3 keeps the 8-bit type, so the sum saturates at 255 instead of wrapping.
    cv::add(img, noise, img, cv::noArray(), CV_8UC3);
    return img;
}

cv::Mat blurred(const cv::Mat& m, double sigma) {
    cv::Mat out;
    // A kernel size of (0, 0) lets OpenCV derive the kernel from sigma.
    cv::GaussianBlur(m, out, cv::Size(0, 0), sigma);
    return out;
}

// Exposure changed by a factor on the pixel values, clipped at white.
cv::Mat exposed(const cv::Mat& m, double factor) {
    cv::Mat out;
    // convertTo with a scale saturates, so with a factor of 2.5 every value from 102 up becomes
    // 255.
    m.convertTo(out, CV_8UC3, factor);
    return out;
}

// A portrait at a wide aperture: a smooth background far out of focus and a sharp subject filling a
// fifth of the frame.
cv::Mat portrait(int seed) {
    // Sigma 12 on a separate scene leaves a background with almost no edges.
    cv::Mat img = blurred(scene(seed + 100), 12);
    const cv::Mat subject = scene(seed);
    cv::Mat mask(img.size(), CV_8U, cv::Scalar(0));
    // On the default 960×640 scene the ellipse has semi-axes of 192 and 213 pixels, about 21 % of
    // the frame.
    cv::ellipse(mask, cv::Point(img.cols / 2, img.rows / 2), cv::Size(img.cols / 5, img.rows / 3), 0, 0, 360,
                cv::Scalar(255), cv::FILLED);
    // With the mask, copyTo pastes only the ellipse of the sharp scene over the background.
    subject.copyTo(img, mask);
    return img;
}

cv::Mat jpegRoundTrip(const cv::Mat& bgr, int quality) {
    tjhandle c = tjInitCompress(), d = tjInitDecompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    cv::Mat out(bgr.size(), CV_8UC3);
    // 4:2:0 subsampling at the given quality adds the block and colour losses of a real JPEG. A
    // pitch of 0 on decompression means tightly packed rows, which matches the freshly allocated
    // out.
    const bool ok = tjCompress2(c, bgr.data, bgr.cols, int(bgr.step), bgr.rows, TJPF_BGR, &buf, &size,
                                TJSAMP_420, quality, 0) == 0 &&
                    tjDecompress2(d, buf, size, out.data, out.cols, 0, out.rows, TJPF_BGR, 0) == 0;
    tjFree(buf);
    tjDestroy(c);
    tjDestroy(d);
    // An empty Mat signals that compression or decompression failed.
    return ok ? out : cv::Mat();
}

QByteArray encodeJpeg(const cv::Mat& bgr) {
    tjhandle c = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // The result only serves as the body into which the EXIF segment is spliced.
    tjCompress2(c, bgr.data, bgr.cols, int(bgr.step), bgr.rows, TJPF_BGR, &buf, &size, TJSAMP_420, 90, 0);
    QByteArray out(reinterpret_cast<const char*>(buf), qsizetype(size));
    tjFree(buf);
    tjDestroy(c);
    return out;
}

// Measures each picture in input order, giving the vector that marks expects.
std::vector<Measures> measured(const std::vector<cv::Mat>& pictures) {
    std::vector<Measures> out;
    for (const cv::Mat& p : pictures)
        out.push_back(measure(p));
    return out;
}

} // namespace

// Each blur step, at sigma 0.7, 1.5 and 3, must cut sharpness below 60 % of the step before, so
// the measure keeps falling rather than dropping once.
TEST(CullingMeasures, BlurLowersSharpnessStepByStep) {
    const cv::Mat sharp = scene(1);
    float before = measure(sharp).sharpness;
    for (double sigma : {0.7, 1.5, 3.0}) {
        const float now = measure(blurred(sharp, sigma)).sharpness;
        EXPECT_LT(now, 0.6f * before) << "sigma " << sigma;
        before = now;
    }
}

// Halving the image must keep sharpness between 0.6 and 1.6 times the full-size value.
TEST(CullingMeasures, SharpnessBarelyDependsOnTheInputSize) {
    const cv::Mat big = scene(2, {1920, 1280});
    cv::Mat half, larger;
    cv::resize(big, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const float full = measure(big).sharpness, halved = measure(half).sharpness;
    EXPECT_GT(halved, 0.6f * full);
    EXPECT_LT(halved, 1.6f * full);
    // Larger than the working size: reduced first, so a 2× decode measures as its display copy.
    cv::resize(big, larger, cv::Size(), 2, 2, cv::INTER_CUBIC);
    // The tolerance is half the full-size value, so the doubled copy may read between 0.5 and 1.5
    // times it.
    EXPECT_NEAR(measure(larger).sharpness, full, 0.5f * full);
}

// marks judge each picture against the rest of the order. Six ordinary scenes and a portrait with
// a smooth background must stay unmarked, and only the sigma 2.5 copy at the end is flagged as
// blurred.
TEST(CullingMeasures, BlurredShotIsMarkedAndASoftBackgroundPortraitIsNot) {
    std::vector<cv::Mat> order;
    for (int seed = 10; seed < 16; ++seed)
        order.push_back(scene(seed));
    order.push_back(portrait(20));
    order.push_back(blurred(scene(16), 2.5));
    const std::vector<Marks> got = marks(measured(order));
    for (size_t i = 0; i + 1 < got.size(); ++i)
        EXPECT_EQ(got[i], Marks{}) << "photo " << i;
    EXPECT_TRUE(got.back().blurred);
}

TEST(CullingMeasures, ClippedAndCrushedShares) {
    // Builds a 300×200 picture whose top 100 rows hold one value and bottom 100 another, so each
    // half is exactly 0.5 of the pixels.
    const auto halves = [](cv::Scalar top, cv::Scalar bottom, int type) {
        cv::Mat m(200, 300, type, top);
        m.rowRange(100, 200).setTo(bottom);
        return m;
    };
    struct Case {
        const char* name;
        cv::Mat picture;
        float highlights, shadows;
    };
    // The cases fix the thresholds: 250 counts as clipped and 5 as crushed, while 249 and 6 count
    // as neither. An opaque four-channel picture gives the same shares as three channels, and a
    // single grey channel at 252 counts as clipped.
    const std::vector<Case> cases = {
        {"white", halves(cv::Scalar::all(255), cv::Scalar::all(255), CV_8UC3), 1, 0},
        {"black", halves(cv::Scalar::all(0), cv::Scalar::all(0), CV_8UC3), 0, 1},
        {"half and half", halves(cv::Scalar::all(250), cv::Scalar::all(5), CV_8UC3), 0.5f, 0.5f},
        {"just inside", halves(cv::Scalar::all(249), cv::Scalar::all(6), CV_8UC3), 0, 0},
        {"as a display copy lies in memory",
         halves(cv::Scalar(255, 255, 255, 255), cv::Scalar(0, 0, 0, 255), CV_8UC4), 0.5f, 0.5f},
        {"grey", halves(cv::Scalar(252), cv::Scalar(120), CV_8UC1), 0.5f, 0},
    };
    for (const Case& c : cases) {
        const Measures m = measure(c.picture);
        EXPECT_FLOAT_EQ(m.highlights, c.highlights) << c.name;
        EXPECT_FLOAT_EQ(m.shadows, c.shadows) << c.name;
    }
    // An empty picture measures zero sharpness instead of failing.
    EXPECT_EQ(measure(cv::Mat()).sharpness, 0);
}

TEST(CullingMeasures, ExposureSharesAndMarksAreRelativeToTheOrder) {
    const cv::Mat normal = scene(3);
    // At 2.5 times, more than 30 % of the scene must read as highlights, while the plain scene
    // stays under 1 %.
    const Measures clipped = measure(exposed(normal, 2.5));
    const Measures dark = measure(exposed(normal, 0.25));
    const Measures plain = measure(normal);
    EXPECT_GT(clipped.highlights, 0.3f);
    EXPECT_LT(plain.highlights, 0.01f);
    // Scaling by 0.25 must bring brightness below 30 % of the plain scene's.
    EXPECT_LT(dark.brightness, 0.3f * plain.brightness);

    std::vector<cv::Mat> shoot;
    for (int seed = 30; seed < 36; ++seed)
        shoot.push_back(scene(seed));
    shoot.push_back(exposed(scene(36), 2.5));
    shoot.push_back(exposed(scene(37), 0.35));
    // Six ordinary scenes are followed by one over-exposed and one under-exposed copy, so only
    // indices 6 and 7 may carry marks.
    const std::vector<Marks> got = marks(measured(shoot));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], Marks{}) << "photo " << i;
    EXPECT_TRUE(got[6].overExposed);
    EXPECT_TRUE(got[7].underExposed);
    EXPECT_FALSE(got[7].blurred); // its edges are faint too, but its exposure is what is wrong

    // A dark theatre shoot is dark all through: nothing stands out.
    std::vector<cv::Mat> theatre;
    for (int seed = 40; seed < 46; ++seed)
        theatre.push_back(exposed(scene(seed), 0.3));
    // Every picture is at 0.3 exposure, and since marks judge against the order, none is flagged.
    for (const Marks& m : marks(measured(theatre)))
        EXPECT_EQ(m, Marks{});
}

TEST(CullingMeasures, HashIsNearForTheSameShotAndFarForAnother) {
    const cv::Mat photo = scene(4);
    cv::Mat shifted;
    // Replicating 6 rows on top and 19 columns on the left, then cutting back to the original
    // size, moves the content 19 pixels right and 6 down.
    cv::copyMakeBorder(photo, shifted, 6, 0, 19, 0, cv::BORDER_REPLICATE); // 2 % of the width
    shifted = shifted(cv::Rect(0, 0, photo.cols, photo.rows)).clone();
    // Trims 20 pixels on the left, 18 on the right, 12 at the top and 14 at the bottom.
    const cv::Mat cropped = photo(cv::Rect(20, 12, photo.cols - 38, photo.rows - 26)).clone();
    const quint64 h = measure(photo).hash;
    // A quality-60 JPEG must change at most 4 of the 64 hash bits, and the shift and crop at most
    // the grouping limit. Other scenes must differ in more than 20 bits.
    EXPECT_LE(hammingDistance(h, measure(jpegRoundTrip(photo, 60)).hash), 4);
    EXPECT_LE(hammingDistance(h, measure(shifted).hash), GroupRules{}.maxDistance);
    EXPECT_LE(hammingDistance(h, measure(cropped).hash), GroupRules{}.maxDistance);
    for (int other : {5, 6, 7})
        EXPECT_GT(hammingDistance(h, measure(scene(other)).hash), 20) << "scene " << other;
    EXPECT_EQ(hammingDistance(0, ~quint64(0)), 64);
}

TEST(CullingMeasures, GroupsAreRunsOfCloseShotsInTimeOrder) {
    // a2 flips 3 bits of a and b2 flips 3 bits of b, so each pair is close, while b is the
    // complement of a and 64 bits away.
    const quint64 a = 0x0123456789abcdefULL, a2 = a ^ 0x7, b = ~a, b2 = b ^ 0x70;
    struct Case {
        const char* name;
        std::vector<Shot> shots;
        std::vector<std::vector<int>> want;
    };
    // Times are milliseconds and the indices refer to input order. An 11-second gap splits a run,
    // but a 9-second gap counted from the previous shot does not. a ^ 0x1fff is 13 bits away and
    // breaks the pair. In the near-any case the third shot is 8 bits from the first but 16 from
    // the second, so it joins through the first. Input out of time order is sorted by time, with
    // ties kept in index order.
    const std::vector<Case> cases = {
        {"a burst", {{0, a}, {1000, a2}, {2000, a}}, {{0, 1, 2}}},
        {"a single shot is no group", {{0, a}}, {}},
        {"too long a pause splits", {{0, a}, {11'000, a2}, {12'000, a}}, {{1, 2}}},
        {"the gap counts from the shot before", {{0, a}, {9'000, a2}, {18'000, a}}, {{0, 1, 2}}},
        {"another picture within the time", {{0, a}, {1000, b}, {2000, b2}}, {{1, 2}}},
        {"one distance too many", {{0, a}, {1000, a ^ 0x1fff}}, {}},
        {"near any shot of the run", {{0, a}, {1000, a ^ 0xff}, {2000, a ^ 0xff00}}, {{0, 1, 2}}},
        {"given out of time order", {{2000, a}, {0, b}, {1000, b2}, {3000, a2}}, {{1, 2}, {0, 3}}},
        {"equal times by index", {{5000, a}, {5000, a2}, {5000, a}}, {{0, 1, 2}}},
        {"another shot in between ends the run", {{0, a}, {1000, b}, {2000, a2}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groups(c.shots), c.want) << c.name;
    // GroupRules{30'000, 12} widens the allowed gap, so shots 20 seconds apart still form one run.
    EXPECT_EQ(groups({{0, a}, {20'000, a2}}, GroupRules{30'000, 12}),
              (std::vector<std::vector<int>>{{0, 1}}));
}

namespace {

// A JPEG with an EXIF segment: IFD0 holds the orientation and the Exif IFD pointer, the Exif IFD
// DateTimeOriginal and, when given, SubSecTimeOriginal.
QByteArray withCaptureTime(const QByteArray& jpeg, bool bigEndian, const QByteArray& taken,
                           const QByteArray& subSec, int orientation = 6) {
    // t holds the TIFF body, and every offset written into it counts from its first byte, the
    // byte-order mark.
    QByteArray t;
    const auto u16 = [&](unsigned v) {
        const char hi = char(v >> 8), lo = char(v & 0xff);
        bigEndian ? t.append(hi).append(lo) : t.append(lo).append(hi);
    };
    // Writes a 32-bit value as two 16-bit halves, high half first for big-endian and low half
    // first for little-endian, as TIFF byte order requires.
    const auto u32 = [&](size_t v) {
        bigEndian ? (u16(unsigned(v >> 16)), u16(unsigned(v & 0xffff)))
                  : (u16(unsigned(v & 0xffff)), u16(unsigned(v >> 16)));
    };
    const int exifEntries = subSec.isEmpty() ? 1 : 2;
    // The Exif IFD follows the 8-byte header and IFD0, which has a 2-byte count, two 12-byte
    // entries and a 4-byte next pointer: 8 + 2 + 24 + 4 = 38.
    const size_t exifIfd = 8 + 2 + 2 * 12 + 4;
    // The date string follows the Exif IFD: 38 + 2 + 12 + 4 = 56 with one entry, or 68 with two.
    const size_t data = exifIfd + 2 + size_t(exifEntries) * 12 + 4;
    t.append(bigEndian ? "MM" : "II");
    // 42 is the TIFF magic number, and 8 is the offset of IFD0, right after this header.
    u16(42);
    u32(8);
    u16(2); // IFD0
    // Orientation is a SHORT (type 3) with count 1, so its value sits in the first half of the
    // 4-byte value field and a zero half pads the rest.
    u16(0x0112), u16(3), u32(1), u16(unsigned(orientation)), u16(0);
    // The Exif IFD pointer is a LONG (type 4) holding the offset computed above, and the zero that
    // follows ends IFD0.
    u16(0x8769), u16(4), u32(1), u32(exifIfd);
    u32(0);
    u16(unsigned(exifEntries)); // Exif IFD
    // DateTimeOriginal is ASCII (type 2) and its count includes the trailing NUL. Being longer
    // than 4 bytes, it is stored at offset data.
    u16(0x9003), u16(2), u32(size_t(taken.size()) + 1), u32(data);
    if (!subSec.isEmpty()) {
        // Up to three digits and the NUL fit in the value field itself.
        u16(0x9291), u16(2), u32(size_t(subSec.size()) + 1);
        t.append(subSec.leftJustified(4, '\0'));
    }
    // A zero next pointer ends the Exif IFD, so the date string lands exactly at offset data.
    u32(0);
    t.append(taken).append('\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + t;
    // The JPEG segment length counts its own two length bytes but not the marker.
    const int len = int(payload.size()) + 2;
    QByteArray app1;
    app1.append(char(0xff))
        .append(char(0xe1))
        .append(char(len >> 8))
        .append(char(len & 0xff))
        .append(payload);
    // The segment goes right after the two-byte start-of-image marker, ahead of every other
    // segment.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace

TEST(CullingMeasures, CaptureTimeFromExif) {
    // A 64×48 picture keeps the file small, and the date at TIFF offset 56 or 68 ends before file
    // byte 100, inside the 200-byte head read below.
    const QByteArray jpeg = encodeJpeg(scene(8, {64, 48}));
    const QDateTime when(QDate(2024, 5, 1), QTime(14, 3, 9));
    struct Case {
        const char* name;
        bool big;
        QByteArray taken, subSec;
        std::optional<QDateTime> want;
    };
    const std::vector<Case> cases = {
        {"little-endian", false, "2024:05:01 14:03:09", "", when},
        {"big-endian", true, "2024:05:01 14:03:09", "", when},
        {"with hundredths", false, "2024:05:01 14:03:09", "45", when.addMSecs(450)},
        {"with thousandths", true, "2024:05:01 14:03:09", "045", when.addMSecs(45)},
        {"unknown time", false, "    :  :     :  :  ", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const QByteArray photo = withCaptureTime(jpeg, c.big, c.taken, c.subSec);
        // The hundredths case expects 450 ms and the thousandths case 45 ms, so the sub-second
        // digits are read as a decimal fraction. Blank date fields give no time.
        EXPECT_EQ(exifDateTimeOriginal(photo), c.want) << c.name;
        // The head of the file is enough, and the orientation beside it still reads.
        EXPECT_EQ(exifDateTimeOriginal(photo.left(200)), c.want) << c.name;
        EXPECT_EQ(readExifOrientation(photo), 6) << c.name;
    }
    // A JPEG without an APP1 segment and bytes that are not a JPEG both yield no time.
    EXPECT_EQ(exifDateTimeOriginal(jpeg), std::nullopt);
    EXPECT_EQ(exifDateTimeOriginal(QByteArray("not a jpeg")), std::nullopt);
    // The TIFF body starts at file byte 12 (2-byte start marker, 4-byte segment header, 6-byte
    // Exif prefix), so a date at offset 56 begins at byte 68. Cutting at 60 bytes keeps the entry
    // but not its text, which must give no time.
    EXPECT_EQ(exifDateTimeOriginal(withCaptureTime(jpeg, false, "2024:05:01 14:03:09", "").left(60)),
              std::nullopt);
}
