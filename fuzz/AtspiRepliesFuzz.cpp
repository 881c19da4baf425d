// Feeds arbitrary bytes as the answer of an AT-SPI call: the input is a signature (picked
// from the ones the adapter asks for, or spelled out) and a body, sent as a method return
// through a real sd-bus connection, so the message is judged exactly as one from an
// application would be. Every reader of the adapter then reads it; none may crash, read out
// of bounds or hang, whatever the body holds.
//
// Input: byte 0 < kKnownCount picks a known signature and the rest is the body; otherwise
// byte 1 is the length n of a signature that follows, then the body.

#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiReplies.h"

using namespace nuvrel;
using fuzz::check;

namespace {

constexpr const char* kKnown[] = {
    "a((so)(so)(so)iiassusau)", "au", "as", "a(so)", "v", "u", "s", "(iiii)", "a{ss}",
};
constexpr std::size_t kKnownCount = std::size(kKnown);

void pad8(std::string& out) {
    while (out.size() % 8) out.push_back('\0');
}

void putU32(std::string& out, std::uint32_t v) {
    char bytes[4];
    std::memcpy(bytes, &v, 4);  // little endian, as the header's 'l' says
    out.append(bytes, 4);
}

// A little-endian METHOD_RETURN answering serial 1.
std::string methodReturn(std::string_view signature, std::string_view body) {
    std::string fields;
    fields += std::string("\x05\x01u\0", 4);  // REPLY_SERIAL
    putU32(fields, 1);
    if (!signature.empty()) {
        fields += std::string("\x08\x01g\0", 4);  // SIGNATURE
        fields.push_back(static_cast<char>(signature.size()));
        fields.append(signature);
        fields.push_back('\0');
    }
    std::string message{'l', '\x02', '\0', '\x01'};  // endianness, type, flags, version
    putU32(message, static_cast<std::uint32_t>(body.size()));
    putU32(message, 2);
    putU32(message, static_cast<std::uint32_t>(fields.size()));
    message += fields;
    pad8(message);
    message.append(body);
    return message;
}

int keep(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto** slot = static_cast<sd_bus_message**>(userdata);
    if (!*slot) *slot = sd_bus_message_ref(m);
    return 1;
}

// Delivers the bytes through a server-side sd-bus connection; the parsed message, or null when
// sd-bus refused it.
sd_bus_message* receive(const std::string& wire) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    const std::string hello = std::string("\0AUTH ANONYMOUS\r\nBEGIN\r\n", 24) + wire;
    std::size_t written = 0;
    while (written < hello.size()) {
        const ssize_t n = ::write(fds[1], hello.data() + written, hello.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    static const sd_id128_t id = [] {
        sd_id128_t v{};
        sd_id128_randomize(&v);
        return v;
    }();
    sd_bus* bus = nullptr;
    sd_bus_message* got = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, fds[0], fds[0]) < 0) {
        ::close(fds[0]);  // not taken over by the connection
    } else if (sd_bus_set_server(bus, 1, id) >= 0 && sd_bus_set_anonymous(bus, 1) >= 0 &&
               sd_bus_add_filter(bus, nullptr, keep, &got) >= 0 && sd_bus_start(bus) >= 0) {
        for (int i = 0; i < 64 && !got; ++i) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0) break;
            if (r == 0 && sd_bus_wait(bus, 0) < 0) break;
        }
    }
    if (bus) sd_bus_close_unref(bus);
    ::close(fds[1]);
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view signature;
    if (static_cast<std::uint8_t>(input[0]) < kKnownCount) {
        signature = kKnown[static_cast<std::uint8_t>(input[0])];
        input.remove_prefix(1);
    } else {
        if (size < 2) return 0;
        const std::size_t n = static_cast<std::uint8_t>(input[1]);
        input.remove_prefix(2);
        if (n > input.size()) return 0;
        signature = input.substr(0, n);
        input.remove_prefix(n);
    }
    sd_bus_message* m = receive(methodReturn(signature, input));
    if (!m) return 0;

    auto fresh = [m] {
        check(sd_bus_message_rewind(m, 1) >= 0);
        return m;
    };
    if (auto contents = atspi::readCacheItems(fresh(), 1000, atspi::State::showing)) {
        check(contents->decoded <= 1000);
        for (const auto& [parent, kids] : contents->showingByParent) {
            for (const auto& item : kids) check(!item.path.empty() && item.path[0] == '/');
        }
    }
    atspi::readStates(fresh());
    atspi::readInterfaces(fresh());
    for (const auto& ref : atspi::readRefs(fresh())) check(!ref.path.empty());
    atspi::readVariantString(fresh());
    atspi::readRole(fresh());
    atspi::readString(fresh());
    atspi::readDoubleVariant(fresh());
    atspi::readExtents(fresh());
    for (const auto& path : atspi::readControlledPaths(fresh())) check(!path.empty());
    if (auto placeholder = atspi::readPlaceholder(fresh())) check(!placeholder->empty());
    sd_bus_message_unref(m);
    return 0;
}
