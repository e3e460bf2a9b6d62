// Writes a few small JPEGs for the fuzzers to start from: baseline, progressive, grayscale, CMYK,
// 4:4:4, with EXIF orientation in either byte order, with XMP before the EXIF, and cut off.
// Usage: make_seeds DIR
#include <turbojpeg.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Compresses a generated width by height picture with TurboJPEG; on failure it prints the error
// and returns an empty result, which write then treats as a failure.
Bytes encode(int width, int height, int pixelFormat, int subsamp, int flags, int quality = 80) {
    const int channels = tjPixelSize[pixelFormat];
    std::vector<unsigned char> pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] =
                    (x < width / 4 && y < height / 4) ? 255 * (c == 2) : (x * 7 + y * 3 + c * 50) & 0xFF;
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    Bytes result;
    // Pitch 0 means the rows are packed at width times channels bytes each; TurboJPEG allocates
    // out, and it is freed below on either branch.
    if (tjCompress2(h, pixels.data(), width, 0, height, pixelFormat, &out, &size, subsamp, quality, flags) == 0)
        result.assign(out, out + size);
    else
        std::fprintf(stderr, "%s\n", tjGetErrorStr2(h));
    tjFree(out);
    tjDestroy(h);
    return result;
}

// Writes the low 16 bits of v, high byte first when big (Motorola order) and low byte first
// otherwise (Intel order).
void u16(Bytes& b, unsigned v, bool big) {
    if (big) {
        b.push_back(v >> 8);
        b.push_back(v & 0xFF);
    } else {
        b.push_back(v & 0xFF);
        b.push_back(v >> 8);
    }
}

// Splits v into two 16-bit halves, with the high half first when big.
void u32(Bytes& b, unsigned v, bool big) {
    if (big) {
        u16(b, v >> 16, big);
        u16(b, v & 0xFFFF, big);
    } else {
        u16(b, v & 0xFFFF, big);
        u16(b, v >> 16, big);
    }
}

// An APP1 segment right after SOI.
Bytes withApp1(const Bytes& jpeg, const Bytes& payload) {
    // Keeps SOI's two bytes, then adds marker FFE1 and a big-endian length, which counts its own
    // two bytes plus the payload.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    u16(out, unsigned(payload.size() + 2), true);
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The EXIF payload holds the identifier, a TIFF header (byte-order mark, 42, and an offset of 8 to
// the first IFD) and an IFD with two entries.
Bytes exif(int orientation, bool big) {
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    p.push_back(big ? 'M' : 'I');
    p.push_back(big ? 'M' : 'I');
    u16(p, 42, big);
    u32(p, 8, big);
    u16(p, 2, big);
    u16(p, 0x010F, big); // Make "XP"
    // Type 2 (ASCII) with count 3: "XP" and its terminator fit in the 4-byte value field, padded
    // with one zero.
    u16(p, 2, big);
    u32(p, 3, big);
    p.insert(p.end(), {'X', 'P', 0, 0});
    u16(p, 0x0112, big); // Orientation
    // Type 3 (SHORT) with count 1: the orientation fills the first two bytes of the value field,
    // and two zero bytes follow.
    u16(p, 3, big);
    u32(p, 1, big);
    u16(p, unsigned(orientation), big);
    u16(p, 0, big);
    // A next-IFD offset of 0 ends the IFD chain.
    u32(p, 0, big);
    return p;
}

// The XMP payload is the namespace identifier ended by a zero byte, followed by a minimal xmpmeta
// element.
Bytes xmp() {
    const std::string s = "http://ns.adobe.com/xap/1.0/";
    Bytes p(s.begin(), s.end());
    p.push_back(0);
    const std::string body = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

bool write(const std::string& dir, const std::string& name, const Bytes& b) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    // An empty buffer, as a failed encode gives, counts as a failure.
    if (!f || b.empty())
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose runs even after a short write, so the result reports both the write and the close.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const Bytes baseline = encode(64, 48, TJPF_BGR, TJSAMP_420, 0);
    const Bytes progressive = encode(120, 80, TJPF_BGR, TJSAMP_420, TJFLAG_PROGRESSIVE);
    bool ok = write(dir, "baseline.jpg", baseline);
    ok &= write(dir, "orientation6-le.jpg", withApp1(baseline, exif(6, false)));
    ok &= write(dir, "orientation3-be.jpg", withApp1(baseline, exif(3, true)));
    // withApp1 inserts right after SOI, so the XMP segment added last comes before the EXIF one.
    ok &= write(dir, "xmp-then-exif8.jpg", withApp1(withApp1(baseline, exif(8, false)), xmp()));
    ok &= write(dir, "progressive.jpg", progressive);
    ok &= write(dir, "progressive-orientation5.jpg", withApp1(progressive, exif(5, true)));
    ok &= write(dir, "grayscale.jpg", encode(40, 30, TJPF_GRAY, TJSAMP_GRAY, 0));
    ok &= write(dir, "cmyk.jpg", encode(32, 32, TJPF_CMYK, TJSAMP_444, 0));
    ok &= write(dir, "444-300x200.jpg", encode(300, 200, TJPF_BGR, TJSAMP_444, 0, 30));
    ok &= write(dir, "422-wide-2000x16.jpg", encode(2000, 16, TJPF_BGR, TJSAMP_422, 0, 10));
    // Half the baseline file with no EOI marker.
    ok &= write(dir, "truncated.jpg", Bytes(baseline.begin(), baseline.begin() + baseline.size() / 2));
    // Two thirds of the progressive file followed by an EOI marker, so the file appears to end
    // properly while scans are missing.
    Bytes cut = Bytes(progressive.begin(), progressive.begin() + progressive.size() * 2 / 3);
    cut.push_back(0xFF);
    cut.push_back(0xD9);
    ok &= write(dir, "progressive-cut-with-end.jpg", cut);
    // Any failed write clears ok and gives exit code 1; wrong usage gives 2.
    return ok ? 0 : 1;
}
