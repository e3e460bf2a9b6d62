// Small and display copies on 24-megapixel photos, against what they replace:
//  - small copies against `djpeg -scale 1/8 | cjpeg -quality 90` (process start taken off);
//  - display copies against a full-size decode + INTER_AREA resize + encode.
// The photos are generated once and kept in $XP_BENCH_PHOTOS (default /tmp/xp-bench-photos).

#include "BenchPhotos.h"
#include "imaging/PhotoImage.h"

#include <QByteArray>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

// The current environment, handed to posix_spawn so the shell sees the same PATH and variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoWidth = BenchPhotos::Width, kPhotoHeight = BenchPhotos::Height;
const QSize kScreen(1920, 1080);

// Filled once by preparePhotos before any benchmark runs; g_photos[i] and g_portraits[i] both come
// from g_paths[i].
fs::path g_dir;
std::vector<std::string> g_paths;
std::vector<QByteArray> g_photos;    // orientation 1, landscape
std::vector<QByteArray> g_portraits; // the same stored with orientation 6
std::string g_tiny;

// A file that cannot be opened gives an empty array, not an error.
QByteArray readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The photo as a camera held upright stores it: EXIF orientation 6 in an APP1 block after SOI.
QByteArray asPortrait(const QByteArray& jpeg) {
    static const char tiff[] = "II\x2A\0\x08\0\0\0"                 // little-endian header, IFD0 at 8
                               "\x01\0"                             // one entry
                               "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" // orientation, SHORT, 1, value 6
                               "\0\0\0\0";                          // no next IFD
    // sizeof − 1 drops the literal's closing NUL. The segment length is big-endian and counts its
    // own two bytes plus the body, as JPEG segment lengths do.
    const QByteArray body = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff - 1);
    const int length = int(body.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(body);
    // Inserted right after the first two bytes, the SOI marker; the rest of the file is unchanged,
    // so the pixel data is the landscape photo's.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

void preparePhotos() {
    const BenchPhotos::Set set = BenchPhotos::prepare();
    g_dir = set.dir;
    g_paths = set.paths;
    g_tiny = set.tiny;
    for (const std::string& path : g_paths)
        g_photos.push_back(readFile(path));
    for (const QByteArray& photo : g_photos)
        g_portraits.push_back(asPortrait(photo));
}

// Runs a shell line as its own processes and waits; seconds of wall time.
double runShell(const std::string& line) {
    // -c hands the whole line to the shell so the pipe and redirection work; the timing covers
    // spawning, both programs and the wait.
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn, not system(): no copy of this process's page tables in the timing.
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A signal or a non-zero pipeline status (the last command's) ends the run, so a failed run is
    // never recorded as a time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", line.c_str());
        std::exit(1);
    }
    return seconds;
}

// Paths are single-quoted for the shell; every run overwrites the same output file in the photo
// folder.
std::string pipelineLine(const std::string& input) {
    return "djpeg -scale 1/8 '" + input + "' | cjpeg -quality 90 > '" +
           (g_dir / "pipeline-out.jpg").string() + "'";
}

// What a display copy costs without scaled decoding: every pixel decoded, averaged down, then
// turned upright (after shrinking, the cheap order). With kept buffers only the method differs from
// the maker; with fresh ones it is what straightforward code does.
class FullSizeDisplay {
  public:
    explicit FullSizeDisplay(bool freshBuffers = false)
        : fresh_(freshBuffers), decoder_(tjInitDecompress()), encoder_(tjInitCompress()) {}
    ~FullSizeDisplay() {
        tjDestroy(decoder_);
        tjDestroy(encoder_);
        tjFree(jpeg_);
    }
    FullSizeDisplay(const FullSizeDisplay&) = delete;
    FullSizeDisplay& operator=(const FullSizeDisplay&) = delete;

    // With fresh buffers, every matrix and the JPEG buffer are dropped first, so each call
    // allocates anew. Otherwise create and tjCompress2 reuse what the previous call left when it
    // is big enough.
    QByteArray make(const QByteArray& photo, QSize screen) {
        if (fresh_) {
            pixels_.release();
            resized_.release();
            upright_.release();
            tjFree(jpeg_);
            jpeg_ = nullptr;
            size_ = 0;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(photo.constData());
        int w = 0, h = 0, subsamp = 0, colorspace = 0;
        tjDecompressHeader3(decoder_, data, photo.size(), &w, &h, &subsamp, &colorspace);
        pixels_.create(h, w, CV_8UC3);
        if (tjDecompress2(decoder_, data, photo.size(), pixels_.data, w, int(pixels_.step), h, TJPF_BGR, 0) !=
            0)
            std::fprintf(stderr, "decode: %s\n", tjGetErrorStr2(decoder_));
        const int orientation = readExifOrientation(photo);
        // Orientations 5 to 8 turn the picture a quarter turn. The fit is worked out on the
        // upright size and swapped back to the stored layout, so the resize runs before the turn,
        // on fewer pixels.
        const bool swap = orientation >= 5;
        const DisplayFit fit = fitToScreen(swap ? QSize(h, w) : QSize(w, h), screen);
        const cv::Size target = swap ? cv::Size(fit.size.height(), fit.size.width())
                                     : cv::Size(fit.size.width(), fit.size.height());
        cv::resize(pixels_, resized_, target, 0, 0, cv::INTER_AREA);
        const cv::Mat* out = &resized_;
        if (orientation != 1) {
            applyOrientation(resized_, upright_, orientation);
            out = &upright_;
        }
        if (tjCompress2(encoder_, out->data, out->cols, int(out->step), out->rows, TJPF_BGR, &jpeg_, &size_,
                        TJSAMP_420, 95, 0) != 0)
            std::fprintf(stderr, "encode: %s\n", tjGetErrorStr2(encoder_));
        // The returned array only wraps jpeg_, so it stays valid until the next make or the
        // object's destruction.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg_), qsizetype(size_));
    }

  private:
    bool fresh_;
    tjhandle decoder_;
    tjhandle encoder_;
    cv::Mat pixels_, resized_, upright_;
    unsigned char* jpeg_ = nullptr;
    unsigned long size_ = 0;
};

cv::Mat decodeBgr(const QByteArray& jpeg) {
    return BenchPhotos::decode(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()));
}

// The photos are used in turn; maker and out live across iterations, so their buffers carry over.
void BM_SmallOurs(benchmark::State& state) {
    SmallCopyMaker maker;
    QByteArray out;
    size_t i = 0;
    for (auto _ : state) {
        const SmallCopyResult r = maker.make(g_photos[i++ % g_photos.size()], out);
        if (!r.ok)
            state.SkipWithError("small copy failed");
    }
}

// The same with the file read, as djpeg reads it.
void BM_SmallOursWithRead(benchmark::State& state) {
    SmallCopyMaker maker;
    QByteArray out;
    size_t i = 0;
    for (auto _ : state) {
        const QByteArray photo = readFile(g_paths[i++ % g_paths.size()]);
        if (!maker.make(photo, out).ok)
            state.SkipWithError("small copy failed");
    }
}

// Manual time: the wall time runShell measures, since the work happens in other processes, not in
// this thread.
void BM_SmallPipeline(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(runShell(pipelineLine(g_paths[i++ % g_paths.size()])));
}

// With an 8×8 file the pipeline is almost pure process start; the summary subtracts this from the
// full-size figure.
void BM_SmallPipelineTiny(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(runShell(pipelineLine(g_tiny)));
}

void BM_DisplayOurs(benchmark::State& state, const std::vector<QByteArray>* photos) {
    DisplayCopyMaker maker;
    QByteArray out;
    size_t i = 0;
    for (auto _ : state)
        if (!maker.make((*photos)[i++ % photos->size()], out, kScreen).ok)
            state.SkipWithError("display copy failed");
}

// DoNotOptimize on the size keeps the call from being dropped as unused.
void BM_DisplayFullSize(benchmark::State& state, const std::vector<QByteArray>* photos, bool fresh) {
    FullSizeDisplay full(fresh);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(full.make((*photos)[i++ % photos->size()], kScreen).size());
}

// The decoder alone at a scale: the part no method of making the copy can avoid.
void BM_DecodeOnly(benchmark::State& state, int denom) {
    tjhandle h = tjInitDecompress();
    const tjscalingfactor f{1, denom};
    // The buffer holds the scaled size. 1/8 gives 750×500×3 = 1,125,000 bytes and 1/2 gives
    // 3000×2000×3; pitch 0 writes packed rows into it.
    std::vector<unsigned char> pixels(size_t(TJSCALED(kPhotoWidth, f)) * TJSCALED(kPhotoHeight, f) * 3);
    size_t i = 0;
    for (auto _ : state) {
        const QByteArray& photo = g_photos[i++ % g_photos.size()];
        tjDecompress2(h, reinterpret_cast<const unsigned char*>(photo.constData()), photo.size(),
                      pixels.data(), TJSCALED(kPhotoWidth, f), 0, TJSCALED(kPhotoHeight, f), TJPF_BGR, 0);
    }
    tjDestroy(h);
}

// Keeps the median of every benchmark for the summary.
class Collector : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> medianMs;
    // Keys are the function name plus '/args' when there are arguments, matching the names main
    // looks up.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            // The median of repetitions, or the single run when there are none.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : runs.size() == 1)
                medianMs[run.run_name.function_name +
                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// Each repetition runs for at least 1.5 s, and only aggregates are reported, so the median row is
// the one Collector keeps.
void registerAll(int repetitions) {
    auto common = [&](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ReportAggregatesOnly(true)->MinTime(1.5);
    };
    common(benchmark::RegisterBenchmark("small/ours", BM_SmallOurs));
    common(benchmark::RegisterBenchmark("small/ours+read", BM_SmallOursWithRead));
    common(benchmark::RegisterBenchmark("small/djpeg|cjpeg", BM_SmallPipeline)->UseManualTime());
    common(benchmark::RegisterBenchmark("small/djpeg|cjpeg-8x8", BM_SmallPipelineTiny)->UseManualTime());
    common(benchmark::RegisterBenchmark("display/landscape/ours", BM_DisplayOurs, &g_photos));
    common(benchmark::RegisterBenchmark("display/landscape/full-size", BM_DisplayFullSize, &g_photos, false));
    common(benchmark::RegisterBenchmark("display/landscape/full-size-fresh", BM_DisplayFullSize, &g_photos,
                                        true));
    common(benchmark::RegisterBenchmark("display/portrait/ours", BM_DisplayOurs, &g_portraits));
    common(
        benchmark::RegisterBenchmark("display/portrait/full-size", BM_DisplayFullSize, &g_portraits, false));
    common(benchmark::RegisterBenchmark("decode-only/1:2", BM_DecodeOnly, 2));
    common(benchmark::RegisterBenchmark("decode-only/1:8", BM_DecodeOnly, 8));
}

// Stops the run when the two copies differ in size, since PSNR needs equal sizes; worst starts
// high so the first photo sets it.
void printQuality(const char* what, const std::vector<QByteArray>& photos) {
    DisplayCopyMaker maker;
    FullSizeDisplay full;
    double worst = 1e9;
    for (size_t i = 0; i < photos.size(); ++i) {
        QByteArray ours;
        const DisplayCopyResult r = maker.make(photos[i], ours, kScreen);
        // The full-size result is decoded before the next make, which would overwrite the buffer
        // it points into.
        const cv::Mat a = decodeBgr(ours), b = decodeBgr(full.make(photos[i], kScreen));
        if (!r.ok || a.size() != b.size()) {
            std::printf("display copies differ in size for %s photo %zu\n", what, i + 1);
            std::exit(1);
        }
        const double psnr = cv::PSNR(a, b);
        worst = std::min(worst, psnr);
        std::printf("  %s photo %zu: display copy %dx%d, factor %s, PSNR ours vs full-size %.2f dB\n", what,
                    i + 1, a.cols, a.rows, qPrintable(factorText(r.factor)), psnr);
    }
    std::printf("  %s: lowest PSNR %.2f dB (goal >= 38)\n", what, worst);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    preparePhotos();
    int repetitions = 3;
    // atoi gives 0 for text, so a bad value becomes a single repetition.
    if (const char* env = std::getenv("XP_BENCH_REPETITIONS"))
        repetitions = std::max(1, std::atoi(env));
    // Per-photo cost: in the program every worker thread runs its own maker, so OpenCV's own threads
    // would only compete with them.
    int cvThreads = 1;
    if (const char* env = std::getenv("XP_BENCH_CV_THREADS"))
        cvThreads = std::max(1, std::atoi(env));
    // The same thread count applies to the quality check and to every benchmark.
    cv::setNumThreads(cvThreads);
    registerAll(repetitions);

    std::printf("\nOpenCV threads: %d\nquality of display copies (%dx%d screen):\n", cvThreads,
                kScreen.width(), kScreen.height());
    // Quality is checked once, before any timing; a size mismatch ends the run here.
    printQuality("landscape", g_photos);
    printQuality("portrait", g_portraits);
    std::printf("\n");

    // Tabular output when stdout is not a terminal, e.g. when it is piped to a file.
    Collector collector(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                               : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto& m = collector.medianMs;
    auto has = [&](const char* name) { return m.count(name) != 0; };
    std::printf("\nsummary (medians, ms per 24-megapixel photo):\n");
    if (has("small/ours") && has("small/djpeg|cjpeg") && has("small/djpeg|cjpeg-8x8")) {
        // Process start taken off: 120 ms for the pipeline and 8 ms for the 8×8 run would leave
        // 112 ms.
        const double net = m["small/djpeg|cjpeg"] - m["small/djpeg|cjpeg-8x8"];
        std::printf("  small copy: ours %.1f, ours with file read %.1f; djpeg|cjpeg %.1f - process start "
                    "%.1f = %.1f\n",
                    m["small/ours"], has("small/ours+read") ? m["small/ours+read"] : 0.0,
                    m["small/djpeg|cjpeg"], m["small/djpeg|cjpeg-8x8"], net);
        std::printf("  small copy ratio ours / pipeline = %.2f (with file read %.2f; goal <= 1.2)\n",
                    m["small/ours"] / net, has("small/ours+read") ? m["small/ours+read"] / net : 0.0);
    }
    for (const char* kind : {"landscape", "portrait"}) {
        const std::string ours = std::string("display/") + kind + "/ours";
        const std::string full = std::string("display/") + kind + "/full-size";
        // Each line needs both of its results, so a benchmark left out by --benchmark_filter only
        // drops its own line.
        if (m.count(ours) && m.count(full))
            std::printf("  display copy, %s: ours %.1f, full-size %.1f, ratio %.2f (goal <= 0.5)\n", kind,
                        m[ours], m[full], m[ours] / m[full]);
        if (m.count(ours) && m.count(full + "-fresh"))
            std::printf("  display copy, %s: full-size with fresh buffers %.1f, ratio %.2f\n", kind,
                        m[full + "-fresh"], m[ours] / m[full + "-fresh"]);
    }
    if (has("decode-only/1:2") && has("decode-only/1:8") && has("display/landscape/full-size"))
        std::printf("  decoding alone: 1/2 %.1f, 1/8 %.1f (%.2f and %.2f of full-size landscape)\n",
                    m["decode-only/1:2"], m["decode-only/1:8"],
                    m["decode-only/1:2"] / m["display/landscape/full-size"],
                    m["decode-only/1:8"] / m["display/landscape/full-size"]);
    return 0;
}
