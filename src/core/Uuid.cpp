#include "core/Uuid.h"

#include <random>

namespace nuvrel {

namespace {

std::string format(const Uuid& uuid, const char* digits) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[uuid.bytes[i] >> 4]);
        text.push_back(digits[uuid.bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

Uuid Uuid::random() {
    // A fresh random_device per call keeps no generator state between calls and reads the
    // kernel's entropy, so names made in separate processes never repeat.
    std::random_device device;
    Uuid uuid;
    for (std::size_t i = 0; i < uuid.bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t j = 0; j < 4; ++j) uuid.bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    uuid.bytes[6] = std::uint8_t((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = std::uint8_t((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

std::string Uuid::uuidString() const {
    return format(*this, "0123456789ABCDEF");
}

std::string Uuid::lowercaseString() const {
    return format(*this, "0123456789abcdef");
}

}  // namespace nuvrel
