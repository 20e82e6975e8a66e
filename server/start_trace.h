#pragma once
// QUILLARY_TRACE_START=1: the steps of an eBook's start on standard error, each with its CLOCK_MONOTONIC
// time in milliseconds ("quillary-trace 806381.075 window: shown"). The head and the window program
// write them alike, on one clock, to show where the time from a launch to the first page goes.
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quillary::server {

inline bool startTraced() {
    const char* value = std::getenv("QUILLARY_TRACE_START");
    return value && *value;
}

// `who` is the program ("head", "window"), `step` what has just been done. One copy for the whole
// program: every byte counts in the head.
[[gnu::noinline]] inline void traceStart(const char* who, const char* step) {
    if (!startTraced())
        return;
    timespec at;
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    std::fprintf(stderr, "quillary-trace %ld.%03ld %s: %s\n", long(at.tv_sec) * 1000 + at.tv_nsec / 1000000,
                 at.tv_nsec / 1000 % 1000, who, step);
}

} // namespace quillary::server
