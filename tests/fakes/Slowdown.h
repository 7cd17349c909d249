#pragma once

// How many times slower than a plain build this build of the tests runs: TALVO_TEST_SLOWDOWN, which
// CTest hands the tests of the sanitized build (1 when unset). Waits that a test sets on real time,
// for another process or for a real device, scale with it; the product's own limits do not.

#include <QtGlobal>

#include <algorithm>

namespace talvo::test {

inline int slowdown() {
    static const int factor = std::max(1, qEnvironmentVariableIntValue("TALVO_TEST_SLOWDOWN"));
    return factor;
}

/// `ms` milliseconds of a plain build, in this one.
inline int scaledMs(int ms) {
    return ms * slowdown();
}

} // namespace talvo::test
