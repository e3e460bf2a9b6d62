// How well the culling measures mark blurred and badly exposed photos and find burst shots, on real
// photos from Debian's opencv-doc and ukui-wallpapers, and what a measure costs. bench/README.md
// describes the method and has the figures.

#include "imaging/CullingMeasures.h"
#include "imaging/PhotoImage.h"
#include "orders/OrderCulling.h"
#include "orders/PhotoMeasures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <opencv2/imgproc.hpp>
#include <string>
#include <turbojpeg.h>
#include <vector>

using namespace CullingMeasures;

namespace {

// Camera photographs, shorter side at least 340 px, the first of each stereo or sequence pair; no
// renders, drawings, paintings, logos, test charts or samples blurred on purpose.
const char* const kOpencvPhotos[] = {
    "aero1.jpg",        "aloeL.jpg",        "apple.jpg",    "baboon.jpg",       "basketball1.png",
    "board.jpg",        "box_in_scene.png", "building.jpg", "butterfly.jpg",    "chicky_512.png",
    "ela_original.jpg", "fruits.jpg",       "graf1.png",    "home.jpg",         "left.jpg",
    "leuvenA.jpg",      "messi5.jpg",       "orange.jpg",   "rubberwhale1.png", "squirrel_cls.jpg",
    "stuff.jpg",        "sudoku.png",
};
// Photos come from the folders these packages install into; main stops when any listed file is
// missing.
const char* const kOpencvDir = "/usr/share/doc/opencv-doc/examples/data/";
const char* const kWallpaperDir = "/usr/share/backgrounds/";
const char* const kWallpapers[] = {
    "2004default.jpg",
    "calla.png",
    "city.png",
    "desert.png",
    "firstgeneration.jpg",
    "fluent-color.png",
    "focal-ubuntukylin.png",
    "goldfish.png",
    "rhythm.jpg",
    "rollpaper.png",
    "string.jpg",
    "the-mouse.jpg",
};

// A 24-MP photo is 6000 px wide; its display copy 1920. Blur measured in the photo's pixels shrinks
// by this much on the display copy the measures see.
constexpr double kDisplayScale = 1920.0 / 6000.0;

// wallpaper picks the folder the original file lies in when PhotoMeasures::take is timed; bgr
// holds the fitted copy from load.
struct Photo {
    std::string name;
    bool wallpaper = false;
    cv::Mat bgr;
};

// Returns an empty matrix when the file cannot be read, which main treats as fatal. The QImage
// pixels are only wrapped here, but cvtColor writes a new matrix, so nothing refers to the QImage
// after return.
cv::Mat load(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return cv::Mat();
    const cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                      size_t(image.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    // As the program's display copy: fitted into a 1920×1080 screen when larger.
    const double f = std::min({1.0, 1920.0 / bgr.cols, 1080.0 / bgr.rows});
    // For example, 2560×1600 gives min(1, 0.75, 0.675) = 0.675 and so 1728×1080; an image already
    // inside the screen keeps its size.
    if (f < 1.0) {
        cv::Mat fitted;
        cv::resize(bgr, fitted, cv::Size(int(bgr.cols * f), int(bgr.rows * f)), 0, 0, cv::INTER_AREA);
        return fitted;
    }
    return bgr;
}

// sigma24 is the blur in 24-MP pixels; σ 2 becomes 0.64 px at display size.
cv::Mat gaussian(const cv::Mat& m, double sigma24) {
    cv::Mat out;
    cv::GaussianBlur(m, out, cv::Size(0, 0), sigma24 * kDisplayScale);
    return out;
}

// Horizontal camera shake: a box of the mapped length, its end taps weighted for the fraction.
cv::Mat motion(const cv::Mat& m, double length24) {
    // The kernel's weights add up to len. taps is ceil(len) forced odd so the box stays centred,
    // and the two end taps share what is left. Length 15 gives len 4.8, five taps and ends of (4.8
    // − 3) / 2 = 0.9, so 0.9+1+1+1+0.9 = 4.8. Length 25 gives len 8, nine taps and ends of 0.5.
    const double len = length24 * kDisplayScale;
    const int taps = int(std::ceil(len)) | 1;
    cv::Mat kernel(1, taps, CV_32F, cv::Scalar(1.0f));
    const float edge = float((len - (taps - 2)) / 2);
    kernel.at<float>(0, 0) = kernel.at<float>(0, taps - 1) = std::clamp(edge, 0.0f, 1.0f);
    // Normalised to sum 1 so the filter smears without changing brightness.
    kernel /= cv::sum(kernel)[0];
    cv::Mat out;
    cv::filter2D(m, out, -1, kernel);
    return out;
}

// Exposure in linear light (sRGB ≈ gamma 2.2), clipped at white as the camera clips.
cv::Mat exposure(const cv::Mat& m, double factor) {
    // Each value is taken to linear light, scaled and taken back. For v 128 and factor 1.8: 0.22 ×
    // 1.8 = 0.40 linear, which gives 167. saturate_cast clips anything above 255.
    cv::Mat lut(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v)
        lut.at<uchar>(v) =
            cv::saturate_cast<uchar>(255.0 * std::pow(std::pow(v / 255.0, 2.2) * factor, 1 / 2.2));
    cv::Mat out;
    cv::LUT(m, lut, out);
    return out;
}

// The frame moved by share of its width (and half that of its height), by whole pixels as a camera
// moves it; the edge repeats.
cv::Mat shifted(const cv::Mat& m, double share) {
    // Padding the top and left, then cutting the original size from the top-left corner, moves the
    // content right and down. For 1920×1080 and share 0.02, dx = 38 and dy = lround(10.8) = 11.
    const int dx = int(std::lround(share * m.cols)), dy = int(std::lround(share * m.rows / 2));
    cv::Mat out;
    cv::copyMakeBorder(m, out, dy, 0, dx, 0, cv::BORDER_REPLICATE);
    return out(cv::Rect(0, 0, m.cols, m.rows)).clone();
}

// share cut off the frame (two thirds of it on the left and top): a slightly tighter framing of the
// same shot, kept at its pixels' size.
cv::Mat cropped(const cv::Mat& m, double share) {
    // For 1920×1080 and share 0.05: dx 96 and dy 54, a window starting at (64, 36), and a result
    // of 1824×1026.
    const int dx = int(m.cols * share), dy = int(m.rows * share);
    return m(cv::Rect(dx * 2 / 3, dy * 2 / 3, m.cols - dx, m.rows - dy)).clone();
}

cv::Mat recompressed(const cv::Mat& m, int quality) {
    tjhandle c = tjInitCompress(), d = tjInitDecompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Pitch 0 tells turbojpeg the rows are packed, so a matrix with gaps between rows is cloned
    // first; out is freshly created and so packed too.
    const cv::Mat src = m.isContinuous() ? m : m.clone();
    cv::Mat out(m.size(), CV_8UC3);
    if (tjCompress2(c, src.data, src.cols, 0, src.rows, TJPF_BGR, &buf, &size, TJSAMP_420, quality, 0) != 0 ||
        tjDecompress2(d, buf, size, out.data, out.cols, 0, out.rows, TJPF_BGR, 0) != 0) {
        std::fprintf(stderr, "JPEG round trip failed\n");
        std::exit(1);
    }
    tjFree(buf);
    tjDestroy(c);
    tjDestroy(d);
    return out;
}

// Takes the vector by value so the caller's order is untouched. Empty gives 0, and an even count
// gives the mean of the two middle values: {1, 3, 5, 7} gives 4.
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Median of 5 timed calls, in ms.
double msOf(const std::function<void()>& work) {
    std::vector<double> runs;
    // The median of five runs is not moved by a single slow run.
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return medianOf(runs);
}

// As the program writes a display copy: JPEG quality 95, 4:2:0.
QByteArray displayCopyJpeg(const cv::Mat& bgr) {
    tjhandle c = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Pitch 0 needs packed rows, hence the clone. On failure out stays empty, which main reports
    // as a write failure.
    const cv::Mat src = bgr.isContinuous() ? bgr : bgr.clone();
    QByteArray out;
    if (tjCompress2(c, src.data, src.cols, 0, src.rows, TJPF_BGR, &buf, &size, TJSAMP_420, 95, 0) == 0)
        out = QByteArray(reinterpret_cast<const char*>(buf), qsizetype(size));
    tjFree(buf);
    tjDestroy(c);
    return out;
}

double msOfMeasure(const cv::Mat& m) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // Storing the hash in a volatile keeps the compiler from dropping the call as unused.
        volatile quint64 h = measure(m).hash;
        (void)h;
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return medianOf(runs);
}

// A portrait at a wide aperture: the middle third of the frame (an upright ellipse) sharp, the rest
// far out of focus (σ 20 px at 24 MP), blended over a soft edge.
cv::Mat portrait(const cv::Mat& m) {
    // The mask is 1 inside an ellipse whose half-axes are a quarter of the width and two fifths of
    // the height. It is then blurred with σ = width / 60 (32 px at 1920) so the sharp area fades
    // out gradually.
    cv::Mat mask(m.size(), CV_32F, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(m.cols / 2, m.rows / 2), cv::Size(m.cols / 4, m.rows * 2 / 5), 0, 0, 360,
                cv::Scalar(1), cv::FILLED);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), m.cols / 60.0);
    cv::Mat soft, a, b, mask3;
    // 20 px at 24 MP is 6.4 px on the display copy.
    cv::GaussianBlur(m, soft, cv::Size(0, 0), 20 * kDisplayScale);
    cv::merge(std::vector<cv::Mat>{mask, mask, mask}, mask3);
    m.convertTo(a, CV_32FC3);
    soft.convertTo(b, CV_32FC3);
    // Per pixel, a·mask + b·(1 − mask): the original where the mask is 1, the blurred picture
    // where it is 0, and a mix in between.
    cv::Mat out = a.mul(mask3) + b.mul(cv::Scalar(1, 1, 1) - mask3);
    out.convertTo(out, CV_8UC3);
    return out;
}

// The defaults, or others to try: XP_CULL_RULES="blurFactor=0.5 blurFloor=800 ...".
MarkRules rulesFromEnvironment() {
    MarkRules r;
    // Items are split on spaces, with empty items skipped; each must be name=value.
    const QStringList items =
        qEnvironmentVariable("XP_CULL_RULES").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::map<QString, float*> fields = {
        {QStringLiteral("blurFactor"), &r.blurFactor},
        {QStringLiteral("blurFloor"), &r.blurFloor},
        {QStringLiteral("highlightFloor"), &r.highlightFloor},
        {QStringLiteral("highlightMargin"), &r.highlightMargin},
        {QStringLiteral("brightFactor"), &r.brightFactor},
        {QStringLiteral("darkFactor"), &r.darkFactor},
        {QStringLiteral("topFactor"), &r.topFactor},
        {QStringLiteral("shadowFloor"), &r.shadowFloor},
        {QStringLiteral("shadowMargin"), &r.shadowMargin},
    };
    for (const QString& item : items) {
        const QStringList kv = item.split(QLatin1Char('='));
        // An item without exactly one '=', or with a name not in the table, stops the run instead
        // of being ignored; a value that is not a number reads as 0 through toFloat.
        const auto f = kv.size() == 2 ? fields.find(kv[0]) : fields.end();
        if (f == fields.end()) {
            std::fprintf(stderr, "XP_CULL_RULES: cannot use %s\n", qPrintable(item));
            std::exit(1);
        }
        *f->second = kv[1].toFloat();
    }
    return r;
}

// kind is the printed label and, for defects, also decides which mark counts as the wanted one.
struct Variant {
    std::string kind;
    std::function<cv::Mat(const cv::Mat&)> make;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // One OpenCV thread, so every time printed below is per photo on a single thread, as the
    // messages say.
    cv::setNumThreads(1);
    // --details adds per-photo lines: measures, false marks, misses and close hashes.
    const bool details = argc > 1 && std::string(argv[1]) == "--details";

    std::vector<Photo> photos;
    for (const char* f : kOpencvPhotos)
        photos.push_back({f, false, load(std::string(kOpencvDir) + f)});
    for (const char* f : kWallpapers)
        photos.push_back({f, true, load(std::string(kWallpaperDir) + f)});
    // Every listed file must load; a single missing one ends the run before anything is measured.
    for (const Photo& p : photos)
        if (p.bgr.empty()) {
            std::fprintf(stderr,
                         "cannot read %s (scripts/bootstrap.sh installs opencv-doc and ukui-wallpapers)\n",
                         p.name.c_str());
            return 1;
        }
    const size_t n = photos.size();
    std::printf("%zu photos (%zu opencv-doc, %zu ukui-wallpapers)\n", n, std::size(kOpencvPhotos),
                std::size(kWallpapers));

    // Speed: at each photo's own size and fitted into a 1920×1080 screen as a display copy is.
    // What the program pays per photo after its display copy: PhotoMeasures::take reads the copy's
    // file, decodes its luma and measures it, and reads the capture time from the photo's head;
    // against decoding the copy in colour first.
    std::vector<double> own, display, taken, colour;
    // Display copies are written here; the folder and its files are removed when it is destroyed
    // at the end of main.
    QTemporaryDir folder;
    for (const Photo& p : photos) {
        own.push_back(msOfMeasure(p.bgr));
        // Unlike load, this may also enlarge, because f makes one side fit the screen exactly.
        // 512×512 gives f = min(3.75, 2.11) and 1080×1080 with cubic interpolation, while larger
        // images shrink with area averaging.
        const double f = std::min(1920.0 / p.bgr.cols, 1080.0 / p.bgr.rows);
        cv::Mat big;
        cv::resize(p.bgr, big, cv::Size(), f, f, f < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
        display.push_back(msOfMeasure(big));
        const QByteArray jpeg = displayCopyJpeg(big);
        const QString copy = folder.filePath(QString::fromStdString(p.name) + QStringLiteral(".jpg"));
        QFile out(copy);
        if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(copy));
            return 1;
        }
        out.close();
        const QString original = QString::fromStdString(
            std::string(p.wallpaper ? kWallpaperDir : kOpencvDir) + p.name);
        // Timed from the written file, so reading the file is part of the cost, as in the program.
        taken.push_back(msOf([&] {
            volatile bool ok = PhotoMeasures::take(copy, original).has_value();
            (void)ok;
        }));
        colour.push_back(msOf([&] {
            volatile quint64 h = measure(decodeUprightForScreen(jpeg, 1)).hash;
            (void)h;
        }));
    }
    std::printf(
        "measure, median ms per photo, one thread: own size %.2f, fitted to 1920x1080 %.2f (max %.2f)\n",
        medianOf(own), medianOf(display), *std::max_element(display.begin(), display.end()));
    std::printf("after the display copy (file read, luma decode, measure, capture time), median ms per photo, "
                "one thread: %.2f (max %.2f); decoding the copy in colour instead: %.2f (max %.2f)\n",
                medianOf(taken), *std::max_element(taken.begin(), taken.end()), medianOf(colour),
                *std::max_element(colour.begin(), colour.end()));

    // The same photo handed over at half and a quarter of the display size (smaller DCT scales).
    {
        std::vector<double> half, quarter;
        for (const Photo& p : photos) {
            // Only photos of 1200 px or more on the long side, so the quarter-size copy still has
            // at least 300 px.
            if (std::max(p.bgr.cols, p.bgr.rows) < 1200)
                continue;
            const double s = measure(p.bgr).sharpness;
            cv::Mat h, q;
            cv::resize(p.bgr, h, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
            cv::resize(p.bgr, q, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
            // Ratios to the display copy's own sharpness, so a ratio of 1 means the input size
            // does not change the figure.
            half.push_back(measure(h).sharpness / s);
            quarter.push_back(measure(q).sharpness / s);
        }
        std::printf("sharpness of a smaller input against the display copy's (%zu photos of 1200 px or more): "
                    "1/2 size x%.2f, 1/4 size x%.2f (medians)\n",
                    half.size(), medianOf(half), medianOf(quarter));
    }

    // Rules are read once and shared by every mark test below, so XP_CULL_RULES changes all of
    // them together.
    const MarkRules markRules = rulesFromEnvironment();
    std::printf(
        "rules: blur < %.2f x median and < %.0f; highlights > max(%.3f, median + %.3f) or brightness > "
        "%.2f x median; brightness < %.2f x median or shadows > max(%.3f, median + %.3f)\n",
        markRules.blurFactor, markRules.blurFloor, markRules.highlightFloor, markRules.highlightMargin,
        markRules.brightFactor, markRules.darkFactor, markRules.shadowFloor, markRules.shadowMargin);
    std::printf("       under-exposed also needs the 99th percentile of luma < %.2f x median\n",
                markRules.topFactor);
    // base[i] is photo i untouched; the scene, mixed and defect tests below all copy from it.
    std::vector<Measures> base(n);
    for (size_t i = 0; i < n; ++i)
        base[i] = measure(photos[i].bgr);
    if (details)
        for (size_t i = 0; i < n; ++i)
            std::printf("  %-22s %4dx%-4d sharp %8.1f high %.3f low %.3f bright %5.1f\n",
                        photos[i].name.c_str(), photos[i].bgr.cols, photos[i].bgr.rows, base[i].sharpness,
                        base[i].highlights, base[i].shadows, base[i].brightness);

    // Bursts: each photo and seven framings of it, as a camera gives them a second apart.
    const std::vector<Variant> burst = {
        {"shift 1%", [](const cv::Mat& m) { return shifted(m, 0.01); }},
        {"shift 2%", [](const cv::Mat& m) { return shifted(m, 0.02); }},
        {"shift 3%", [](const cv::Mat& m) { return shifted(m, 0.03); }},
        {"crop 3%", [](const cv::Mat& m) { return cropped(m, 0.03); }},
        {"crop 5%", [](const cv::Mat& m) { return cropped(m, 0.05); }},
        {"crop 8%", [](const cv::Mat& m) { return cropped(m, 0.08); }},
        {"JPEG q60", [](const cv::Mat& m) { return recompressed(m, 60); }},
    };
    // A scene's order: the photo and its framings, all untouched.
    std::vector<std::vector<Measures>> scenes(n);
    // scenes[i][0] is the photo and scenes[i][k + 1] the result of burst[k]; the grouping test
    // depends on this order.
    for (size_t i = 0; i < n; ++i) {
        scenes[i].push_back(base[i]);
        for (const Variant& v : burst)
            scenes[i].push_back(measure(v.make(photos[i].bgr)));
    }

    // The window's share: marks and groups of a 272-photo order from its stored figures (every scene's
    // shots, a second apart, the scenes a minute apart).
    {
        // Ids count up from 1, and times are i·60000 + k·1000 ms. 34 scenes of 8 shots give the
        // 272 entries.
        std::vector<PhotoMeasure> order;
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < scenes[i].size(); ++k)
                order.push_back({qlonglong(order.size() + 1), scenes[i][k], qint64(i * 60000 + k * 1000), -1});
        const double ms = msOf([&] {
            volatile int groups = OrderCulling(order).of(1).groupSize;
            (void)groups;
        });
        std::printf("marks and groups of a %zu-photo order from its stored figures: %.2f ms (median of 5)\n",
                    order.size(), ms);
    }

    // Untouched: every mark is a false one; in each scene's order and with all photos in one order.
    int falseBlur = 0, falseOver = 0, falseUnder = 0, shotsMarked = 0;
    // No shot here was altered, so every mark counts as a false one.
    for (size_t i = 0; i < n; ++i) {
        const std::vector<Marks> got = marks(scenes[i], markRules);
        for (size_t k = 0; k < got.size(); ++k) {
            falseBlur += got[k].blurred;
            falseOver += got[k].overExposed;
            falseUnder += got[k].underExposed;
            // A shot with two marks counts once here but in both of its mark counters.
            shotsMarked += got[k].blurred || got[k].overExposed || got[k].underExposed;
            if (details && (got[k].blurred || got[k].overExposed || got[k].underExposed))
                std::printf("  false mark in its scene: %s #%zu%s%s%s\n", photos[i].name.c_str(), k,
                            got[k].blurred ? " blurred" : "", got[k].overExposed ? " over" : "",
                            got[k].underExposed ? " under" : "");
        }
    }
    {
        // How far untouched framings fall below their scene's median: the room the blur factor has.
        std::vector<double> low;
        // Each scene's sharpness values are divided by their median; the lowest ratio shows how
        // low the blur factor may go before untouched shots get marked.
        for (size_t i = 0; i < n; ++i) {
            std::vector<double> s;
            for (const Measures& m : scenes[i])
                s.push_back(m.sharpness);
            const double med = medianOf(s);
            for (double v : s)
                low.push_back(v / med);
        }
        // low[low.size() / 50] is the 2nd percentile: index 5 of 272 values.
        std::sort(low.begin(), low.end());
        std::printf("untouched shots' sharpness / their scene's median: lowest %.2f, 2nd percentile %.2f\n",
                    low[0], low[low.size() / 50]);
    }
    // n photos, each with 7 framings: 34 × 8 = 272.
    const size_t sceneShots = n * (burst.size() + 1);
    std::printf(
        "\nuntouched shots marked in their scene's order (goal <= 2 %%): %d/%zu (%.1f %%): blurred %d, "
        "over-exposed %d, under-exposed %d\n",
        shotsMarked, sceneShots, 100.0 * shotsMarked / sceneShots, falseBlur, falseOver, falseUnder);
    {
        // All untouched photos judged against each other with no framings, so very different
        // scenes share one median.
        const std::vector<Marks> mixed = marks(base, markRules);
        int b = 0, o = 0, u = 0;
        for (size_t i = 0; i < n; ++i) {
            b += mixed[i].blurred;
            o += mixed[i].overExposed;
            u += mixed[i].underExposed;
            if (details && (mixed[i].blurred || mixed[i].overExposed || mixed[i].underExposed))
                std::printf("  false mark among all: %s%s%s%s\n", photos[i].name.c_str(),
                            mixed[i].blurred ? " blurred" : "", mixed[i].overExposed ? " over" : "",
                            mixed[i].underExposed ? " under" : "");
        }
        std::printf("all %zu photos as one order (worst case, unlike scenes): blurred %d, over-exposed %d, "
                    "under-exposed %d\n",
                    n, b, o, u);
    }

    // Each changed version in place of its photo: in the scene's order, and among all photos.
    const std::vector<Variant> defects = {
        {"gaussian 1", [](const cv::Mat& m) { return gaussian(m, 1); }},
        {"gaussian 2", [](const cv::Mat& m) { return gaussian(m, 2); }},
        {"gaussian 3", [](const cv::Mat& m) { return gaussian(m, 3); }},
        {"gaussian 4", [](const cv::Mat& m) { return gaussian(m, 4); }},
        {"gaussian 6", [](const cv::Mat& m) { return gaussian(m, 6); }},
        {"motion 9", [](const cv::Mat& m) { return motion(m, 9); }},
        {"motion 15", [](const cv::Mat& m) { return motion(m, 15); }},
        {"motion 25", [](const cv::Mat& m) { return motion(m, 25); }},
        {"portrait", [](const cv::Mat& m) { return portrait(m); }},
        {"exposure x0.35", [](const cv::Mat& m) { return exposure(m, 0.35); }},
        {"exposure x0.5", [](const cv::Mat& m) { return exposure(m, 0.5); }},
        {"exposure x1.8", [](const cv::Mat& m) { return exposure(m, 1.8); }},
        {"exposure x2.5", [](const cv::Mat& m) { return exposure(m, 2.5); }},
    };
    std::printf("\nversion marked:  in its scene's order: blurred / over / under      among all photos: "
                "blurred / over / under   sharpness/own brightness/own\n");
    // Each defect is applied to every photo in turn and judged twice, so each row's percentages
    // are out of n.
    for (const Variant& v : defects) {
        int blurred = 0, over = 0, under = 0, mb = 0, mo = 0, mu = 0;
        std::vector<double> ratio, light;
        std::string missed;
        for (size_t i = 0; i < n; ++i) {
            const Measures changed = measure(v.make(photos[i].bgr));
            ratio.push_back(changed.sharpness / base[i].sharpness);
            light.push_back(changed.brightness / base[i].brightness);
            // The scene with its photo replaced by the changed version; the seven framings stay
            // untouched, so the scene's median barely moves.
            std::vector<Measures> order = scenes[i];
            order[0] = changed;
            const Marks m = marks(order, markRules)[0];
            blurred += m.blurred;
            over += m.overExposed;
            under += m.underExposed;
            // The same replacement in the order of all untouched photos.
            std::vector<Measures> all = base;
            all[i] = changed;
            const Marks a = marks(all, markRules)[i];
            mb += a.blurred;
            mo += a.overExposed;
            mu += a.underExposed;
            // What the defect should produce. Darkening versions ('exposure x0.35', 'x0.5') should
            // be marked under-exposed, brightening ones over-exposed. The portrait should get no
            // blur mark, since its subject is sharp, and every blur version should get one.
            // 'exposure x0' must be tested before 'exposure', which matches both.
            const bool wanted = v.kind.starts_with("exposure x0") ? m.underExposed
                                : v.kind.starts_with("exposure")  ? m.overExposed
                                : v.kind == "portrait"            ? !m.blurred
                                                                  : m.blurred;
            if (!wanted)
                missed += " " + photos[i].name;
        }
        // Percentages of the n photos; the last two columns are medians of changed-to-original
        // ratios.
        std::printf("%-16s %20.0f%% %5.0f%% %5.0f%% %26.0f%% %5.0f%% %5.0f%% %16.2f %13.2f\n", v.kind.c_str(),
                    100.0 * blurred / n, 100.0 * over / n, 100.0 * under / n, 100.0 * mb / n, 100.0 * mo / n,
                    100.0 * mu / n, medianOf(ratio), medianOf(light));
        if (details)
            std::printf("    not as wanted in its scene:%s\n", missed.c_str());
    }

    // Grouping: the bursts one after another, the next photo two seconds after the last framing of the
    // one before, so unrelated photos also fall inside the time window.
    std::vector<Shot> shots;
    std::vector<int> source;
    std::vector<int> variantDistance;
    std::map<std::string, int> worstByKind;
    // Times are in ms from a fixed start. Within a burst, shots are 1000 ms apart, and the next
    // photo comes 2000 ms after the last framing, so photo i's own shot is at start + 9000·i.
    qint64 t = 1'700'000'000'000;
    for (size_t i = 0; i < n; ++i) {
        shots.push_back({t, base[i].hash});
        source.push_back(int(i));
        for (size_t k = 0; k < burst.size(); ++k) {
            const Variant& v = burst[k];
            t += 1000;
            const quint64 h = scenes[i][k + 1].hash;
            shots.push_back({t, h});
            source.push_back(int(i));
            // Distance of each framing to its untouched photo; worstByKind keeps the largest per
            // framing kind.
            const int d = hammingDistance(h, base[i].hash);
            variantDistance.push_back(d);
            worstByKind[v.kind] = std::max(worstByKind[v.kind], d);
        }
        t += 2000;
    }
    // 64 is the largest distance two 64-bit hashes can have, so any pair can lower it.
    int minUnrelated = 64, unrelatedWithin = 0;
    const GroupRules rules;
    // Every pair of shots from different photos, whatever their time apart: counts how many would
    // pass the distance rule on its own.
    for (size_t a = 0; a < shots.size(); ++a)
        for (size_t b = a + 1; b < shots.size(); ++b)
            if (source[a] != source[b]) {
                const int d = hammingDistance(shots[a].hash, shots[b].hash);
                minUnrelated = std::min(minUnrelated, d);
                unrelatedWithin += d <= rules.maxDistance;
                if (details && d <= rules.maxDistance + 4)
                    std::printf("  close unrelated: %s ~ %s: %d\n", photos[size_t(source[a])].name.c_str(),
                                photos[size_t(source[b])].name.c_str(), d);
            }
    std::printf("\nhash distance to the photo: worst");
    for (const Variant& v : burst)
        std::printf(" %s %d,", v.kind.c_str(), worstByKind[v.kind]);
    std::printf(
        " median %.0f; unrelated shots (any two of different photos): nearest %d, %d pairs within %d\n",
        medianOf(std::vector<double>(variantDistance.begin(), variantDistance.end())), minUnrelated,
        unrelatedWithin, rules.maxDistance);

    // found lists shot indices per group; groupOf stays -1 for shots in no group.
    const std::vector<std::vector<int>> found = groups(shots, rules);
    std::vector<int> groupOf(shots.size(), -1);
    for (size_t g = 0; g < found.size(); ++g)
        for (int s : found[g])
            groupOf[size_t(s)] = int(g);
    int variantsIn = 0, variantsAll = 0, strangers = 0;
    for (size_t s = 0; s < shots.size(); ++s) {
        // Shots were pushed in blocks of burst.size() + 1 per photo. Photo 2's own shot is index
        // 16, so shot 19 is burst[19 − 16 − 1], 'shift 3%'.
        const size_t first = size_t(source[s]) * (burst.size() + 1); // the photo itself
        if (s != first) {
            ++variantsAll;
            // A framing counts only when both it and its photo are grouped, and in the same group.
            const bool in = groupOf[s] >= 0 && groupOf[s] == groupOf[first];
            variantsIn += in;
            if (details && !in)
                std::printf("  out of its group: %s %s (distance %d)\n",
                            photos[size_t(source[s])].name.c_str(), burst[s - first - 1].kind.c_str(),
                            hammingDistance(shots[s].hash, shots[first].hash));
        }
    }
    // In each group, the photo with the most shots is taken as its owner and every other shot is a
    // stranger; a group of 8 shots from one photo and 2 from another adds 2.
    for (const std::vector<int>& g : found) {
        std::map<int, int> count;
        for (int s : g)
            ++count[source[size_t(s)]];
        int most = 0;
        for (const auto& [src, c] : count)
            most = std::max(most, c);
        strangers += int(g.size()) - most;
    }
    std::printf(
        "groups (gap <= %lld ms, distance <= %d): %zu groups for %zu photos; variants in their photo's group "
        "%d/%d (goal all); shots of other photos in a group %d (goal 0)\n",
        static_cast<long long>(rules.maxGapMs), rules.maxDistance, found.size(), n, variantsIn, variantsAll,
        strangers);
    return 0;
}
