// Feeds arbitrary bytes as the lines of a .env file. Every variable set must have a name and a
// value that a real environment can hold: non-empty, no line break, no "=" in the name, no blank at
// either end; and a variable already set is never replaced.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "backend/EnvLoader.h"
#include "core/Environment.h"

using namespace nuvrel;
using fuzz::check;

namespace {

bool blankAtEnds(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return blank(s.front()) || blank(s.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MapEnvironment env(std::map<std::string, std::string>{{"HOME", "/home/kept"}});
    EnvLoader::parse(text, env);
    check(env.get("HOME") == "/home/kept");
    for (const auto& [name, value] : env.values()) {
        check(!name.empty() && !value.empty());
        check(name.find_first_of("=\r\n") == std::string::npos);
        check(value.find_first_of("\r\n") == std::string::npos);
        check(!blankAtEnds(name) && !blankAtEnds(value));
    }
    return 0;
}
