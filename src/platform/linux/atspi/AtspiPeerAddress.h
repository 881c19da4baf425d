#pragma once
// The address an application offers for a direct accessibility connection comes from that
// application, so it is untrusted: only a single local socket is accepted. Other transports
// would have us run a program (unixexec:) or reach across the network (tcp:).

#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::atspi {

struct PeerSocket {
    std::string name;       // the unescaped path, or the abstract name without the leading NUL
    bool abstract = false;  // a name in the abstract namespace rather than a file
    bool operator==(const PeerSocket&) const = default;
};

// "unix:path=..." or "unix:abstract=..." (a "guid=" key may follow); nothing else.
std::optional<PeerSocket> parsePeerAddress(std::string_view address);

}  // namespace nuvrel::atspi
