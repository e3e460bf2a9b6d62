// Small and display copies of valid JPEGs of sizes, orientations, subsamplings and screens chosen by
// the input: reaches the scaling, fitting and turning for odd sizes, which random bytes rarely do.
// Input: width, height (2 bytes each), orientation, subsampling and flags (1 byte each), screen
// width and height (2 bytes each); then up to 8 (position, byte) triples that overwrite the photo.
#include "imaging/PhotoImage.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    const unsigned char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                  static_cast<unsigned char>(orientation), 0, 0, 0, 0, 0, 0, 0};
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + int(sizeof tiff);
    app1.append(char(length >> 8)).append(char(length & 0xFF));
    app1.append("Exif\0\0", 6).append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 11)
        return 0;
    const int width = 1 + (data[0] << 8 | data[1]) % 2400, height = 1 + (data[2] << 8 | data[3]) % 2400;
    if (width * height > 300'000) // keeps each run short
        return 0;
    const int orientation = data[4] % 10; // 0 and 9 are out of range on purpose
    const int subsamps[] = {TJSAMP_444, TJSAMP_422, TJSAMP_420, TJSAMP_GRAY, TJSAMP_440, TJSAMP_411};
    const int subsamp = subsamps[data[5] % 6];
    const int flags = (data[6] & 1) ? TJFLAG_PROGRESSIVE : 0;
    const QSize screen(1 + (data[7] << 8 | data[8]) % 4000, 1 + (data[9] << 8 | data[10]) % 4000);

    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    // A fresh encoder, so that each input's photo depends on that input alone.
    tjhandle encoder = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const int compressed = tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_BGR, &buffer, &length,
                                       subsamp, 75, flags);
    tjDestroy(encoder);
    if (compressed != 0) {
        tjFree(buffer);
        return 0;
    }
    QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(length));
    tjFree(buffer);
    jpeg = withOrientation(jpeg, orientation);
    // Corruption: up to 8 (position, byte) triples after the fields above.
    for (size_t i = 11; i + 2 < size && i < 11 + 8 * 3; i += 3) {
        const qsizetype at = qsizetype((data[i] << 8 | data[i + 1]) % jpeg.size());
        jpeg[at] = char(data[i + 2]);
    }
    const bool intact = size < 14;
    const bool swap = orientation >= 5 && orientation <= 8;
    const QSize upright = swap ? QSize(height, width) : QSize(width, height);

    static SmallCopyMaker small;
    QByteArray out;
    const SmallCopyResult s = small.make(jpeg, out);
    if (intact && !s.ok) {
        std::fprintf(stderr, "small copy of %dx%d failed: %s\n", width, height, qPrintable(s.error));
        abort();
    }
    if (s.ok) {
        const std::optional<JpegInfo> made = readJpegInfo(out);
        const int denom = SmallCopyMaker::scaleDenominator(std::max(width, height));
        const QSize expected((upright.width() + denom - 1) / denom, (upright.height() + denom - 1) / denom);
        if (!made || QSize(made->width, made->height) != s.size || (intact && s.size != expected))
            abort();
    }

    static DisplayCopyMaker display;
    const DisplayCopyResult d = display.make(jpeg, out, screen);
    if (intact && !d.ok) {
        std::fprintf(stderr, "display copy of %dx%d failed: %s\n", width, height, qPrintable(d.error));
        abort();
    }
    if (d.ok) {
        const std::optional<JpegInfo> made = readJpegInfo(out);
        if (!made || QSize(made->width, made->height) != d.size ||
            (intact && d.size != fitToScreen(upright, screen).size) || d.size.width() > screen.width() ||
            d.size.height() > screen.height())
            abort();
    }
    return 0;
}
