#include "Compression.h"

std::atomic<bool> yasuoStop{false};
std::atomic<bool> yasuoDone{false};

namespace Compression {

void stop() {
    if (!yasuoDone && !yasuoStop)
        yasuoStop = true;
}

void resume() {
    if (!yasuoDone && yasuoStop)
        yasuoStop = false;
}

} // namespace Compression
