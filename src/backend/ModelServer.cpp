#include "backend/ModelServer.h"

#include <algorithm>

#include "core/text/Trim.h"

namespace nuvrel::ModelServer {

namespace {

// Trimmed, without trailing slashes, scheme and host in lower case (the path keeps its case).
std::string canonical(std::string_view url) {
    std::string_view text = text::trimmed(url);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    std::string out(text);
    const auto schemeEnd = out.find("://");
    const auto hostEnd =
        schemeEnd == std::string::npos ? 0 : out.find_first_of("/?#", schemeEnd + 3);
    const auto end = hostEnd == std::string::npos ? out.size() : hostEnd;
    std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(end), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

}  // namespace

std::string baseURL(std::string_view saved, const Environment& env) {
    if (auto value = env.nonEmpty(kBaseURLVariable)) return *value;
    if (!text::trimmed(saved).empty()) return std::string(text::trimmed(saved));
    return std::string(routerBaseURL);
}

bool isOwnServer(std::string_view baseURL) {
    const std::string address = canonical(baseURL);
    return !address.empty() && address != canonical(routerBaseURL);
}

bool isSameServer(std::string_view first, std::string_view second) {
    const std::string a = canonical(first);
    return !a.empty() && a == canonical(second);
}

std::string keyFor(std::string_view address, std::string_view storedKey,
                   std::string_view storedKeyAddress, std::string_view environmentKey) {
    if (!storedKey.empty() && isSameServer(address, storedKeyAddress)) {
        return std::string(storedKey);
    }
    if (!environmentKey.empty() && !isOwnServer(address)) return std::string(environmentKey);
    return {};
}

}  // namespace nuvrel::ModelServer
