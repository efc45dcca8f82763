// How the fuzz targets check what must hold after an input: a broken invariant
// is printed with the fuzz target's name and a value, then aborts, so that
// libFuzzer keeps the input as a crash.
#pragma once
#include <errno.h>

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* what, long value = 0) {
    if (holds) return;
    std::fprintf(stderr, "%s: invariant broken: %s (value %ld)\n", program_invocation_short_name, what, value);
    std::abort();
}
