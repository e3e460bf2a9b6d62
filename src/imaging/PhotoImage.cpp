#include "imaging/PhotoImage.h"

#include "imaging/ExifTiff.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

namespace {

constexpr int kSmallQuality = 90;
constexpr int kDisplayQuality = 95;
// More than any camera's JPEG (high-resolution modes stay under 200 megapixels): a header claiming
// more is refused before anything is allocated or decoded for it.
constexpr qint64 kMaxPixels = 250'000'000;
// Progressive files with thousands of tiny scans decode for minutes; cameras write about ten.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

QString tjMessage(tjhandle h) {
    return QString::fromUtf8(tjGetErrorStr2(h));
}

// After a -1 from the decoder: true when libjpeg only warned about something that leaves the
// picture whole (stray bytes, odd APP markers). A cut-off file decodes grey at the bottom with
// nothing but a warning; showing that to a customer as their photo is worse than reporting it, so
// it fails like a broken one, as does damaged image data. tjGetErrorCode() still says "warning"
// when an error followed a warning, but the error's text replaces the warning's, so the text decides.
bool onlyHarmlessWarning(tjhandle h, QString& error) {
    const bool warned = tjGetErrorCode(h) == TJERR_WARNING;
    error = tjMessage(h);
    if (!warned)
        return false;
    for (const char* harmless : {"extraneous bytes before marker", "Warning: unknown JFIF revision",
                                 "Unknown Adobe color transform", "Corrupt JPEG data: bad ICC marker"})
        if (error.contains(QLatin1String(harmless)))
            return true;
    return false;
}

// The header of the JPEG in data; false with a reason when it is none.
bool readHeader(tjhandle h, const QByteArray& data, int& width, int& height, QString& error) {
    if (data.isEmpty()) {
        error = QStringLiteral("empty file");
        return false;
    }
    int subsamp = 0, colorspace = 0;
    width = height = 0;
    if (tjDecompressHeader3(h, bytes(data), static_cast<unsigned long>(data.size()), &width, &height,
                            &subsamp, &colorspace) != 0) {
        QString message;
        if (!onlyHarmlessWarning(h, message) || width <= 0 || height <= 0) {
            error = message;
            return false;
        }
    }
    // Tables and no frame (the end marker before any SOF) pass as a header of size 0x0.
    if (width <= 0 || height <= 0) {
        error = QStringLiteral("no picture in the file");
        return false;
    }
    if (qint64(width) * height > kMaxPixels) {
        error = QStringLiteral("picture too large: %1x%2").arg(width).arg(height);
        return false;
    }
    return true;
}

// Decodes to BGR at the size TurboJPEG scales to (width x height must be one of its scaled sizes).
bool decodeBgr(tjhandle h, const QByteArray& data, int width, int height, std::vector<unsigned char>& pixels,
               QString& error) {
    const size_t need = size_t(width) * size_t(height) * 3;
    if (pixels.size() < need)
        pixels.resize(need);
    if (tjDecompress2(h, bytes(data), static_cast<unsigned long>(data.size()), pixels.data(), width,
                      width * 3, height, TJPF_BGR, kDecodeFlags) == 0)
        return true;
    QString message;
    if (onlyHarmlessWarning(h, message))
        return true;
    error = message;
    return false;
}

// Capacity kept in storage, handed out as a Mat of the asked shape; storage only grows.
cv::Mat reuse(cv::Mat& storage, int rows, int cols, int type) {
    const size_t need = size_t(rows) * size_t(cols) * CV_ELEM_SIZE(type);
    if (storage.empty() || storage.total() * storage.elemSize() < need)
        storage.create(1, int(need), CV_8U);
    return cv::Mat(rows, cols, type, storage.data);
}

// Upright: the decoded picture itself for orientation 1, else turned into storage.
const cv::Mat& turnUpright(const cv::Mat& decoded, cv::Mat& storage, cv::Mat& view, int orientation) {
    if (orientation < 2 || orientation > 8)
        return decoded;
    const bool swap = orientation >= 5;
    view = reuse(storage, swap ? decoded.cols : decoded.rows, swap ? decoded.rows : decoded.cols,
                 decoded.type());
    applyOrientation(decoded, view, orientation);
    return view;
}

bool encodeInto(tjhandle h, const cv::Mat& bgr, int quality, unsigned char** buffer, unsigned long* size,
                int flags, QString& error) {
    if (tjCompress2(h, bgr.data, bgr.cols, int(bgr.step), bgr.rows, TJPF_BGR, buffer, size, TJSAMP_420,
                    quality, flags) == 0)
        return true;
    error = tjMessage(h);
    return false;
}

// A decoder keeps the Huffman tables of the last file it read, and a file whose table segment is
// broken leaves them so that the next, good photo fails: every photo gets a new decoder, which is
// cheap next to the decoding.
void renewDecoder(void*& decoder) {
    if (decoder)
        tjDestroy(decoder);
    decoder = tjInitDecompress();
}

struct DisplayBuffers {
    tjhandle decoder;
    tjhandle encoder;
    std::vector<unsigned char>& pixels;
    cv::Mat& upright;
    cv::Mat& resized;
};

// Decodes, fits and encodes one display copy into encoded (size: its length). encoded may be the
// very buffer jpeg is in: jpeg is not read once the photo is decoded.
DisplayCopyResult makeDisplayCopy(const DisplayBuffers& b, const QByteArray& jpeg, QSize screen,
                                  QByteArray& encoded, unsigned long& size) {
    DisplayCopyResult r;
    if (!b.decoder || !b.encoder) {
        r.error = QStringLiteral("JPEG library unavailable");
        return r;
    }
    if (screen.width() <= 0 || screen.height() <= 0) {
        r.error = QStringLiteral("no screen size");
        return r;
    }
    int width = 0, height = 0;
    if (!readHeader(b.decoder, jpeg, width, height, r.error))
        return r;
    const int orientation = readExifOrientation(jpeg);
    const bool swap = orientation >= 5;
    const DisplayFit fit = fitToScreen(swap ? QSize(height, width) : QSize(width, height), screen);
    // The target as stored, before turning.
    const cv::Size target =
        swap ? cv::Size(fit.size.height(), fit.size.width()) : cv::Size(fit.size.width(), fit.size.height());

    // The DCT scales down almost for free; decode as small as still covers the target.
    tjscalingfactor scale{1, 1};
    for (int denom : {8, 4, 2}) {
        const tjscalingfactor f{1, denom};
        if (TJSCALED(width, f) >= target.width && TJSCALED(height, f) >= target.height) {
            scale = f;
            break;
        }
    }
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    if (!decodeBgr(b.decoder, jpeg, w, h, b.pixels, r.error))
        return r;
    const cv::Mat decoded(h, w, CV_8UC3, b.pixels.data());

    // Resized before turning: the same pixels either way, and fewer of them to turn.
    cv::Mat resizedView;
    const cv::Mat* fitted = &decoded;
    if (decoded.size() != target) {
        resizedView = reuse(b.resized, target.height, target.width, CV_8UC3);
        cv::resize(decoded, resizedView, target, 0, 0, cv::INTER_AREA);
        fitted = &resizedView;
    }
    cv::Mat uprightView;
    const cv::Mat& upright = turnUpright(*fitted, b.upright, uprightView, orientation);

    // Encoded into the kept buffer at the encoder's worst case, so it never reallocates.
    const unsigned long bound = tjBufSize(upright.cols, upright.rows, TJSAMP_420);
    if (bound == static_cast<unsigned long>(-1)) {
        r.error = tjMessage(nullptr);
        return r;
    }
    encoded.resize(qsizetype(bound));
    unsigned char* buffer = reinterpret_cast<unsigned char*>(encoded.data());
    size = bound;
    if (!encodeInto(b.encoder, upright, kDisplayQuality, &buffer, &size, TJFLAG_NOREALLOC, r.error))
        return r;
    r.ok = true;
    r.size = fit.size;
    r.factor = fit.factor;
    return r;
}

} // namespace

QSize JpegInfo::upright() const {
    return orientation >= 5 ? QSize(height, width) : QSize(width, height);
}

std::optional<JpegInfo> readJpegInfo(const QByteArray& jpeg) {
    tjhandle h = tjInitDecompress();
    if (!h)
        return std::nullopt;
    JpegInfo info;
    QString error;
    const bool ok = readHeader(h, jpeg, info.width, info.height, error);
    tjDestroy(h);
    if (!ok)
        return std::nullopt;
    info.orientation = readExifOrientation(jpeg);
    return info;
}

int readExifOrientation(const QByteArray& jpeg) {
    const std::optional<TiffReader> r = exifTiff(jpeg);
    if (!r || !r->has(4, 4))
        return 1;
    const std::optional<size_t> entry = findIfdEntry(*r, r->u32(4), 0x0112);
    // SHORT, one value, stored in the first half of the value field.
    if (!entry || r->u16(*entry + 2) != 3 || r->u32(*entry + 4) < 1)
        return 1;
    const unsigned v = r->u16(*entry + 8);
    return v >= 1 && v <= 8 ? int(v) : 1;
}

namespace {

// The whole photo decoded at 1/denominator into the pixel format given, turned upright; empty when
// it is not a JPEG the decoder reads.
cv::Mat decodeUpright(const QByteArray& jpeg, int denominator, int pixelFormat, int type) {
    tjhandle h = tjInitDecompress();
    if (!h)
        return cv::Mat();
    int width = 0, height = 0;
    QString error;
    cv::Mat decoded;
    if (readHeader(h, jpeg, width, height, error)) {
        const tjscalingfactor f{1, denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1};
        const int w = TJSCALED(width, f), ht = TJSCALED(height, f);
        decoded.create(ht, w, type);
        if (tjDecompress2(h, bytes(jpeg), static_cast<unsigned long>(jpeg.size()), decoded.data, w,
                          int(decoded.step), ht, pixelFormat, kDecodeFlags) != 0) {
            QString message;
            if (!onlyHarmlessWarning(h, message))
                decoded.release();
        }
    }
    tjDestroy(h);
    if (decoded.empty())
        return decoded;
    const int orientation = readExifOrientation(jpeg);
    if (orientation < 2 || orientation > 8)
        return decoded;
    cv::Mat upright;
    applyOrientation(decoded, upright, orientation);
    return upright;
}

} // namespace

cv::Mat decodeUprightForScreen(const QByteArray& jpeg, int denominator) {
    // With an X channel TurboJPEG writes 0xFF there: an opaque RGB32 pixel as it is.
    return decodeUpright(jpeg, denominator, TJPF_BGRX, CV_8UC4);
}

cv::Mat decodeUprightGrey(const QByteArray& jpeg) {
    return decodeUpright(jpeg, 1, TJPF_GRAY, CV_8UC1);
}

void applyOrientation(const cv::Mat& src, cv::Mat& dst, int orientation) {
    // Overlapping memory would be read after being overwritten.
    if (!src.empty() && !dst.empty() && src.datastart < dst.dataend && dst.datastart < src.dataend) {
        const cv::Mat copy = src.clone();
        applyOrientation(copy, dst, orientation);
        return;
    }
    switch (orientation) {
    case 2:
        cv::flip(src, dst, 1);
        break;
    case 3:
        cv::rotate(src, dst, cv::ROTATE_180);
        break;
    case 4:
        cv::flip(src, dst, 0);
        break;
    case 5:
        cv::transpose(src, dst);
        break;
    case 6:
        cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
        break;
    case 7:
        cv::transpose(src, dst);
        cv::flip(dst, dst, -1);
        break;
    case 8:
        cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        src.copyTo(dst);
        break;
    }
}

SmallCopyMaker::SmallCopyMaker() : decoder_(tjInitDecompress()), encoder_(tjInitCompress()) {}

SmallCopyMaker::~SmallCopyMaker() {
    if (decoder_)
        tjDestroy(decoder_);
    if (encoder_)
        tjDestroy(encoder_);
}

int SmallCopyMaker::scaleDenominator(int s) {
    return s <= 240 ? 1 : s <= 480 ? 2 : s <= 960 ? 4 : 8;
}

SmallCopyResult SmallCopyMaker::make(const QByteArray& jpeg, QByteArray& out) {
    SmallCopyResult r;
    renewDecoder(decoder_);
    if (!decoder_ || !encoder_) {
        r.error = QStringLiteral("JPEG library unavailable");
        return r;
    }
    int width = 0, height = 0;
    if (!readHeader(decoder_, jpeg, width, height, r.error))
        return r;
    const tjscalingfactor scale{1, scaleDenominator(std::max(width, height))};
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    if (!decodeBgr(decoder_, jpeg, w, h, pixels_, r.error))
        return r;
    const cv::Mat decoded(h, w, CV_8UC3, pixels_.data());
    cv::Mat view;
    const cv::Mat& upright = turnUpright(decoded, upright_, view, readExifOrientation(jpeg));

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = encodeInto(encoder_, upright, kSmallQuality, &buffer, &size, 0, r.error);
    if (encoded) {
        out.resize(qsizetype(size));
        std::memcpy(out.data(), buffer, size);
        r.ok = true;
        r.size = QSize(upright.cols, upright.rows);
    }
    tjFree(buffer);
    return r;
}

DisplayFit fitToScreen(QSize photo, QSize screen) {
    const int W = photo.width(), H = photo.height();
    const int SW = screen.width(), SH = screen.height();
    if ((W <= SW && H <= SH) || SW <= 0 || SH <= 0)
        return {photo, 1.0f};
    const double scaleX = double(W) / SW, scaleY = double(H) / SH;
    const float factor = scaleX > scaleY ? float(double(SW) / W) : float(double(SH) / H);
    // In double: float arithmetic would round 1151.99999 up to 1152.
    const int w = int(double(W) * double(factor)), h = int(double(H) * double(factor));
    return {QSize(std::max(1, w), std::max(1, h)), factor};
}

QString factorText(float f) {
    return QString::number(double(f), 'g', 15);
}

DisplayCopyMaker::DisplayCopyMaker() : decoder_(tjInitDecompress()), encoder_(tjInitCompress()) {}

DisplayCopyMaker::~DisplayCopyMaker() {
    if (decoder_)
        tjDestroy(decoder_);
    if (encoder_)
        tjDestroy(encoder_);
}

DisplayCopyResult DisplayCopyMaker::make(const QString& src, const QString& dst, QSize screen) {
    DisplayCopyResult r;
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        r.error = in.errorString();
        return r;
    }
    // Into the kept buffer: readAll() would allocate the whole file again for every photo.
    const qint64 length = in.size();
    file_.resize(qsizetype(length));
    if (in.read(file_.data(), length) != length) {
        r.error = in.errorString();
        return r;
    }
    in.close();

    unsigned long size = 0;
    renewDecoder(decoder_);
    r = makeDisplayCopy({decoder_, encoder_, pixels_, upright_, resized_}, file_, screen, file_, size);
    if (!r.ok)
        return r;
    QSaveFile save(dst);
    if (!save.open(QIODevice::WriteOnly) || save.write(file_.constData(), qint64(size)) != qint64(size) ||
        !save.commit()) {
        r = DisplayCopyResult{};
        r.error = save.errorString();
    }
    return r;
}

DisplayCopyResult DisplayCopyMaker::make(const QByteArray& jpeg, QByteArray& out, QSize screen) {
    unsigned long size = 0;
    renewDecoder(decoder_);
    DisplayCopyResult r =
        makeDisplayCopy({decoder_, encoder_, pixels_, upright_, resized_}, jpeg, screen, file_, size);
    if (r.ok) {
        // Copied out at its own size: the encoder's worst-case buffer stays here for the next photo.
        out.resize(qsizetype(size));
        std::memcpy(out.data(), file_.constData(), size);
    }
    return r;
}
