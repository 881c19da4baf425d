#pragma once
// Random (version 4) UUIDs for temporary file names and record identifiers.

#include <array>
#include <cstdint>
#include <string>

namespace nuvrel {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A new random UUID from the system's entropy source.
    static Uuid random();

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": the canonical form in upper case, as file names
    // and identifiers use it.
    std::string uuidString() const;
    // The same form in lower case, for wire formats that expect it.
    std::string lowercaseString() const;

    bool operator==(const Uuid&) const = default;
};

}  // namespace nuvrel
