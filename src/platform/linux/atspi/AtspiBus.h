#pragma once
// A connection to the accessibility bus (found through the session bus's org.a11y.Bus) with
// batched method calls: every call of a batch is written at once and the replies are gathered
// as they come, so a round costs one round trip however many calls it holds. A batch gives up
// when no reply has arrived for `stall`: a frozen application costs its caller no more.

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::atspi {

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct BusCall {
    std::string destination;
    std::string path;
    const char* interface = nullptr;
    const char* member = nullptr;
    std::function<int(sd_bus_message*)> append;  // arguments, may be empty
    Message reply;                               // set when answered (possibly an error)
};

// Whether a reply is present and not an error.
bool succeeded(const BusCall& call);

class AtspiBus {
  public:
    // Null with `error` set when neither the session bus nor $AT_SPI_BUS_ADDRESS leads to one.
    static std::unique_ptr<AtspiBus> connect(std::string& error);
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // Sends every call, then waits for the replies. False when the wait stalled (calls then
    // keep no reply) or the connection failed. Not thread-safe: the owner serializes use.
    bool callAll(std::vector<BusCall>& calls, std::chrono::milliseconds stall);

    // A direct connection to one application's own server (Application.GetApplicationBusAddress,
    // as libatspi uses): no bus daemon relays the calls. Calls on it carry no destination.
    // Null unless `address` is one local socket whose other end is process `pid`, run by us.
    static std::unique_ptr<AtspiBus> connectPeer(const std::string& address, std::int64_t pid);
    bool isPeer() const { return peer_; }

    // The process behind a unique bus name (asked of the bus daemon, remembered).
    std::optional<std::int64_t> pidOf(const std::string& uniqueName,
                                      std::chrono::milliseconds stall);

    // org.a11y.Status.IsEnabled on the session bus (false when it cannot be read).
    bool accessibilityEnabled() const { return enabled_; }

    // False once the connection has ended (the bus went away, a call found it gone): a new
    // connect() reaches the bus that replaced it.
    bool isOpen() const;

  private:
    explicit AtspiBus(sd_bus* bus, bool enabled, bool peer = false)
        : bus_(bus), enabled_(enabled), peer_(peer) {}
    sd_bus* bus_;
    bool enabled_;
    bool peer_;
    std::map<std::string, std::int64_t> pids_;
};

}  // namespace nuvrel::atspi
