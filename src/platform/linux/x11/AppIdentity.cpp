#include "platform/linux/x11/AppIdentity.h"

#include <algorithm>

namespace nuvrel::x11 {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

AppIdentity fromEntry(const DesktopEntry& entry, std::string_view locale,
                      const WindowFacts& facts) {
    std::string name = displayName(entry, locale);
    if (name.empty()) name = facts.wmClass;
    return {entry.id, name.empty() ? std::nullopt : std::optional<std::string>(name)};
}

}  // namespace

AppIdentity resolveIdentity(const WindowFacts& facts, const DesktopIndex& index,
                            std::string_view locale) {
    auto fallbackName = [&]() -> std::optional<std::string> {
        if (!facts.wmClass.empty()) return facts.wmClass;
        if (!facts.wmInstance.empty()) return facts.wmInstance;
        return std::nullopt;
    };
    if (facts.flatpakId && !facts.flatpakId->empty()) {
        if (auto* e = index.byId(*facts.flatpakId)) return fromEntry(*e, locale, facts);
        return {facts.flatpakId, fallbackName()};
    }
    if (facts.gtkApplicationId && !facts.gtkApplicationId->empty()) {
        if (auto* e = index.byId(*facts.gtkApplicationId)) return fromEntry(*e, locale, facts);
    }
    for (std::string_view cls :
         {std::string_view(facts.wmClass), std::string_view(facts.wmInstance)}) {
        if (auto* e = index.byStartupWMClass(cls)) return fromEntry(*e, locale, facts);
    }
    for (std::string_view program :
         {std::string_view(facts.program), std::string_view(facts.argv0)}) {
        if (auto* e = index.byExec(program)) return fromEntry(*e, locale, facts);
    }
    if (facts.gtkApplicationId && !facts.gtkApplicationId->empty()) {
        return {facts.gtkApplicationId, fallbackName()};
    }
    for (const std::string& cls : {facts.wmInstance, facts.wmClass}) {
        if (cls.empty()) continue;
        if (auto* e = index.byId(cls)) return fromEntry(*e, locale, facts);
        if (auto* e = index.byId(lower(cls))) return fromEntry(*e, locale, facts);
    }
    if (!facts.wmClass.empty()) return {facts.wmClass, fallbackName()};
    if (!facts.wmInstance.empty()) return {facts.wmInstance, fallbackName()};
    return {};
}

std::optional<std::string> flatpakIdFromInfo(std::string_view info) {
    bool inApplication = false;
    std::size_t pos = 0;
    while (pos < info.size()) {
        auto end = info.find('\n', pos);
        if (end == std::string_view::npos) end = info.size();
        std::string_view line = info.substr(pos, end - pos);
        pos = end + 1;
        if (line.starts_with("[")) {
            inApplication = line == "[Application]";
        } else if (inApplication && line.starts_with("name=")) {
            return std::string(line.substr(5));
        }
    }
    return std::nullopt;
}

}  // namespace nuvrel::x11
