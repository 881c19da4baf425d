#pragma once
// The simulated desktop's accessibility trees. A test builds applications out of elements and
// attributes in the core's vocabulary ("AXRole", "AXChildren", ...). Any attribute can hold a
// value of the wrong type or be made to fail, as real applications do.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
    std::optional<AXValue> copyAttribute(const AXElement& element,
                                         std::string_view attribute) override;

    // A new element without attributes.
    AXElement createElement();
    // The application element of `pid` (role "AXApplication"), created on first use.
    AXElement addApplication(std::int64_t pid);
    void setAttribute(const AXElement& element, const std::string& attribute, AXValue value);
    void removeAttribute(const AXElement& element, const std::string& attribute);
    // Reads of the attribute fail from now on, whether or not it holds a value.
    void failAttribute(const AXElement& element, const std::string& attribute);
    // Appends to "AXChildren" (replacing a value of another type).
    void appendChild(const AXElement& parent, const AXElement& child);
    // A child with role, title, "AXPosition" and "AXSize" set, appended to the parent.
    AXElement addChild(const AXElement& parent, const std::string& role, const std::string& title,
                       const Rect& frame);
    // A window ("AXWindow") appended to the application's "AXWindows" and "AXChildren".
    AXElement addWindow(const AXElement& application, const std::string& title, const Rect& frame);

    void setTrusted(bool trusted);
    // Reads of `pid`'s tree come out incomplete for `reason` (absent: whole again).
    void setIncompleteRead(std::int64_t pid, std::optional<std::string> reason);
    // readApplication calls answered so far.
    std::size_t treeReadCount() const;
    // Attribute reads answered so far (including failed ones).
    std::size_t readCount() const;

  private:
    void append(const AXElement& parent, const std::string& attribute, const AXElement& child);

    mutable std::mutex mutex_;
    bool trusted_ = true;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::int64_t, std::uint64_t> applications_;
    std::unordered_map<std::uint64_t, std::map<std::string, AXValue, std::less<>>> attributes_;
    std::unordered_map<std::uint64_t, std::set<std::string, std::less<>>> failing_;
    std::size_t reads_ = 0;
    std::size_t treeReads_ = 0;
    std::unordered_map<std::int64_t, std::string> incomplete_;
};

}  // namespace nuvrel
