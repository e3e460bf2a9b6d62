#include "Compression.h"

#include "ThreadYasuo.h"

std::atomic<bool> yasuoStop{false};
std::atomic<bool> yasuoDone{false};

namespace Compression {

void stop(ThreadYasuo& worker) {
    if (!yasuoDone && !yasuoStop) {
        yasuoStop = true;
        worker.post(ThreadYasuo::YM_NO_RUN);
        worker.waitUntilBetweenPhotos();
    }
}

void resume(ThreadYasuo& worker, const CompressionOrder& order) {
    if (!yasuoDone && yasuoStop) {
        yasuoStop = false;
        worker.post(ThreadYasuo::YM_RUN, order);
    }
}

void halt(ThreadYasuo& worker) {
    yasuoStop = true;
    worker.post(ThreadYasuo::YM_NO_RUN);
    worker.waitUntilBetweenPhotos();
    yasuoDone = false;
}

} // namespace Compression
