#include "orders/Compression.h"

#include "orders/DisplayCopyWorker.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace Compression {

void stop(DisplayCopyWorker& worker) {
    if (!worker.done() && !worker.stopped()) {
        worker.setStopped(true);
        worker.pause();
    }
}

void settle(DisplayCopyWorker& worker) {
    stop(worker);
    // At most the photos in hand, one per core; painting goes on, clicks wait.
    while (!worker.waitUntilBetweenPhotos(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void resume(DisplayCopyWorker& worker, const CompressionOrder& order) {
    if (!worker.done() && worker.stopped()) {
        worker.setStopped(false);
        worker.run(order);
    }
}

void halt(DisplayCopyWorker& worker) {
    worker.setStopped(true);
    worker.pause();
    worker.setDone(false);
}

} // namespace Compression
