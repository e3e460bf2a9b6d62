// Small copies of arbitrary bytes: whatever is made must be a JPEG of the size reported.
#include "imaging/PhotoImage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SmallCopyMaker maker; // kept across inputs, as a worker thread keeps it
    const QByteArray jpeg = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray out;
    const SmallCopyResult r = maker.make(jpeg, out);
    if (!r.ok) {
        if (r.error.isEmpty())
            abort();
        return 0;
    }
    const std::optional<JpegInfo> made = readJpegInfo(out);
    const std::optional<JpegInfo> photo = readJpegInfo(jpeg);
    if (!made || !photo || QSize(made->width, made->height) != r.size ||
        r.size.width() > photo->upright().width() || r.size.height() > photo->upright().height())
        abort();
    return 0;
}
