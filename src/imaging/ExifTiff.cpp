/*
 * Walks a JPEG's segment markers from SOI until the first APP1 segment that starts with "Exif",
 * and returns a reader over its TIFF block. The block runs to the segment's end, or to the end of
 * the data when the segment is cut off. findIfdEntry() then scans one IFD's 12-byte entries in
 * that reader.
 */
#include "imaging/ExifTiff.h"

#include <cstring>

std::optional<TiffReader> exifTiff(const QByteArray& jpeg) {
    const auto* p = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const size_t n = size_t(jpeg.size());
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return std::nullopt;
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // image data or end: no EXIF beyond here
            return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        // The big-endian length includes its own two bytes, so a value under 2 cannot be valid.
        const size_t len = size_t(p[at + 2]) << 8 | p[at + 3];
        if (len < 2)
            return std::nullopt;
        // available is clipped to the bytes present, so a file head that cuts into the EXIF
        // segment still yields it.
        const size_t available = std::min(len - 2, n - (at + 4));
        const unsigned char* payload = p + at + 4;
        // XMP also lives in APP1, so keep looking until the EXIF one.
        if (marker == 0xE1 && available >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
            TiffReader r{payload + 6, available - 6, false};
            if (r.n < 8)
                return std::nullopt;
            if (r.p[0] == 'M' && r.p[1] == 'M')
                r.big = true;
            else if (!(r.p[0] == 'I' && r.p[1] == 'I'))
                return std::nullopt;
            if (r.u16(2) != 42)
                return std::nullopt;
            return r;
        }
        // A segment other than the EXIF one that runs past the data ends the search.
        if (at + 2 + len > n)
            return std::nullopt;
        at += 2 + len;
    }
    return std::nullopt;
}

std::optional<size_t> findIfdEntry(const TiffReader& r, size_t ifd, unsigned tag) {
    if (!r.has(ifd, 2))
        return std::nullopt;
    const unsigned count = r.u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // The entries follow the 2-byte count, 12 bytes each. A count reaching past the block ends
        // the search with nothing found.
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (!r.has(entry, 12))
            return std::nullopt;
        if (r.u16(entry) == tag)
            return entry;
    }
    return std::nullopt;
}
