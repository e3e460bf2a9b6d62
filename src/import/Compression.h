#pragma once
#include <atomic>

class ThreadYasuo;
struct CompressionOrder;

// Shared between the window thread and the background compression worker.
// yasuoStop: background compression is to stop / stays stopped (tested between photos).
// yasuoDone: every photo of the open order has its display copy.
extern std::atomic<bool> yasuoStop;
extern std::atomic<bool> yasuoDone;

// The stop and resume sequences every sender uses.
namespace Compression {
// If compression is neither finished nor stopped: stop it. Returns once the photo in hand is done,
// so the caller may use the disk and the photos at once.
void stop(ThreadYasuo& worker);
// If compression is stopped and not finished: the worker makes the order's missing display copies.
void resume(ThreadYasuo& worker, const CompressionOrder& order);
// A new import: whatever ran stops, and the new order counts as not compressed.
void halt(ThreadYasuo& worker);
} // namespace Compression
