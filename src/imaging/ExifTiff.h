#pragma once
#include <QByteArray>
#include <cstddef>
#include <optional>

// The TIFF block inside a JPEG's EXIF segment and the 16- and 32-bit values in it, shared by the
// readers of single tags (orientation, capture time).

// 16- and 32-bit TIFF values in the block's byte order, bounds checked by the caller through has().
struct TiffReader {
    const unsigned char* p = nullptr;
    size_t n = 0;
    bool big = false;
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    unsigned u16(size_t at) const {
        return big ? unsigned(p[at]) << 8 | p[at + 1] : unsigned(p[at + 1]) << 8 | p[at];
    }
    size_t u32(size_t at) const {
        return big ? size_t(u16(at)) << 16 | u16(at + 2) : size_t(u16(at + 2)) << 16 | u16(at);
    }
};

// The TIFF block of the first EXIF APP1 segment, its byte order read from its header; nothing when
// the JPEG has none. A segment cut off by the end of the data gives what there is of it, so the head
// of a file will do.
std::optional<TiffReader> exifTiff(const QByteArray& jpeg);

// The offset of the 12-byte entry with the tag in the IFD at ifd; nothing when absent or out of bounds.
std::optional<size_t> findIfdEntry(const TiffReader& r, size_t ifd, unsigned tag);
