#pragma once
#include <atomic>

// Shared between the window thread and the background compression worker.
// yasuoStop: background compression is to stop / stays stopped (tested between photos).
// yasuoDone: every photo of the open order has its display copy.
extern std::atomic<bool> yasuoStop;
extern std::atomic<bool> yasuoDone;

// The stop and resume sequences every sender uses.
namespace Compression {
// If compression is neither finished nor stopped: stop it (a run ends before its next photo).
void stop();
// If compression is stopped and not finished: let the worker make the missing display copies.
void resume();
} // namespace Compression
