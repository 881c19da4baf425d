#include "platform/linux/atspi/AtspiPeerAddress.h"

#include <vector>

namespace nuvrel::atspi {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// D-Bus address values escape every byte outside a small set as %hh.
std::optional<std::string> unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '%') {
            if (i + 2 >= value.size()) return std::nullopt;
            const int hi = hexValue(value[i + 1]), lo = hexValue(value[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
            out.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<PeerSocket> parsePeerAddress(std::string_view address) {
    constexpr std::string_view prefix = "unix:";
    if (address.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::optional<PeerSocket> socket;
    bool guid = false;
    std::string_view rest = address.substr(prefix.size());
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = pair.substr(0, equals);
        auto value = unescape(pair.substr(equals + 1));
        // A semicolon (a list of addresses) or a NUL never survives: neither is allowed unescaped
        // and an escaped NUL would cut the path short.
        if (!value || value->empty() || value->find('\0') != std::string::npos) return std::nullopt;
        if (key == "path" || key == "abstract") {
            if (socket) return std::nullopt;
            socket = PeerSocket{std::move(*value), key == "abstract"};
        } else if (key == "guid" && !guid) {
            guid = true;
        } else {
            return std::nullopt;
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return socket;
}

}  // namespace nuvrel::atspi
