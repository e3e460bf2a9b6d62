// Header and EXIF reading on arbitrary bytes.
#include "imaging/PhotoImage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray jpeg = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // readExifOrientation must return 1 to 8 for any bytes, even without EXIF, and readJpegInfo's
    // orientation must match it.
    const int orientation = readExifOrientation(jpeg);
    if (orientation < 1 || orientation > 8)
        abort();
    if (const std::optional<JpegInfo> info = readJpegInfo(jpeg)) {
        if (info->width <= 0 || info->height <= 0 || info->orientation != orientation)
            abort();
        const QSize upright = info->upright();
        // Turning the image upright may only swap width and height, so the area must stay the
        // same; qint64 keeps the product from overflowing int.
        if (upright.width() * qint64(upright.height()) != info->width * qint64(info->height))
            abort();
    }
    return 0;
}
