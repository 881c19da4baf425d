#pragma once
// The little URL handling the network clients need.

#include <string>
#include <string_view>

namespace nuvrel {

// True for an absolute http(s) URL (scheme in any case) with a host after any user part and no
// blanks or control characters: what the clients accept as a usable address.
bool isUsableHttpUrl(std::string_view url);

// Percent-encodes a value for use inside a query item. Everything outside the unreserved
// characters and the harmless query punctuation is encoded, including "&", "=", "+" and "#",
// which would otherwise end or change the item.
std::string percentEncodeQueryValue(std::string_view value);

}  // namespace nuvrel
