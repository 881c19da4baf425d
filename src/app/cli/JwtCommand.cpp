#include <charconv>
#include <iostream>
#include <string>

#include "app/cli/Commands.h"
#include "backend/Jwt.h"
#include "core/runtime/Clock.h"

namespace nuvrel::cli {

// jwt expired TOKEN|- [--now EPOCH]: whether the token counts as expired (30 s margin), judged
// at EPOCH seconds or now. "-" reads the token from standard input: a command line is visible
// to every local user (ps, /proc), standard input is not.
int runJwt(const std::vector<std::string>& args) {
    const Command& self = *findCommand("jwt");
    if (args.empty()) return usageError(self, "missing subcommand");
    if (args[0] != "expired") return usageError(self, "unknown subcommand: " + args[0]);
    if (args.size() < 2) return usageError(self, "missing TOKEN");
    std::string token = args[1];
    if (token == "-") {
        std::getline(std::cin, token);
        while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
    }

    SystemTime now = SystemClock::shared().wallNow();
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] != "--now") return usageError(self, "unexpected argument: " + args[i]);
        if (i + 1 >= args.size()) return usageError(self, "--now needs EPOCH seconds");
        const std::string& text = args[++i];
        double seconds = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (ec != std::errc() || end != text.data() + text.size()) {
            return usageError(self, "--now needs EPOCH seconds, got: " + text);
        }
        now = SystemTime{} + std::chrono::duration_cast<SystemTime::duration>(
                                 std::chrono::duration<double>(seconds));
    }
    std::cout << (Jwt::isExpired(token, now) ? "true" : "false") << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
