#pragma once
// Reading the answers of AT-SPI calls. Every answer comes from another program and may hold
// anything: each reader checks what it reads, reads nothing past a mismatch, and gives an
// empty or absent result rather than a partial one it cannot trust.

#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvrel::atspi {

// One element of a Cache.GetItems answer.
struct CacheItem {
    std::string path, parent;
    int indexInParent = 0;
    int childCount = 0;
    std::uint32_t interfaces = 0;
    std::string name, description;
    std::uint32_t role = 0;
    std::uint64_t states = 0;
};

// An (so) reference to an accessible: its connection's name and object path.
struct AccessibleRef {
    std::string name;
    std::string path;
};

// A Cache.GetItems answer as far as it was decoded: the application's own item, the items with
// the kept state (SHOWING, or VISIBLE for toolkits that never set SHOWING) under their parents
// (only those can be kept), and how many children of each parent the answer listed at all,
// hidden ones included.
struct CacheContents {
    std::optional<CacheItem> root;
    std::unordered_map<std::string, std::vector<CacheItem>> showingByParent;
    std::unordered_map<std::string, std::size_t> listedByParent;
    std::size_t decoded = 0;
};

// Cache.GetItems as GTK and Firefox answer it: a((so)(so)(so)iiassusau). Others (Qt 6.4 sends
// another signature with no items) count as no cache; a list broken halfway is absent.
// Decoding stops after `maxItems` items: the rest of the answer is never read.
std::optional<CacheContents> readCacheItems(sd_bus_message* m, std::size_t maxItems, int keptState);
// GetState: the two words of the state set; 0 when unreadable.
std::uint64_t readStates(sd_bus_message* m);
// GetInterfaces: the interfaces the element names, as Iface bits.
std::uint32_t readInterfaces(sd_bus_message* m);
// GetChildren and the registry's list: the references, without the null object.
std::vector<AccessibleRef> readRefs(sd_bus_message* m);
// Properties.Get of a string property.
std::optional<std::string> readVariantString(sd_bus_message* m);
// GetRole.
std::optional<std::uint32_t> readRole(sd_bus_message* m);
// Text.GetText and GetApplicationBusAddress: one string.
std::optional<std::string> readString(sd_bus_message* m);
// Properties.Get of Value.CurrentValue.
std::optional<double> readDoubleVariant(sd_bus_message* m);

struct Extents {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
// Component.GetExtents.
std::optional<Extents> readExtents(sd_bus_message* m);
// GetRelationSet: the targets of its CONTROLLER_FOR relations (a tab's page), as paths.
std::vector<std::string> readControlledPaths(sd_bus_message* m);
// GetAttributes: the "placeholder-text" attribute when present and not empty.
std::optional<std::string> readPlaceholder(sd_bus_message* m);

}  // namespace nuvrel::atspi
