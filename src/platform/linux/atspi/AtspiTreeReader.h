#pragma once
// Reads one application's tree in bulk. Toolkits that keep an AT-SPI cache (GTK) answer
// Cache.GetItems with most of the tree in one call; what it lacks, and whole trees of toolkits
// without it (Qt), are walked breadth first with every request of a level sent at once. Only
// SHOWING elements are kept, and only below SHOWING parents; GTK 4 never sets SHOWING, so its
// VISIBLE elements are kept instead (AtspiGtk4 narrows them to what the screen shows).
// LibreOffice is walked without its cache, and its closed menus are not opened.
//
// Never calls Properties.GetAll or Introspect on an accessible: Qt 6.4 crashes on both.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/linux/atspi/AtspiBus.h"
#include "platform/linux/atspi/AtspiSnapshot.h"

namespace nuvrel::atspi {

struct TreeLimits {
    int maxDepth = 24;            // the application is depth 0
    std::size_t maxNodes = 2000;  // bounds the work on huge trees (tables, long lists)
    // Items of a Cache.GetItems reply decoded at most; the application chooses how many it
    // sends. Elements whose children lie past this are asked for them one by one instead.
    std::size_t maxCacheItems = 10000;
    std::chrono::milliseconds stall{250};
};

class AtspiTreeReader {
  public:
    AtspiTreeReader(AtspiBus& bus, std::string busName, TreeLimits limits = {});

    // Nodes in breadth-first order, the application first. When the application stops
    // answering in the middle (frozen), the read ends after one stall with every element whose
    // replies came; stalled() then tells.
    std::vector<AtspiNode> read();
    bool stalled() const { return stalled_; }
    // Why the last read may have missed a password field: a cut of the walk (size or depth
    // limit) below which nothing is known, or a password field the cache lists as SHOWING that
    // was not kept (under a hidden parent, past a limit). Absent when nothing was missed.
    const std::optional<std::string>& missed() const { return missed_; }
    bool usedCache() const { return usedCache_; }
    // Items of the cache reply decoded by the last read.
    std::size_t cacheItemsDecoded() const { return cacheItemsDecoded_; }
    int rounds() const { return rounds_; }
    // The toolkit's name and version as the application gave them in the last read.
    const std::string& toolkit() const { return toolkit_; }
    const std::string& toolkitVersion() const { return toolkitVersion_; }

  private:
    struct Candidate {
        std::string path;
        int parent;
        int depth;
        std::uint64_t states;  // once asked
    };
    bool fromCache(std::vector<AtspiNode>& nodes, std::vector<int>& expand);
    // Asks the page tabs among `nodes` which pages they control; false when the round stalled.
    bool readTabs(std::vector<AtspiNode>& nodes);
    bool walk(std::vector<AtspiNode>& nodes, std::vector<int> details, std::vector<int> expand,
              std::vector<Candidate> candidates);

    AtspiBus& bus_;
    std::string busName_;
    TreeLimits limits_;
    std::unordered_set<std::string> seen_;  // paths already met in this read
    std::string toolkit_, toolkitVersion_;
    int keptState_ = 0;              // the state an element needs to be kept
    bool readsTabs_ = false;         // whether page tabs are asked which pages they control
    bool skipsClosedMenus_ = false;  // whether the items of unselected menus are left unread
    std::unordered_set<std::string> tabsAsked_;
    bool usedCache_ = false;
    bool stalled_ = false;
    std::optional<std::string> missed_;
    std::size_t cacheItemsDecoded_ = 0;
    int rounds_ = 0;
};

}  // namespace nuvrel::atspi
