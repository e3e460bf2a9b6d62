/*
 * Makes a seeded set of camera-like JPEGs. plan lists the photos with their stored sizes, EXIF
 * orientation, camera text, time and per-photo seed. render draws each one at an eighth of its
 * size, enlarges it, adds grain, turns sideways shots, encodes it and swaps the encoder's JFIF
 * block for a hand-built EXIF segment. write runs render on a small thread pool and saves each
 * file. Every random value comes from Dice or cv::RNG seeded per photo, so the order of draws in
 * plan and drawScene fixes the output: inserting or moving one draw changes every later value.
 */
#include "DemoShoot.h"

#include <QDir>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace {

// std::uniform_*_distribution differs between standard libraries; this does not.
class Dice {
public:
    explicit Dice(quint32 seed) : g_(seed) {}
    // g_() gives 0 to 4294967295, so dividing by 2^32 maps it into [0, 1) and the result into [a,
    // b), never reaching b.
    double uni(double a, double b) { return a + (b - a) * (static_cast<double>(g_()) / 4294967296.0); }
    // Takes the raw output modulo n, so n must be positive; the result lies in 0..n-1.
    int pick(int n) { return static_cast<int>(g_() % static_cast<quint32>(n)); }
    // Makes three independent draws, one per BGR channel, each in [lo, hi).
    cv::Scalar colour(double lo, double hi) { return {uni(lo, hi), uni(lo, hi), uni(lo, hi)}; }

private:
    std::mt19937 g_;
};

// Blends each channel linearly: t = 0 gives a and t = 1 gives b.
cv::Scalar mix(const cv::Scalar& a, const cv::Scalar& b, double t) {
    return a * (1.0 - t) + b * t;
}

// Backdrop and figures at an eighth of the size; softened there, so enlarging keeps them smooth.
cv::Mat drawScene(int width, int height, quint32 seed) {
    Dice d(seed);
    // Both sides are floored at 8, so the h - 1 and w - 1 divisors below are never zero; a 6000 by
    // 4000 photo is drawn at 750 by 500.
    const int w = std::max(8, width / 8);
    const int h = std::max(8, height / 8);
    // Float pixels let the lights and key light add above 255; convertTo at the end saturates back
    // to 8 bits.
    cv::Mat img(h, w, CV_32FC3);

    // A studio backdrop or an outdoor light: a top, bottom and side colour.
    const bool outdoor = d.pick(3) == 0;
    // Colours are in OpenCV's BGR order, which encode passes on as TJPF_BGR.
    const cv::Scalar top = outdoor ? cv::Scalar(d.uni(180, 250), d.uni(140, 210), d.uni(80, 160)) : d.colour(40, 230);
    const cv::Scalar bottom = outdoor ? cv::Scalar(d.uni(40, 110), d.uni(90, 170), d.uni(50, 130)) : d.colour(20, 200);
    const cv::Scalar side = d.colour(30, 240);
    const double sideWeight = d.uni(0.0, 0.5);
    const double vignette = d.uni(0.15, 0.55);
    for (int y = 0; y < h; ++y) {
        auto* row = img.ptr<cv::Vec3f>(y);
        const double ty = static_cast<double>(y) / (h - 1);
        // Outdoor scenes raise ty to the power 0.7, so the top colour gives way to the bottom
        // colour faster near the top.
        const cv::Scalar vertical = mix(top, bottom, outdoor ? std::pow(ty, 0.7) : ty);
        for (int x = 0; x < w; ++x) {
            const double tx = static_cast<double>(x) / (w - 1);
            // The side colour's share rises from 0 at the left edge to sideWeight at the right.
            const cv::Scalar c = mix(vertical, side, sideWeight * tx);
            const double dx = tx - 0.5, dy = ty - 0.5;
            // Darkening grows with squared distance from the centre: at a corner dx² + dy² = 0.5,
            // so fall = 1 - vignette, e.g. 0.45 of the colour when vignette is 0.55.
            const double fall = 1.0 - vignette * (dx * dx + dy * dy) * 2.0;
            row[x] = cv::Vec3f(static_cast<float>(c[0] * fall), static_cast<float>(c[1] * fall),
                               static_cast<float>(c[2] * fall));
        }
    }

    // Out-of-focus lights behind the people.
    cv::Mat lights = cv::Mat::zeros(h, w, CV_32FC3);
    // Draws three to ten lights.
    const int lightCount = 3 + d.pick(8);
    for (int i = 0; i < lightCount; ++i) {
        // Centres stay in the upper part: y is drawn from 0 to h * 2 / 3.
        const cv::Point c(d.pick(w), d.pick(h * 2 / 3 + 1));
        // The radius is 3 to 12 per cent of the short side, at least 2 pixels.
        const int r = std::max(2, static_cast<int>(std::min(w, h) * d.uni(0.03, 0.12)));
        cv::circle(lights, c, r, d.colour(20, 90), cv::FILLED, cv::LINE_AA);
    }
    // The blur grows with the picture; cv::Size() lets OpenCV derive the kernel size from sigma.
    cv::GaussianBlur(lights, lights, cv::Size(), std::min(w, h) * 0.02 + 1.0);
    img += lights;

    // One to three people: body, neck, face and hair as ellipses, standing on the bottom edge.
    const int people = 1 + d.pick(3);
    // A single person is drawn larger than each member of a group.
    const double scale = std::min(w, h) * (people == 1 ? d.uni(0.9, 1.15) : d.uni(0.6, 0.8));
    const double spacing = scale * 0.55;
    // Starts half the group's width left of a random centre, so the row is centred there; with two
    // people the first stands spacing / 2 to its left.
    double cx = w * d.uni(0.35, 0.65) - spacing * (people - 1) / 2.0;
    const cv::Scalar skin(d.uni(120, 170), d.uni(150, 195), d.uni(190, 235));
    for (int i = 0; i < people; ++i, cx += spacing) {
        // The first person keeps full scale; the others are 75 to 100 per cent of it.
        const double s = scale * (i == 0 ? 1.0 : d.uni(0.75, 1.0));
        const double headY = h - s * 0.78;
        const cv::Scalar clothes = mix(d.colour(10, 230), cv::Scalar::all(110), 0.35);
        const cv::Scalar hair = d.colour(10, 70);
        // Paint order matters: body, neck, back of the hair (the upper half-ellipse, angles 180 to
        // 360), then the face over it and the fringe over the forehead. The body's half-height of
        // 0.42 s around a centre 0.12 s above the bottom runs it off the bottom edge.
        cv::ellipse(img, cv::Point(cvRound(cx), cvRound(h - s * 0.12)), cv::Size(cvRound(s * 0.26), cvRound(s * 0.42)), 0,
                    0, 360, clothes, cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, cv::Point(cvRound(cx), cvRound(headY + s * 0.16)), cv::Size(cvRound(s * 0.05), cvRound(s * 0.09)), 0,
                    0, 360, skin * 0.9, cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, cv::Point(cvRound(cx), cvRound(headY - s * 0.03)), cv::Size(cvRound(s * 0.13), cvRound(s * 0.17)),
                    d.uni(-8, 8), 180, 360, hair, cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, cv::Point(cvRound(cx), cvRound(headY)), cv::Size(cvRound(s * 0.11), cvRound(s * 0.145)), 0, 0, 360,
                    skin, cv::FILLED, cv::LINE_AA);
        cv::ellipse(img, cv::Point(cvRound(cx), cvRound(headY - s * 0.1)), cv::Size(cvRound(s * 0.12), cvRound(s * 0.06)), 0,
                    180, 360, hair, cv::FILLED, cv::LINE_AA);
    }
    // Key light from one side.
    cv::Mat light = cv::Mat::zeros(h, w, CV_32FC3);
    // Adds a soft bright patch of 15 to 40 to every channel, placed in the upper half.
    cv::ellipse(light, cv::Point(cvRound(w * d.uni(0.2, 0.8)), cvRound(h * d.uni(0.2, 0.5))),
                cv::Size(cvRound(w * 0.3), cvRound(h * 0.25)), d.uni(0, 180), 0, 360, cv::Scalar::all(d.uni(15, 40)),
                cv::FILLED);
    cv::GaussianBlur(light, light, cv::Size(), std::min(w, h) * 0.1 + 1.0);
    img += light;

    // A last light blur at the small size keeps edges smooth after the eightfold enlargement.
    cv::GaussianBlur(img, img, cv::Size(), 0.8);
    cv::Mat small;
    // convertTo rounds and saturates each float into 0..255.
    img.convertTo(small, CV_8UC3);
    return small;
}

// Fine grain: one tile of noise laid over the picture row band by row band, split into what is added
// and what is taken away so both stay in 8 bits.
void addGrain(cv::Mat& img, quint32 seed) {
    // One tile is repeated across and down, so the grain pattern repeats every 509 pixels in both
    // directions.
    const int tile = 509;
    cv::Mat noise(tile, tile, CV_16SC3);
    cv::RNG rng(seed);
    // Normal noise with standard deviation 3, rounded into 16-bit signed values.
    rng.fill(noise, cv::RNG::NORMAL, 0, 3.0);
    cv::Mat up, down;
    // The positive part goes to up and the magnitude of the negative part to down, so both fit 8
    // bits; cv::add and cv::subtract then saturate at 255 and 0 rather than wrapping.
    cv::max(noise, 0, up);
    cv::max(-noise, 0, down);
    up.convertTo(up, CV_8UC3);
    down.convertTo(down, CV_8UC3);
    cv::Mat upRow, downRow;
    // The strip is tile * (cols / tile + 1) wide, always wider than the picture: 6000 columns give
    // 12 tiles, 6108 wide, so the Rect below fits.
    cv::repeat(up, 1, img.cols / tile + 1, upRow);
    cv::repeat(down, 1, img.cols / tile + 1, downRow);
    for (int y = 0; y < img.rows; y += tile) {
        // The last band may be shorter than a tile.
        const int rows = std::min(tile, img.rows - y);
        cv::Mat band = img.rowRange(y, y + rows);
        cv::add(band, upRow(cv::Rect(0, 0, img.cols, rows)), band);
        cv::subtract(band, downRow(cv::Rect(0, 0, img.cols, rows)), band);
    }
}

// Writes the low 16 bits big-endian, high byte first, as the MM byte order in exifSegment needs.
void put16(QByteArray& b, int v) {
    b.append(static_cast<char>((v >> 8) & 0xFF));
    b.append(static_cast<char>(v & 0xFF));
}

void put32(QByteArray& b, quint32 v) {
    put16(b, static_cast<int>(v >> 16));
    put16(b, static_cast<int>(v & 0xFFFF));
}

// APP1 "Exif" with a big-endian IFD0: Make, Model, Orientation and DateTime.
QByteArray exifSegment(const DemoShoot::Photo& p) {
    // value() returns an empty string for a missing part, so text without '|' gives a Model that
    // is just its NUL.
    const QStringList camera = p.camera.split(QLatin1Char('|'));
    const QByteArray make = camera.value(0).toLatin1() + '\0';
    const QByteArray model = camera.value(1).toLatin1() + '\0';
    const QByteArray taken = p.taken.toLatin1() + '\0';
    const int entries = 4;
    // Offset of the first string value from the TIFF header: 8 header bytes, 2 for the entry
    // count, 12 per entry and 4 for the next-IFD link, so 62.
    const quint32 dataStart = 8 + 2 + entries * 12 + 4;
    QByteArray tiff("MM\0*", 4);
    put32(tiff, 8);
    put16(tiff, entries);
    // offset is where the next string lands; each ascii call records it, then advances it by the
    // string's length including its NUL.
    quint32 offset = dataStart;
    QByteArray data;
    auto ascii = [&](int tag, const QByteArray& text) {
        put16(tiff, tag);
        // Type 2 is ASCII, and the count includes the trailing NUL.
        put16(tiff, 2);
        put32(tiff, static_cast<quint32>(text.size()));
        put32(tiff, offset);
        data += text;
        offset += static_cast<quint32>(text.size());
    };
    // Entries go in ascending tag order, which TIFF requires, so Orientation sits between Model
    // and DateTime.
    ascii(0x010F, make);
    ascii(0x0110, model);
    put16(tiff, 0x0112);
    // Orientation is one SHORT (type 3) held in the entry's own four bytes, left-aligned and
    // padded with a zero SHORT.
    put16(tiff, 3);
    put32(tiff, 1);
    put16(tiff, p.orientation);
    put16(tiff, 0);
    ascii(0x0132, taken);
    // A zero next-IFD offset ends the chain; the string data follows at once, at dataStart.
    put32(tiff, 0);
    tiff += data;

    QByteArray seg("\xFF\xE1", 2);
    // The length counts its own two bytes, the six-byte Exif header and the TIFF block, but not
    // the FF E1 marker.
    put16(seg, static_cast<int>(2 + 6 + tiff.size()));
    seg.append("Exif\0\0", 6);
    seg += tiff;
    return seg;
}

QByteArray encode(const cv::Mat& bgr) {
    // Returns empty on any failure, which render and write treat as unwritable.
    tjhandle tj = tjInitCompress();
    if (!tj)
        return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Rows are read with bgr.step as the pitch, using 4:2:0 chroma subsampling and quality 90.
    const int rc = tjCompress2(tj, bgr.data, bgr.cols, static_cast<int>(bgr.step), bgr.rows, TJPF_BGR, &out, &size,
                               TJSAMP_420, 90, 0);
    QByteArray bytes;
    if (rc == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    // The library allocates the output buffer, so it is released with tjFree.
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// makeModel holds "Make|Model" as exifSegment splits it; longSide and shortSide are the landscape
// pixel sizes.
struct Camera {
    const char* makeModel;
    int longSide, shortSide;
};

} // namespace

namespace DemoShoot {

// One Dice gives names, times and gaps in a fixed sequence. Changing the loops or their order
// changes every later photo, including seeds that depend on the index.
std::vector<Photo> plan(quint32 seed) {
    Dice d(seed);
    const Camera nikon{"NIKON CORPORATION|NIKON Z 6_2", 6000, 4000};
    const Camera canon{"Canon|Canon EOS 5D Mark IV", 5472, 3648};
    const Camera phone{"Xiaomi|23049PCD8C", 4000, 3000};
    std::vector<Photo> photos;
    int minute = 10;
    auto add = [&](const QString& name, const Camera& c, bool portrait, int orientation) {
        Photo p;
        p.name = name;
        // A photo taken upright but stored sideways keeps the sensor's landscape size.
        const bool storedPortrait = orientation == 1 ? portrait : !portrait;
        p.width = storedPortrait ? c.shortSide : c.longSide;
        p.height = storedPortrait ? c.longSide : c.shortSide;
        p.orientation = orientation;
        p.camera = QString::fromLatin1(c.makeModel);
        // Each photo comes 1 to 3 minutes after the last; the minute prints modulo 60 with two
        // digits, and the second is random.
        minute += 1 + d.pick(3);
        p.taken = QStringLiteral("2026:12:13 14:%1:%2")
                      .arg(minute % 60, 2, 10, QLatin1Char('0'))
                      .arg(d.pick(60), 2, 10, QLatin1Char('0'));
        // Unsigned arithmetic wraps modulo 2^32; the index term gives each photo of one shoot its
        // own picture seed.
        p.seed = seed * 7919u + static_cast<quint32>(photos.size()) * 104729u + 17u;
        photos.push_back(p);
    };
    // The main camera: mostly portraits; two were taken upright and carry the turn in EXIF.
    for (int i = 0; i < 12; ++i) {
        // Indexes 3 and 9 are stored sideways with orientations 6 and 8 and count as portrait, as
        // do all with i % 3 != 1, leaving 1, 4, 7 and 10 as landscapes.
        const int orientation = i == 3 ? 6 : i == 9 ? 8 : 1;
        // Each number steps by 2 plus 0 or 1, so numbers rise with gaps.
        add(QStringLiteral("DSC_%1.JPG").arg(4821 + i * 2 + d.pick(2)), nikon, i % 3 != 1 || orientation != 1,
            orientation);
    }
    for (int i = 0; i < 8; ++i)
        add(QStringLiteral("IMG_%1.JPG").arg(7312 + i * 3 + d.pick(3)), canon, i % 2 == 0, 1);
    // Indexes 2 and 5 are landscape and the rest portrait.
    for (int i = 0; i < 7; ++i)
        add(QStringLiteral("IMG_20261213_1530%1_%2.jpg")
                .arg(10 + i * 7, 2, 10, QLatin1Char('0'))
                .arg(42 + i, 4, 10, QLatin1Char('0')),
            phone, i != 2 && i != 5, 1);
    // Three more with the main camera, only the middle one portrait.
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("ChengfengStudio_LinXiao_QinziXiezhen_20261213_Waijing_Set2_%1.JPG")
                .arg(31 + i, 4, 10, QLatin1Char('0')),
            nikon, i == 1, 1);
    return photos;
}

QByteArray render(const Photo& photo) {
    // Drawn upright, then turned the other way for storage so EXIF turns it back.
    const bool sideways = photo.orientation >= 5;
    const int uprightW = sideways ? photo.height : photo.width;
    const int uprightH = sideways ? photo.width : photo.height;
    cv::Mat upright;
    // Draws the scene at an eighth size and enlarges it with bicubic interpolation to the full
    // upright size.
    cv::resize(drawScene(uprightW, uprightH, photo.seed), upright, cv::Size(uprightW, uprightH), 0, 0,
               cv::INTER_CUBIC);
    addGrain(upright, photo.seed);
    cv::Mat stored = upright;
    // Orientation 6 tells a viewer to turn 90° clockwise, so the stored image is turned
    // counter-clockwise; 8 is the reverse.
    if (photo.orientation == 6)
        cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (photo.orientation == 8)
        cv::rotate(upright, stored, cv::ROTATE_90_CLOCKWISE);

    const QByteArray jpeg = encode(stored);
    // Fewer than four bytes cannot hold the start marker and the next marker, so this counts as
    // failure, as does the empty result of encode.
    if (jpeg.size() < 4)
        return {};
    // The encoder's JFIF block goes; a camera writes EXIF right after the start marker.
    qsizetype rest = 2;
    // If APP0 (FF E0) follows the start marker, its big-endian length at bytes 4 and 5 counts
    // itself but not the marker, so the rest starts at 4 + length; a length of 16 gives 20.
    if (static_cast<unsigned char>(jpeg[2]) == 0xFF && static_cast<unsigned char>(jpeg[3]) == 0xE0 && jpeg.size() > 6)
        rest = 4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
    // Joins the start marker, the EXIF segment, then the remainder; with no APP0 the remainder
    // starts at byte 2.
    return jpeg.left(2) + exifSegment(photo) + jpeg.mid(rest);
}

Result write(const QString& folder, quint32 seed) {
    Result result;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        result.failure = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    const std::vector<Photo> photos = plan(seed);
    std::mutex m;
    // Two at a time: a 24-megapixel picture takes about 100 MB while it is made.
    QThreadPool pool;
    // Runs at most two renders at once, and at least one.
    pool.setMaxThreadCount(std::min(2, std::max(1, QThread::idealThreadCount())));
    // blockingMap returns only after every photo is handled; rendering and saving run outside the
    // lock, which guards only the shared Result.
    QtConcurrent::blockingMap(&pool, photos, [&](const Photo& p) {
        const QByteArray bytes = render(p);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // photo leaves any existing file untouched.
        QSaveFile f(QDir(folder).filePath(p.name));
        // Short-circuits: an empty render skips opening, and a short write skips commit, so the
        // temporary file is discarded.
        const bool ok = !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
        std::lock_guard<std::mutex> lock(m);
        if (ok)
            ++result.written;
        else if (result.failure.isEmpty())
            result.failure = QStringLiteral("无法写入照片 %1").arg(QDir::toNativeSeparators(QDir(folder).filePath(p.name)));
    });
    return result;
}

} // namespace DemoShoot
