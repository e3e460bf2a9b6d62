/*
 * Stop, settle, resume and restart sequences for the compression worker, built from its flags and
 * posted messages.
 */
#include "Compression.h"

#include "ThreadYasuo.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace Compression {

// Does nothing when finished or already stopped, so repeated stops post one message.
void stop(ThreadYasuo& worker) {
    if (!worker.done() && !worker.stopped()) {
        worker.setStopped(true);
        worker.post(ThreadYasuo::YM_NO_RUN);
    }
}

void settle(ThreadYasuo& worker) {
    stop(worker);
    // At most the photos in hand, one per core; painting goes on, clicks wait.
    while (!worker.waitUntilBetweenPhotos(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void resume(ThreadYasuo& worker, const CompressionOrder& order) {
    if (!worker.done() && worker.stopped()) {
        worker.setStopped(false);
        worker.post(ThreadYasuo::YM_RUN, order);
    }
}

// Acts whatever the flags; clearing done lets a later resume start the new order.
void halt(ThreadYasuo& worker) {
    worker.setStopped(true);
    worker.post(ThreadYasuo::YM_NO_RUN);
    worker.setDone(false);
}

} // namespace Compression
