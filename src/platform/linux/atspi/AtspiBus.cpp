#include "platform/linux/atspi/AtspiBus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "platform/linux/atspi/AtspiPeerAddress.h"

namespace nuvrel::atspi {
namespace {

constexpr std::uint64_t kSessionTimeoutUsec = 1'000'000;
// The bus-level timeout is only a backstop; batches stop on their own stall limit.
constexpr std::uint64_t kCallTimeoutUsec = 10'000'000;
constexpr std::size_t kMaxInFlight = 4096;

struct Pending {
    BusCall* call;
    int* outstanding;
    std::chrono::steady_clock::time_point* lastReply;
};

int onReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* p = static_cast<Pending*>(userdata);
    p->call->reply.reset(sd_bus_message_ref(m));
    --*p->outstanding;
    *p->lastReply = std::chrono::steady_clock::now();
    return 1;
}

std::optional<std::string> a11yAddress(bool& enabled, std::string& error) {
    enabled = false;
    sd_bus* session = nullptr;
    if (sd_bus_open_user(&session) < 0) {
        error = "no D-Bus session bus";
        return std::nullopt;
    }
    sd_bus_set_method_call_timeout(session, kSessionTimeoutUsec);
    std::optional<std::string> address;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                           nullptr, &reply, "") >= 0) {
        const char* a = nullptr;
        if (sd_bus_message_read(reply, "s", &a) > 0 && a && *a) address = a;
        sd_bus_message_unref(reply);
    } else {
        error = "the session bus has no org.a11y.Bus";
    }
    int on = 0;
    if (sd_bus_get_property_trivial(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                                    "IsEnabled", nullptr, 'b', &on) >= 0) {
        enabled = on != 0;
    }
    sd_bus_flush_close_unref(session);
    return address;
}

}  // namespace

bool succeeded(const BusCall& call) {
    return call.reply && !sd_bus_message_is_method_error(call.reply.get(), nullptr);
}

std::unique_ptr<AtspiBus> AtspiBus::connect(std::string& error) {
    bool enabled = false;
    std::optional<std::string> address;
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) {
        address = env;
        std::string ignored;
        a11yAddress(enabled, ignored);
    } else {
        address = a11yAddress(enabled, error);
    }
    if (!address) return nullptr;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        error = "cannot create a D-Bus connection";
        return nullptr;
    }
    sd_bus_set_address(bus, address->c_str());
    sd_bus_set_bus_client(bus, 1);
    sd_bus_set_method_call_timeout(bus, kSessionTimeoutUsec);
    if (sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        error = "cannot connect to the accessibility bus at " + *address;
        return nullptr;
    }
    return std::unique_ptr<AtspiBus>(new AtspiBus(bus, enabled));
}

std::unique_ptr<AtspiBus> AtspiBus::connectPeer(const std::string& address, std::int64_t pid) {
    const auto target = parsePeerAddress(address);
    if (!target) {
        nvLog(LogLevel::warning, LogCategory::accessibility,
              "AX: refusing application bus address of application %lld",
              static_cast<long long>(pid));
        return nullptr;
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    const std::size_t offset = target->abstract ? 1 : 0;  // abstract names start with a NUL
    if (target->name.size() + offset >= sizeof sa.sun_path) return nullptr;
    std::memcpy(sa.sun_path + offset, target->name.data(), target->name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               target->name.size() + (target->abstract ? 0 : 1));
    // Non-blocking: a listener whose backlog is full must not hold up the caller.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    // Only the application itself, running as us, may be at the other end: a socket left by
    // anyone else would hear every request we make.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != getuid() ||
        peer.pid != pid) {
        close(fd);
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        close(fd);
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, kSessionTimeoutUsec);
    if (sd_bus_set_fd(bus, fd, fd) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);  // closes the descriptor once it was handed over
        return nullptr;
    }
    return std::unique_ptr<AtspiBus>(new AtspiBus(bus, true, true));
}

AtspiBus::~AtspiBus() {
    sd_bus_flush_close_unref(bus_);
}

bool AtspiBus::isOpen() const {
    return sd_bus_is_open(bus_) > 0;
}

bool AtspiBus::callAll(std::vector<BusCall>& calls, std::chrono::milliseconds stall) {
    for (std::size_t start = 0; start < calls.size(); start += kMaxInFlight) {
        const std::size_t end = std::min(calls.size(), start + kMaxInFlight);
        int outstanding = 0;
        auto lastReply = std::chrono::steady_clock::now();
        std::vector<Pending> pending(end - start);
        std::vector<sd_bus_slot*> slots;
        slots.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            BusCall& c = calls[i];
            sd_bus_message* m = nullptr;
            if (sd_bus_message_new_method_call(bus_, &m, peer_ ? nullptr : c.destination.c_str(),
                                               c.path.c_str(), c.interface, c.member) < 0) {
                continue;
            }
            if (c.append && c.append(m) < 0) {
                sd_bus_message_unref(m);
                continue;
            }
            pending[i - start] = {&c, &outstanding, &lastReply};
            sd_bus_slot* slot = nullptr;
            if (sd_bus_call_async(bus_, &slot, m, onReply, &pending[i - start], kCallTimeoutUsec) >=
                0) {
                slots.push_back(slot);
                ++outstanding;
            }
            sd_bus_message_unref(m);
        }
        bool ok = true;
        lastReply = std::chrono::steady_clock::now();
        while (outstanding > 0) {
            int r = sd_bus_process(bus_, nullptr);
            if (r < 0) {
                ok = false;
                break;
            }
            if (r > 0) continue;
            auto idle = std::chrono::steady_clock::now() - lastReply;
            if (idle >= stall) {
                ok = false;
                break;
            }
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(stall - idle);
            if (sd_bus_wait(bus_, static_cast<std::uint64_t>(left.count()) + 1) < 0) {
                ok = false;
                break;
            }
        }
        // Unanswered calls are dropped: their replies, if they ever come, find no slot.
        for (sd_bus_slot* s : slots) sd_bus_slot_unref(s);
        if (!ok) return false;
    }
    return true;
}

std::optional<std::int64_t> AtspiBus::pidOf(const std::string& uniqueName,
                                            std::chrono::milliseconds stall) {
    auto cached = pids_.find(uniqueName);
    if (cached != pids_.end()) return cached->second;
    std::vector<BusCall> calls(1);
    calls[0] = {"org.freedesktop.DBus",
                "/org/freedesktop/DBus",
                "org.freedesktop.DBus",
                "GetConnectionUnixProcessID",
                [&uniqueName](sd_bus_message* m) {
                    return sd_bus_message_append(m, "s", uniqueName.c_str());
                },
                nullptr};
    if (!callAll(calls, stall) || !succeeded(calls[0])) return std::nullopt;
    std::uint32_t pid = 0;
    if (sd_bus_message_read(calls[0].reply.get(), "u", &pid) <= 0) return std::nullopt;
    pids_[uniqueName] = pid;
    return pid;
}

}  // namespace nuvrel::atspi
