#pragma once
// The framing of sway's IPC (the i3 protocol): "i3-ipc", the payload's length and the message
// type as 32-bit numbers in the host's byte order, then the JSON payload. Events carry the
// high bit in their type. Pure: no sockets here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::sway {

enum class MessageType : std::uint32_t {
    RunCommand = 0,
    GetWorkspaces = 1,
    Subscribe = 2,
    GetOutputs = 3,
    GetTree = 4,
    GetVersion = 7,
};

enum class EventType : std::uint32_t {
    Workspace = 0,
    Output = 1,
    Window = 3,
    Binding = 5,
    Shutdown = 6,
};

inline constexpr std::uint32_t kEventBit = 0x80000000u;
inline constexpr std::size_t kHeaderSize = 14;
// A sway tree with hundreds of windows is a few megabytes; anything far larger is not sway.
inline constexpr std::uint32_t kMaxPayload = 64u << 20;

struct Message {
    std::uint32_t type = 0;  // a MessageType, or an EventType with kEventBit
    std::string payload;

    bool isEvent() const { return (type & kEventBit) != 0; }
    std::uint32_t eventType() const { return type & ~kEventBit; }
};

std::string encodeMessage(MessageType type, std::string_view payload);

// Collects bytes as they arrive and hands out whole messages.
class FrameReader {
  public:
    void append(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message, or nothing while one is incomplete. Throws std::runtime_error
    // when the stream is not sway's framing (wrong magic, oversized payload): the connection
    // cannot be trusted after that.
    std::optional<Message> next();
    std::size_t buffered() const { return buffer_.size(); }

  private:
    std::string buffer_;
};

}  // namespace nuvrel::sway
