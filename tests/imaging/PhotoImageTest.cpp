/*
 * Tests the JPEG helpers used by import: reading EXIF orientation and frame size, turning pixels
 * upright, choosing the decoder's scale for small copies, fitting display copies to a screen with
 * one single-precision factor, and refusing damaged or oversized input. Inputs are built by hand:
 * withOrientation inserts a minimal EXIF segment, withClaimedSize rewrites the frame header's
 * size, and markedPhoto paints a red corner so that redCorner can tell how the output is turned.
 * Several tests reuse one SmallCopyMaker or DisplayCopyMaker across calls to show that a failure
 * leaves it usable.
 */
#include "imaging/PhotoImage.h"
#include "support/Photos.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

QByteArray encodeJpeg(const cv::Mat& bgr, int quality = 90) {
    return Photos::encode(bgr, quality);
}

// A single colour, so the centre of any scaled copy can be checked against the source.
QByteArray flatJpeg(int width, int height) {
    return encodeJpeg(cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 120, 200)));
}

// Noise, so that the compressed data is long and a cut lands inside it.
QByteArray noisyJpeg(int width, int height) {
    // Uniform random bytes in every channel.
    cv::Mat m(height, width, CV_8UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
    return encodeJpeg(m);
}

// A minimal EXIF block (APP1) holding only IFD0's orientation, right after SOI.
QByteArray withOrientation(const QByteArray& jpeg, int orientation, bool bigEndian = false) {
    // The TIFF body is built first because the APP1 length, written before it, has to include its
    // size.
    QByteArray tiff;
    auto u16 = [&](unsigned v) {
        if (bigEndian)
            tiff.append(char(v >> 8)).append(char(v & 0xFF));
        else
            tiff.append(char(v & 0xFF)).append(char(v >> 8));
    };
    // Built from two u16 halves, with the high half first for big-endian, so both orders share one
    // writer.
    auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);      // IFD0 right after the header
    u16(2);      // two entries: one before the orientation, to be skipped
    // Three ASCII bytes fit the four-byte value field, so they are stored inline and padded with
    // one zero.
    u16(0x010F); // Make, ASCII "XP\0"
    u16(2);
    u32(3);
    tiff.append("XP\0\0", 4);
    u16(0x0112);
    u16(3); // SHORT
    u32(1);
    // A SHORT fills the first two bytes of the four-byte value field; the zero after it pads the
    // rest.
    u16(unsigned(orientation));
    u16(0);
    u32(0); // no next IFD

    QByteArray app1("\xFF\xE1", 2);
    // The length counts its own two bytes, the six-byte Exif header and the TIFF body, but not the
    // marker: this body is 38 bytes, giving 46.
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char(length >> 8)).append(char(length & 0xFF));
    app1.append("Exif\0\0", 6).append(tiff);
    // The first two bytes are the start-of-image marker, and the segment goes right after them.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// As stored: the copies carry no orientation of their own.
cv::Mat decode(const QByteArray& jpeg) {
    return Photos::decode(jpeg);
}

// A stored 640x480 picture, grey with a red block over its top-left quarter (in both directions).
QByteArray markedPhoto(int orientation) {
    cv::Mat m(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    // The block is 160x120 of 640x480, a quarter of each side.
    m(cv::Rect(0, 0, 160, 120)).setTo(cv::Scalar(0, 0, 255));
    return withOrientation(encodeJpeg(m, 95), orientation);
}

bool isRed(const cv::Vec3b& p) {
    // Pixels are in BGR order, so index 2 is red.
    return p[2] > 180 && p[1] < 80 && p[0] < 80;
}

// Which corner of the picture is red: "TL", "TR", "BL", "BR"; "" for none or several.
std::string redCorner(const cv::Mat& m) {
    std::string found;
    int count = 0;
    // Samples at 10% and 90% of each side; only the sample inside the painted quarter is red.
    for (auto [name, fx, fy] : {std::tuple{"TL", 0.1, 0.1}, std::tuple{"TR", 0.9, 0.1},
                                std::tuple{"BL", 0.1, 0.9}, std::tuple{"BR", 0.9, 0.9}}) {
        // at takes the row first and the column second.
        if (isRed(m.at<cv::Vec3b>(int(fy * m.rows), int(fx * m.cols)))) {
            found = name;
            ++count;
        }
    }
    // Two red corners or none give an empty string, so a wrong turn cannot pass by accident.
    return count == 1 ? found : std::string();
}

// The same JPEG with the size in its frame header replaced: the data stays that of the real size.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height) {
    // Finds the first SOF0 to SOF2 marker. Height sits at offsets 5-6 and width at 7-8, after the
    // two length bytes and the precision byte. The bound keeps offset 8 inside the data.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    // Empty when no frame header is found; callers assert that the result is not empty.
    return {};
}

QSize sizeOf(const cv::Mat& m) {
    return QSize(m.cols, m.rows);
}

} // namespace

TEST(PhotoImage, ReadsExifOrientationInEitherByteOrder) {
    const QByteArray plain = flatJpeg(32, 16);
    EXPECT_EQ(readExifOrientation(plain), 1);
    for (int o = 1; o <= 8; ++o) {
        EXPECT_EQ(readExifOrientation(withOrientation(plain, o, false)), o);
        EXPECT_EQ(readExifOrientation(withOrientation(plain, o, true)), o);
    }
    // Orientation 9 is outside 1..8 and reads as 1, as do a segment cut short and data that is not
    // a JPEG.
    EXPECT_EQ(readExifOrientation(withOrientation(plain, 9)), 1);
    EXPECT_EQ(readExifOrientation(withOrientation(plain, 6).left(20)), 1); // cut inside the block
    EXPECT_EQ(readExifOrientation(QByteArray("not a jpeg")), 1);

    const std::optional<JpegInfo> info = readJpegInfo(withOrientation(plain, 6));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 32);
    EXPECT_EQ(info->height, 16);
    EXPECT_EQ(info->orientation, 6);
    // Orientations 5 to 8 swap the sides, so 32x16 as stored is 16x32 upright.
    EXPECT_EQ(info->upright(), QSize(16, 32));
}

TEST(PhotoImage, TurnsEachOrientationUpright) {
    // Six distinct values make each of the eight transforms give its own layout; entry 0 stays
    // empty so that expected[o] lines up with the orientation.
    const cv::Mat src = (cv::Mat_<unsigned char>(2, 3) << 1, 2, 3, 4, 5, 6);
    const std::vector<std::vector<int>> expected[9] = {
        {},
        {{1, 2, 3}, {4, 5, 6}},
        {{3, 2, 1}, {6, 5, 4}},
        {{6, 5, 4}, {3, 2, 1}},
        {{4, 5, 6}, {1, 2, 3}},
        {{1, 4}, {2, 5}, {3, 6}},
        {{4, 1}, {5, 2}, {6, 3}},
        {{6, 3}, {5, 2}, {4, 1}},
        {{3, 6}, {2, 5}, {1, 4}},
    };
    for (int o = 1; o <= 8; ++o) {
        cv::Mat dst;
        applyOrientation(src, dst, o);
        std::vector<std::vector<int>> got(size_t(dst.rows));
        for (int r = 0; r < dst.rows; ++r)
            for (int c = 0; c < dst.cols; ++c)
                got[size_t(r)].push_back(dst.at<unsigned char>(r, c));
        EXPECT_EQ(got, expected[o]) << "orientation " << o;
    }
}

TEST(PhotoImage, SmallCopySizeFollowsTheLongerSide) {
    struct Case {
        int width, height, denom, smallWidth, smallHeight;
    } cases[] = {
        {4000, 3000, 8, 500, 375}, {960, 720, 4, 240, 180}, {961, 720, 8, 121, 90},
        {2000, 3000, 8, 250, 375}, {200, 100, 1, 200, 100}, {480, 300, 2, 240, 150},
    };
    SmallCopyMaker maker; // one maker for all, as a worker thread uses it
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The denominator depends only on the longer side, and the two sides are divided and
        // rounded up: 961x720 over 8 gives 121x90, while 960x720 still uses 4 and gives 240x180.
        EXPECT_EQ(SmallCopyMaker::scaleDenominator(std::max(c.width, c.height)), c.denom);
        QByteArray out;
        const SmallCopyResult r = maker.make(flatJpeg(c.width, c.height), out);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.size, QSize(c.smallWidth, c.smallHeight));
        const cv::Mat small = decode(out);
        EXPECT_EQ(sizeOf(small), r.size);
        // A centre within 6 of the source colour shows that scaling kept the colour.
        const cv::Vec3b centre = small.at<cv::Vec3b>(small.rows / 2, small.cols / 2);
        EXPECT_NEAR(centre[0], 40, 6);
        EXPECT_NEAR(centre[1], 120, 6);
        EXPECT_NEAR(centre[2], 200, 6);
    }
}

TEST(PhotoImage, SmallCopyIsUpright) {
    SmallCopyMaker maker;
    QByteArray out;
    SmallCopyResult r = maker.make(withOrientation(flatJpeg(4000, 3000), 6), out);
    ASSERT_TRUE(r.ok);
    // 4000x3000 over 8 is 500x375; orientation 6 turns that to 375x500.
    EXPECT_EQ(r.size, QSize(375, 500));
    EXPECT_EQ(sizeOf(decode(out)), QSize(375, 500));

    // Orientation 6 moves the stored top-left to the top-right and 8 moves it to the bottom-left,
    // as in the table of TurnsEachOrientationUpright.
    for (auto [orientation, corner] : {std::pair{1, "TL"}, std::pair{6, "TR"}, std::pair{8, "BL"}}) {
        r = maker.make(markedPhoto(orientation), out);
        ASSERT_TRUE(r.ok);
        // 640x480 comes out at a quarter of each side, 160x120, with the sides swapped for the
        // turned cases.
        const QSize expected = orientation == 1 ? QSize(160, 120) : QSize(120, 160);
        EXPECT_EQ(r.size, expected) << orientation;
        const cv::Mat small = decode(out);
        EXPECT_EQ(sizeOf(small), expected) << orientation;
        EXPECT_EQ(redCorner(small), corner) << orientation;
    }
}

TEST(PhotoImage, FitsToScreenWithOneSinglePrecisionFactor) {
    struct Case {
        QSize photo, screen, size;
        const char* factor;
    } cases[] = {
        {{3504, 2336}, {1366, 768}, {1151, 767}, "0.328767120838165"},
        {{4000, 3000}, {1920, 1080}, {1440, 1080}, "0.360000014305115"},
        {{800, 600}, {1920, 1080}, {800, 600}, "1"},
        {{1920, 1080}, {1920, 1080}, {1920, 1080}, "1"},
        {{3840, 2160}, {1920, 1080}, {1920, 1080}, "0.5"},
        {{4000, 1000}, {1920, 1080}, {1919, 479}, "0.479999989271164"}, // width decides
        {{3000, 4000}, {1920, 1080}, {810, 1080}, "0.270000010728836"}, // height decides
    };
    for (const Case& c : cases) {
        const DisplayFit fit = fitToScreen(c.photo, c.screen);
        EXPECT_EQ(fit.size, c.size) << c.photo.width() << "x" << c.photo.height();
        // factorText prints the float at 15 significant digits, which is why 0.36 shows as
        // 0.360000014305115.
        EXPECT_EQ(factorText(fit.factor).toStdString(), c.factor);
    }
    // The stored factor equals the float literal exactly, with no double-precision rounding.
    EXPECT_EQ(fitToScreen({4000, 3000}, {1920, 1080}).factor, 0.36f);
    EXPECT_EQ(fitToScreen({3504, 2336}, {1366, 768}).factor, float(768.0 / 2336));
}

TEST(PhotoImage, DisplayCopyIsFittedToTheScreen) {
    DisplayCopyMaker maker;
    QByteArray out;
    DisplayCopyResult r = maker.make(flatJpeg(3504, 2336), out, QSize(1366, 768));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.size, QSize(1151, 767));
    EXPECT_EQ(r.factor, float(768.0 / 2336));
    EXPECT_EQ(sizeOf(decode(out)), QSize(1151, 767));

    r = maker.make(flatJpeg(800, 600), out, QSize(1920, 1080));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.size, QSize(800, 600));
    EXPECT_EQ(r.factor, 1.0f);
    EXPECT_EQ(sizeOf(decode(out)), QSize(800, 600));

    // The same from file to file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A non-ASCII source name exercises the path from file to file with Unicode names.
    const QString src = dir.filePath(QStringLiteral("照片.jpg")),
                  dst = dir.filePath(QStringLiteral("display.jpg"));
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(flatJpeg(4000, 3000));
    f.close();
    r = maker.make(src, dst, QSize(1920, 1080));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.size, QSize(1440, 1080));
    EXPECT_EQ(factorText(r.factor), QStringLiteral("0.360000014305115"));
    EXPECT_EQ(Photos::sizeOf(dst), QSize(1440, 1080));

    // A missing source fails with a message instead of writing anything that is checked.
    r = maker.make(dir.filePath(QStringLiteral("missing.jpg")), dst, QSize(1920, 1080));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(PhotoImage, DisplayCopyIsUpright) {
    DisplayCopyMaker maker;
    QByteArray out;
    for (auto [orientation, corner] : {std::pair{1, "TL"}, std::pair{6, "TR"}, std::pair{8, "BL"}}) {
        // Upright 480x640 (turned) or 640x480 on a 200x200 screen.
        const DisplayCopyResult r = maker.make(markedPhoto(orientation), out, QSize(200, 200));
        ASSERT_TRUE(r.ok);
        const QSize expected = orientation == 1 ? QSize(200, 150) : QSize(150, 200);
        EXPECT_EQ(r.size, expected) << orientation;
        // 200/640 = 0.3125 in every case, because the 640 side is the one that must fit in both
        // orientations; 480 × 0.3125 = 150.
        EXPECT_EQ(r.factor, 0.3125f);
        const cv::Mat display = decode(out);
        EXPECT_EQ(sizeOf(display), expected) << orientation;
        EXPECT_EQ(redCorner(display), corner) << orientation;
    }
}

TEST(PhotoImage, UnreadablePhotosFail) {
    const QByteArray whole = noisyJpeg(640, 480);
    const QByteArray cases[] = {
        whole.left(whole.size() * 6 / 10), // cut off: only a warning from the decoder
        whole.left(whole.size() * 6 / 10) + QByteArray("\xFF\xD9", 2), // cut, end marker put back
        whole.left(300),                                               // cut inside the headers
        QByteArray("this is not a photo"),
        QByteArray(),
    };
    SmallCopyMaker small;
    DisplayCopyMaker display;
    for (const QByteArray& jpeg : cases) {
        SCOPED_TRACE(jpeg.size());
        QByteArray out;
        const SmallCopyResult s = small.make(jpeg, out);
        EXPECT_FALSE(s.ok);
        EXPECT_FALSE(s.error.isEmpty());
        const DisplayCopyResult d = display.make(jpeg, out, QSize(1920, 1080));
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(d.error.isEmpty());
    }
    EXPECT_FALSE(readJpegInfo(QByteArray("this is not a photo")));

    // A maker that failed goes on working.
    QByteArray out;
    // The same makers that failed five times in a row still produce copies.
    EXPECT_TRUE(small.make(whole, out).ok);
    EXPECT_TRUE(display.make(whole, out, QSize(1920, 1080)).ok);
}

TEST(PhotoImage, StrayBytesBeforeTheEndAreTolerated) {
    // Some cameras leave padding before the end marker; the decoder only warns about it.
    QByteArray jpeg = noisyJpeg(64, 48);
    ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
    // 64 zero bytes go just before the final end marker.
    jpeg.insert(jpeg.size() - 2, QByteArray(64, '\0'));
    QByteArray out;
    SmallCopyMaker small;
    EXPECT_TRUE(small.make(jpeg, out).ok);
    DisplayCopyMaker display;
    EXPECT_TRUE(display.make(jpeg, out, QSize(1920, 1080)).ok);
}

TEST(PhotoImage, AHeaderClaimingAHugePictureIsRefused) {
    // 60000x60000 would be 10 GB of pixels: refused on the header's word, before any decoding.
    const QByteArray lying = withClaimedSize(flatJpeg(64, 48), 60000, 60000);
    ASSERT_FALSE(lying.isEmpty());
    // Refused on the header alone, and both makers' errors quote the claimed size.
    EXPECT_FALSE(readJpegInfo(lying));
    QByteArray out;
    SmallCopyMaker small;
    const SmallCopyResult s = small.make(lying, out);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.error.contains(QLatin1String("60000x60000"))) << s.error.toStdString();
    DisplayCopyMaker display;
    const DisplayCopyResult d = display.make(lying, out, QSize(1920, 1080));
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.error.contains(QLatin1String("60000x60000"))) << d.error.toStdString();

    // A large photo of a real camera's size is still read.
    const std::optional<JpegInfo> large = readJpegInfo(withClaimedSize(flatJpeg(64, 48), 14204, 10652));
    // 14204x10652 is still accepted, so the limit lies between this area and 60000x60000.
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 14204);
}

TEST(PhotoImage, TablesWithoutAPictureAreNoPhoto) {
    // Everything up to the frame header, then the end marker: the decoder reads it as size 0x0.
    const QByteArray jpeg = flatJpeg(64, 48);
    // Cut at the first SOF0 marker; the assertion guards against the encoder writing another frame
    // type.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    const QByteArray tablesOnly = jpeg.left(frame) + QByteArray("\xFF\xD9", 2);
    EXPECT_FALSE(readJpegInfo(tablesOnly));
    QByteArray out;
    SmallCopyMaker small;
    const SmallCopyResult s = small.make(tablesOnly, out);
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.error.isEmpty());
    DisplayCopyMaker display;
    const DisplayCopyResult d = display.make(tablesOnly, out, QSize(1920, 1080));
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.error.isEmpty());
}

TEST(PhotoImage, APhotoWithABrokenTableDoesNotSpoilTheNext) {
    // The first AC table's segment made longer, so that it swallows the next table.
    QByteArray broken = noisyJpeg(866, 250);
    qsizetype table = -1;
    // Finds the first DHT segment whose class nibble, in the byte after the length, is 1: an AC
    // table.
    for (qsizetype i = 2; i + 4 < broken.size() && table < 0; ++i)
        if (static_cast<unsigned char>(broken[i]) == 0xFF && static_cast<unsigned char>(broken[i + 1]) == 0xC4 &&
            (static_cast<unsigned char>(broken[i + 4]) & 0xF0) == 0x10)
            table = i;
    ASSERT_GT(table, 0);
    // Adds 64 to the low byte of the segment length, so the segment reaches into what follows it.
    broken[table + 3] = char(static_cast<unsigned char>(broken[table + 3]) + 64);
    // A different size and one channel, decoded by the same maker right after the broken photo
    // fails.
    cv::Mat grey(177, 1547, CV_8UC1);
    cv::randu(grey, cv::Scalar::all(0), cv::Scalar::all(255));
    const QByteArray good = encodeJpeg(grey);

    // One maker for both, as an import worker goes from photo to photo.
    QByteArray out;
    SmallCopyMaker small;
    EXPECT_FALSE(small.make(broken, out).ok);
    const SmallCopyResult s = small.make(good, out);
    EXPECT_TRUE(s.ok) << s.error.toStdString();
    DisplayCopyMaker display;
    EXPECT_FALSE(display.make(broken, out, QSize(1920, 1080)).ok);
    const DisplayCopyResult d = display.make(good, out, QSize(1920, 1080));
    EXPECT_TRUE(d.ok) << d.error.toStdString();
}
