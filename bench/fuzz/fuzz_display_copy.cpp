// Display copies of arbitrary bytes on a large and a small screen: whatever is made must fit the
// screen and be a JPEG of the size reported.
#include "imaging/PhotoImage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DisplayCopyMaker maker; // kept across inputs, as the program keeps it
    const QByteArray jpeg = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QSize screen : {QSize(1920, 1080), QSize(160, 120)}) {
        QByteArray out;
        const DisplayCopyResult r = maker.make(jpeg, out, screen);
        if (!r.ok) {
            if (r.error.isEmpty())
                abort();
            continue;
        }
        const std::optional<JpegInfo> made = readJpegInfo(out);
        if (!made || QSize(made->width, made->height) != r.size || r.size.width() > screen.width() ||
            r.size.height() > screen.height() || !(r.factor > 0.0f && r.factor <= 1.0f))
            abort();
    }
    return 0;
}
