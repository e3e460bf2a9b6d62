#pragma once

class DisplayCopyWorker;
struct CompressionOrder;

// The stop and resume sequences every sender uses. The worker's state (stopped, done) lives in the
// worker; nothing here waits for it.
namespace Compression {
// If compression is neither finished nor stopped: stop it. The photos in hand are finished in the
// background.
void stop(DisplayCopyWorker& worker);
// Stops as above and returns once no photo is in hand, keeping the window painted meanwhile: for a
// caller about to remove or move the order's files.
void settle(DisplayCopyWorker& worker);
// If compression is stopped and not finished: the worker makes the order's missing display copies.
void resume(DisplayCopyWorker& worker, const CompressionOrder& order);
// A new import: whatever ran stops, and the new order counts as not compressed.
void halt(DisplayCopyWorker& worker);
} // namespace Compression
