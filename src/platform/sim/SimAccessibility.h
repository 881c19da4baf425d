#pragma once
// The simulated desktop's accessibility trees. A test builds applications out of typed nodes;
// reads of any element can be made to fail, as real applications' do.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/AccessibilityPort.h"

namespace nuvrel {

class SimAccessibility final : public AccessibilityPort {
  public:
    bool isProcessTrusted() override;
    AXElement applicationElement(std::int64_t pid) override;
    // With the reason set by setIncompleteRead, as a real read cut short gives it.
    AXTreeRead readApplication(std::int64_t pid) override;
    // Without trust every read fails, as the platform does without the permission.
    std::optional<AccessibleNode> readNode(const AXElement& element) override;

    // A new element with an empty node.
    AXElement createElement();
    // The application element of `pid` (role application), created on first use.
    AXElement addApplication(std::int64_t pid);
    // Changes the element's node in place.
    void update(const AXElement& element, const std::function<void(AccessibleNode&)>& change);
    // Reads of the element fail from now on.
    void failReads(const AXElement& element);
    void appendChild(const AXElement& parent, const AXElement& child);
    // A child with role, title and frame set, appended to the parent.
    AXElement addChild(const AXElement& parent, const ElementRole& role, const std::string& title,
                       const Rect& frame);
    // A window appended to the application's children (its windows).
    AXElement addWindow(const AXElement& application, const std::string& title, const Rect& frame);

    void setTrusted(bool trusted);
    // Reads of `pid`'s tree come out incomplete for `reason` (absent: whole again).
    void setIncompleteRead(std::int64_t pid, std::optional<std::string> reason);
    // readApplication calls answered so far.
    std::size_t treeReadCount() const;
    // Node reads answered so far (including failed ones).
    std::size_t readCount() const;

  private:
    mutable std::mutex mutex_;
    bool trusted_ = true;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::int64_t, std::uint64_t> applications_;
    std::unordered_map<std::uint64_t, AccessibleNode> nodes_;
    std::set<std::uint64_t> failing_;
    std::size_t reads_ = 0;
    std::size_t treeReads_ = 0;
    std::unordered_map<std::int64_t, std::string> incomplete_;
};

}  // namespace nuvrel
