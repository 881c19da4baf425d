#pragma once
// Repeated in-process measurements for the `time` subcommands: `--runs N`, one unmeasured warm-up
// run, then the median and the minimum of the measured runs in milliseconds.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::cli {

struct RunTimes {
    int runs = 0;
    double medianMs = 0;
    double minMs = 0;
};

// The N of `--runs N` among `args` (default `fallback`); absent with `problem` set when the
// arguments are not exactly an optional `--runs` with a positive count.
std::optional<int> parseRuns(const std::vector<std::string>& args, int fallback,
                             std::string& problem);

// Runs `work` once unmeasured, then `runs` times measured on the steady clock. Stops early and
// returns absent when `work` returns false.
std::optional<RunTimes> timeRuns(int runs, const std::function<bool()>& work);

}  // namespace nuvrel::cli
