#include "core/session/SessionEntry.h"

#include <vector>

namespace nuvrel {

SessionMessage SessionEntry::asSessionMessage() const {
    if (role == "user") return {role, query.value_or(""), timestamp};
    std::vector<std::string> parts;
    if (resolvedElement) parts.push_back(*resolvedElement);
    if (tier) parts.push_back("tier " + std::to_string(*tier));
    if (feedback) parts.push_back(*feedback);
    std::string content;
    for (std::size_t i = 0; i < parts.size(); ++i) content += (i ? ", " : "") + parts[i];
    return {role, parts.empty() ? "no result" : content, timestamp};
}

}  // namespace nuvrel
