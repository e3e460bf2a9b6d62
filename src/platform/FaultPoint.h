#pragma once

// Named steps of the work that must survive a crash (import, rename, split, delete). Tests make
// the process stop dead at a chosen step, or make a step fail like a full disk, and then check
// that the next start puts database and files in agreement.
//   XP_KILL=step:n   the n-th time step is reached, the process is killed (SIGKILL, no clean-up)
//   XP_FAIL=step:n   from the n-th time on, fails(step) is true
// Without the variables every call is one relaxed atomic load.
namespace FaultPoint {
// Kills the process when XP_KILL names this step and its count is reached.
void hit(const char* step);
// True when XP_FAIL names this step and its count has been reached (counting this call).
bool fails(const char* step);
// Replaces what the environment said (tests in one process); empty texts switch both off.
void configure(const char* kill, const char* fail);
} // namespace FaultPoint
