#include "platform/linux/atspi/AtspiReplies.h"

#include <cstring>
#include <string_view>

#include "platform/linux/atspi/AtspiConstants.h"

namespace nuvrel::atspi {
namespace {

constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr std::string_view kRootPath = "/org/a11y/atspi/accessible/root";

std::uint32_t interfaceBit(std::string_view name) {
    if (name == "org.a11y.atspi.Component") return Iface::component;
    if (name == "org.a11y.atspi.Text") return Iface::text;
    if (name == "org.a11y.atspi.Value") return Iface::value;
    if (name == "org.a11y.atspi.Action") return Iface::action;
    if (name == "org.a11y.atspi.EditableText") return Iface::editableText;
    return 0;
}

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

}  // namespace

std::uint64_t readStates(sd_bus_message* m) {
    const void* data = nullptr;
    size_t size = 0;
    if (sd_bus_message_read_array(m, 'u', &data, &size) < 0 || size < 8 || !data) return 0;
    std::uint32_t words[2];
    std::memcpy(words, data, sizeof words);
    return words[0] | (std::uint64_t(words[1]) << 32);
}

std::uint32_t readInterfaces(sd_bus_message* m) {
    std::uint32_t bits = 0;
    if (sd_bus_message_enter_container(m, 'a', "s") <= 0) return 0;
    const char* name = nullptr;
    while (sd_bus_message_read(m, "s", &name) > 0) bits |= interfaceBit(text(name));
    sd_bus_message_exit_container(m);
    return bits;
}

std::vector<AccessibleRef> readRefs(sd_bus_message* m) {
    std::vector<AccessibleRef> refs;
    if (sd_bus_message_enter_container(m, 'a', "(so)") <= 0) return refs;
    const char *name = nullptr, *path = nullptr;
    while (sd_bus_message_read(m, "(so)", &name, &path) > 0) {
        if (path && std::strcmp(path, kNullPath) != 0) refs.push_back({text(name), path});
    }
    sd_bus_message_exit_container(m);
    return refs;
}

std::optional<std::string> readVariantString(sd_bus_message* m) {
    const char* s = nullptr;
    if (sd_bus_message_read(m, "v", "s", &s) <= 0 || !s) return std::nullopt;
    return std::string(s);
}

std::optional<std::uint32_t> readRole(sd_bus_message* m) {
    std::uint32_t role = 0;
    if (sd_bus_message_read(m, "u", &role) <= 0) return std::nullopt;
    return role;
}

std::optional<std::string> readString(sd_bus_message* m) {
    const char* s = nullptr;
    if (sd_bus_message_read(m, "s", &s) <= 0 || !s) return std::nullopt;
    return std::string(s);
}

std::optional<double> readDoubleVariant(sd_bus_message* m) {
    double v = 0;
    if (sd_bus_message_read(m, "v", "d", &v) <= 0) return std::nullopt;
    return v;
}

std::optional<Extents> readExtents(sd_bus_message* m) {
    Extents e;
    if (sd_bus_message_read(m, "(iiii)", &e.x, &e.y, &e.width, &e.height) <= 0) return std::nullopt;
    return e;
}

std::vector<std::string> readControlledPaths(sd_bus_message* m) {
    constexpr std::uint32_t kControllerFor = 3;  // ATSPI_RELATION_CONTROLLER_FOR
    std::vector<std::string> paths;
    if (sd_bus_message_enter_container(m, 'a', "(ua(so))") <= 0) return paths;
    while (sd_bus_message_enter_container(m, 'r', "ua(so)") > 0) {
        std::uint32_t type = 0;
        if (sd_bus_message_read(m, "u", &type) <= 0) return {};
        auto targets = readRefs(m);
        if (sd_bus_message_exit_container(m) < 0) return {};
        if (type != kControllerFor) continue;
        for (auto& ref : targets) paths.push_back(std::move(ref.path));
    }
    sd_bus_message_exit_container(m);
    return paths;
}

std::optional<std::string> readPlaceholder(sd_bus_message* m) {
    if (sd_bus_message_enter_container(m, 'a', "{ss}") <= 0) return std::nullopt;
    std::optional<std::string> placeholder;
    const char *key = nullptr, *value = nullptr;
    while (sd_bus_message_read(m, "{ss}", &key, &value) > 0) {
        if (key && value && std::strcmp(key, "placeholder-text") == 0 && *value)
            placeholder = value;
    }
    sd_bus_message_exit_container(m);
    return placeholder;
}

std::optional<CacheContents> readCacheItems(sd_bus_message* m, std::size_t maxItems,
                                            int keptState) {
    const char* signature = sd_bus_message_get_signature(m, 1);
    if (!signature || std::strcmp(signature, "a((so)(so)(so)iiassusau)") != 0) return std::nullopt;
    CacheContents contents;
    if (sd_bus_message_enter_container(m, 'a', "((so)(so)(so)iiassusau)") <= 0) return std::nullopt;
    int r = 0;
    while (contents.decoded < maxItems &&
           (r = sd_bus_message_enter_container(m, 'r', "(so)(so)(so)iiassusau")) > 0) {
        CacheItem item;
        const char *n1, *p1, *n2, *p2, *n3, *p3, *name, *description;
        if (sd_bus_message_read(m, "(so)(so)(so)ii", &n1, &p1, &n2, &p2, &n3, &p3,
                                &item.indexInParent, &item.childCount) <= 0) {
            return std::nullopt;
        }
        item.path = text(p1);
        item.parent = text(p3);
        item.interfaces = readInterfaces(m);
        if (sd_bus_message_read(m, "sus", &name, &item.role, &description) <= 0)
            return std::nullopt;
        item.states = readStates(m);
        if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
        ++contents.decoded;
        ++contents.listedByParent[item.parent];
        if (item.path == kRootPath) {
            item.name = text(name);
            item.description = text(description);
            contents.root = std::move(item);
        } else if (State::has(item.states, keptState)) {
            item.name = text(name);
            item.description = text(description);
            contents.showingByParent[item.parent].push_back(std::move(item));
        }
    }
    // A body that breaks off inside the list is not a shorter list.
    if (r < 0) return std::nullopt;
    return contents;
}

}  // namespace nuvrel::atspi
