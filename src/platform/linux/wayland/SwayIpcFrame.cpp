#include "platform/linux/wayland/SwayIpcFrame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nuvrel::sway {

namespace {
constexpr std::string_view kMagic = "i3-ipc";
}

std::string encodeMessage(MessageType type, std::string_view payload) {
    if (payload.size() > kMaxPayload) throw std::length_error("sway IPC payload too large");
    std::string out(kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto code = static_cast<std::uint32_t>(type);
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(reinterpret_cast<const char*>(&code), sizeof code);
    out.append(payload);
    return out;
}

std::optional<Message> FrameReader::next() {
    if (buffer_.size() < kHeaderSize) {
        // A wrong first byte is already a wrong stream; say so before more arrives.
        const std::size_t n = std::min(buffer_.size(), kMagic.size());
        if (buffer_.compare(0, n, kMagic.substr(0, n)) != 0)
            throw std::runtime_error("not a sway IPC stream");
        return std::nullopt;
    }
    if (buffer_.compare(0, kMagic.size(), kMagic) != 0)
        throw std::runtime_error("not a sway IPC stream");
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::memcpy(&length, buffer_.data() + kMagic.size(), sizeof length);
    std::memcpy(&type, buffer_.data() + kMagic.size() + sizeof length, sizeof type);
    if (length > kMaxPayload) throw std::runtime_error("sway IPC message too large");
    if (buffer_.size() < kHeaderSize + length) return std::nullopt;
    Message message{type, buffer_.substr(kHeaderSize, length)};
    buffer_.erase(0, kHeaderSize + length);
    return message;
}

}  // namespace nuvrel::sway
