// Feeds arbitrary bytes as the stream from sway's IPC socket: the framing splits it into
// messages, and each payload goes to the parser of its message type (any parser when the type
// is one we never ask for). None may crash or hang, and what they return keeps its promises:
// no window or screen of negative size, screens with a positive scale, tags only from the
// narrow alphabet that may go back into a sway command.
//
// Input: the bytes as sway would send them, headers and payloads.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/linux/wayland/SwayBindings.h"
#include "platform/linux/wayland/SwayIpcFrame.h"
#include "platform/linux/wayland/SwayReplies.h"

using namespace nuvrel;
using namespace nuvrel::sway;
using fuzz::check;

namespace {

void checkRect(const Rect& r) {
    check(r.width >= 0 && r.height >= 0);
}

void checkWindows(const std::vector<SwayWindow>& windows) {
    for (const auto& w : windows) {
        checkRect(w.frame);
        checkRect(w.content);
        check(w.pid >= 0);
    }
}

void checkScreens(const std::vector<SwayScreen>& screens) {
    for (const auto& s : screens) {
        check(s.frame.width > 0 && s.frame.height > 0);
        checkRect(s.usable);
        check(s.scale > 0);
    }
}

void parseAs(std::uint32_t type, std::string_view payload) {
    const bool any = type > static_cast<std::uint32_t>(MessageType::GetVersion) && type < kEventBit;
    if (any || type == static_cast<std::uint32_t>(MessageType::GetTree)) {
        if (auto layout = parseTree(payload)) {
            checkWindows(layout->windows);
            checkScreens(layout->screens);
        }
    }
    if (any || type == static_cast<std::uint32_t>(MessageType::GetOutputs)) {
        if (auto screens = parseOutputs(payload)) checkScreens(*screens);
    }
    if (any || type == static_cast<std::uint32_t>(MessageType::RunCommand))
        parseCommandReply(payload);
    if (any || type == static_cast<std::uint32_t>(MessageType::Subscribe)) parseSuccess(payload);
    if (any || type == (kEventBit | static_cast<std::uint32_t>(EventType::Binding))) {
        if (auto command = parseBindingCommand(payload)) {
            if (auto tag = tagOfCommand(*command)) check(validTag(*tag));
        }
    }
    if (any || type == (kEventBit | static_cast<std::uint32_t>(EventType::Window))) {
        if (auto event = parseWindowEvent(payload); event && event->container)
            checkWindows({*event->container});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FrameReader reader;
    reader.append(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        while (auto message = reader.next()) parseAs(message->type, message->payload);
    } catch (const std::runtime_error&) {
        // A stream that is not sway's ends the connection; that is the promise.
    }
    return 0;
}
