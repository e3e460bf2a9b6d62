/*
 * Arms crash and failure points from XP_KILL and XP_FAIL at static initialisation, or from
 * configure() later. hit() and fails() count their matching calls under one mutex, and the armed
 * flag lets them return at once when no rule is set. Each rule keeps its own seen count, and
 * setRules starts both counts again from zero.
 */
#include "platform/FaultPoint.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

struct Rule {
    std::string step;
    long count = 0;
    long seen = 0;
};

struct Rules {
    std::mutex lock;
    Rule kill;
    Rule fail;
};

Rules& rules() {
    static Rules r;
    return r;
}

std::atomic<bool> armed{false};

// Splits at the last colon, so "import:3" gives step "import" and count 3. With no colon the whole
// text is the step and the count is 1. A count that is missing, not a number or below 1 also
// becomes 1.
Rule parse(const char* text) {
    Rule r;
    if (!text || !*text)
        return r;
    const std::string s(text);
    const auto colon = s.rfind(':');
    r.step = s.substr(0, colon);
    r.count = colon == std::string::npos ? 1 : std::atol(s.c_str() + colon + 1);
    if (r.count < 1)
        r.count = 1;
    return r;
}

void setRules(const char* kill, const char* fail) {
    Rules& r = rules();
    std::lock_guard<std::mutex> g(r.lock);
    r.kill = parse(kill);
    r.fail = parse(fail);
    armed = !r.kill.step.empty() || !r.fail.step.empty();
}

// Read once, before the first step is reached.
const bool fromEnvironment = [] {
    setRules(std::getenv("XP_KILL"), std::getenv("XP_FAIL"));
    return true;
}();

bool reached(Rule& r, const char* step) {
    if (r.step.empty() || r.step != step)
        return false;
    return ++r.seen >= r.count;
}

} // namespace

namespace FaultPoint {

void hit(const char* step) {
    if (!armed.load(std::memory_order_relaxed))
        return;
    Rules& r = rules();
    bool die = false;
    {
        std::lock_guard<std::mutex> g(r.lock);
        // The kill fires only on the call where seen equals count exactly. Later calls to the same
        // step go on, unlike fails(), which stays true from the count on.
        die = reached(r.kill, step) && r.kill.seen == r.kill.count;
    }
    if (die) {
        // As a power cut would: no destructor, no flush, no clean-up.
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);
    }
}

bool fails(const char* step) {
    if (!armed.load(std::memory_order_relaxed))
        return false;
    Rules& r = rules();
    std::lock_guard<std::mutex> g(r.lock);
    return reached(r.fail, step);
}

void configure(const char* kill, const char* fail) {
    (void)fromEnvironment;
    setRules(kill, fail);
}

} // namespace FaultPoint
