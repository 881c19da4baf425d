#pragma once
// The one way a fuzz target reports a broken promise: abort, which libFuzzer and the corpus
// replay both treat as a failure.

#include <cstdlib>

namespace nuvrel::fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace nuvrel::fuzz
