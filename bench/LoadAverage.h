#pragma once

// The machine's load around a benchmark run: on a shared machine, figures mean little without it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace talvo::bench {

/// The load averages over 1, 5 and 15 minutes as /proc/loadavg gives them ("0.52 0.58 0.59").
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

/// Runs the benchmarks the command line names, with the load average before them in the report's context
/// and the one after them printed last.
inline void runSpecifiedBenchmarksNotingLoad() {
    benchmark::AddCustomContext("load_average_before", loadAverage());
    benchmark::RunSpecifiedBenchmarks();
    std::printf("load average after: %s\n", loadAverage().c_str());
}

} // namespace talvo::bench
