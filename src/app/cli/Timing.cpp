#include "app/cli/Timing.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace nuvrel::cli {

namespace {

// Enough for any figure anyone waits for, small enough that a typo cannot hang the terminal.
constexpr int kMaxRuns = 10000;

}  // namespace

std::optional<int> parseRuns(const std::vector<std::string>& args, int fallback,
                             std::string& problem) {
    if (args.empty()) return fallback;
    if (args[0] != "--runs") {
        problem = "unexpected argument: " + args[0];
        return std::nullopt;
    }
    if (args.size() < 2) {
        problem = "--runs needs a count";
        return std::nullopt;
    }
    const std::string& text = args[1];
    int runs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
    if (error != std::errc() || end != text.data() + text.size() || runs < 1 || runs > kMaxRuns) {
        problem = "--runs needs a count from 1 to " + std::to_string(kMaxRuns) + ": " + text;
        return std::nullopt;
    }
    if (args.size() > 2) {
        problem = "unexpected argument: " + args[2];
        return std::nullopt;
    }
    return runs;
}

std::optional<RunTimes> timeRuns(int runs, const std::function<bool()>& work) {
    if (!work()) return std::nullopt;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) return std::nullopt;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return RunTimes{runs, median, times.front()};
}

}  // namespace nuvrel::cli
