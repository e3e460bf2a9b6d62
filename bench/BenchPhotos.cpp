/*
 * Makes and keeps the benchmark photos. prepare picks the folder from XP_BENCH_PHOTOS and renders
 * any missing photo with makePhoto. It encodes each new photo with encode and stores it through
 * writeFile, then rereads every photo and checks its size. decode and decodeFile go the other way,
 * through libjpeg-turbo into a BGR matrix, and return an empty matrix when decoding fails. encode,
 * writeFile and prepare end the process when they detect a failure instead of returning an error.
 */
#include "BenchPhotos.h"

#include "imaging/PhotoImage.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

namespace BenchPhotos {

namespace fs = std::filesystem;

std::vector<unsigned char> encode(const cv::Mat& bgr, int quality) {
    tjhandle h = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // The pitch is the matrix's own row step, so a region of a larger matrix, whose rows have gaps
    // between them, is read correctly; 4:2:0 halves the colour detail in both directions.
    if (tjCompress2(h, bgr.data, bgr.cols, int(bgr.step), bgr.rows, TJPF_BGR, &buf, &size, TJSAMP_420,
                    quality, 0) != 0) {
        std::fprintf(stderr, "encode failed: %s\n", tjGetErrorStr2(h));
        std::exit(1);
    }
    // Copied into a vector so the turbojpeg buffer can be handed back with tjFree right away.
    std::vector<unsigned char> out(buf, buf + size);
    tjFree(buf);
    tjDestroy(h);
    return out;
}

cv::Mat decode(const unsigned char* jpeg, size_t size) {
    tjhandle h = tjInitDecompress();
    int w = 0, ht = 0, sub = 0, space = 0;
    cv::Mat m;
    // The header gives the size first so the matrix can be made to fit. Pitch 0 in tjDecompress2
    // means rows packed at w*3 bytes, which matches the freshly created matrix. A failed decode
    // releases it, so callers test empty().
    if (tjDecompressHeader3(h, jpeg, static_cast<unsigned long>(size), &w, &ht, &sub, &space) == 0) {
        m.create(ht, w, CV_8UC3);
        if (tjDecompress2(h, jpeg, static_cast<unsigned long>(size), m.data, w, 0, ht, TJPF_BGR, 0) != 0)
            m.release();
    }
    tjDestroy(h);
    return m;
}

cv::Mat decodeFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return cv::Mat();
    const QByteArray bytes = f.readAll();
    return decode(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
}

namespace {

// Something like a studio photo to a JPEG coder: smooth light, soft-edged shapes, fabric-like
// texture and sensor noise.
cv::Mat makePhoto(int seed) {
    // Everything below draws from this generator, so photo i comes out the same on every run.
    cv::RNG rng(uint64_t(seed) * 7919 + 1);
    const cv::Size size(Width, Height);
    // A coarse grid of random colours (7 rows by 10 columns for seed 1), blown up with cubic
    // interpolation, gives the smooth light.
    cv::Mat low(6 + seed, 9 + seed, CV_8UC3);
    rng.fill(low, cv::RNG::UNIFORM, 30, 220);
    cv::Mat img;
    cv::resize(low, img, size, 0, 0, cv::INTER_CUBIC);
    for (int i = 0; i < 60; ++i) {
        const cv::Scalar colour(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255));
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // i % 4 cycles through the four shapes, so each kind is drawn 15 times.
        switch (i % 4) {
        case 0:
            cv::ellipse(img, c, cv::Size(rng.uniform(50, 900), rng.uniform(50, 900)), rng.uniform(0, 180), 0,
                        360, colour, cv::FILLED, cv::LINE_AA);
            break;
        case 1:
            cv::rectangle(img, c, c + cv::Point(rng.uniform(40, 1200), rng.uniform(40, 1200)), colour,
                          cv::FILLED);
            break;
        case 2:
            cv::line(img, c, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)), colour,
                     rng.uniform(2, 30), cv::LINE_AA);
            break;
        default:
            cv::circle(img, c, rng.uniform(30, 600), colour, rng.uniform(3, 40), cv::LINE_AA);
            break;
        }
    }
    cv::GaussianBlur(img, img, cv::Size(), 1.2);
    // Texture drawn at a third of the size and enlarged linearly gives soft blotches, while the
    // per-pixel noise stays fine; both are signed 16-bit so they can darken as well as lighten.
    cv::Mat texture(size.height / 3, size.width / 3, CV_16SC3), textureFull;
    rng.fill(texture, cv::RNG::NORMAL, 0, 10);
    cv::resize(texture, textureFull, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat noise(size, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 5);
    cv::Mat sum;
    img.convertTo(sum, CV_16SC3);
    sum += textureFull + noise;
    // convertTo saturates, so sums below 0 or above 255 clip instead of wrapping around.
    sum.convertTo(img, CV_8UC3);
    return img;
}

} // namespace

void writeFile(const fs::path& path, const std::vector<unsigned char>& data) {
    // Written to a sibling .part file and renamed only after fclose has succeeded.
    const fs::path part = path.string() + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", part.c_str());
        std::exit(1);
    }
    fs::rename(part, path);
}

Set prepare() {
    Set set;
    const char* env = std::getenv("XP_BENCH_PHOTOS");
    // An unset or empty variable falls back to the default folder.
    set.dir = env && *env ? fs::path(env) : fs::path("/tmp/xp-bench-photos");
    fs::create_directories(set.dir);
    for (int i = 1; i <= Count; ++i) {
        const fs::path path = set.dir / ("photo-" + std::to_string(i) + ".jpg");
        // Existing files are kept across runs; only missing ones are rendered, which takes a while
        // at full size.
        if (!fs::exists(path)) {
            std::printf("generating %s ...\n", path.c_str());
            std::fflush(stdout);
            writeFile(path, encode(makePhoto(i), 92));
        }
        QFile f(QString::fromStdString(path.string()));
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const std::optional<JpegInfo> info = readJpegInfo(bytes);
        // A file that cannot be opened yields an empty array and fails this check too.
        if (!info || info->width != Width || info->height != Height) {
            std::fprintf(stderr, "%s is not a %dx%d JPEG; delete it to regenerate\n", path.c_str(), Width,
                         Height);
            std::exit(1);
        }
        std::printf("photo %s: %dx%d, %.1f MB\n", path.c_str(), info->width, info->height,
                    bytes.size() / 1e6);
        set.paths.push_back(path.string());
    }
    const fs::path tiny = set.dir / "tiny-8x8.jpg";
    // The tiny photo is only generated when missing, never checked.
    if (!fs::exists(tiny))
        writeFile(tiny, encode(cv::Mat(8, 8, CV_8UC3, cv::Scalar(90, 140, 200)), 90));
    set.tiny = tiny.string();
    return set;
}

} // namespace BenchPhotos
