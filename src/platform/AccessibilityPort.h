#pragma once
// Reading other applications' accessibility trees, in the core's vocabulary: roles such as
// "AXButton", attributes such as "AXTitle", "AXChildren", "AXPosition" (top-left global
// coordinates). Adapters translate from the platform (AT-SPI on Linux).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/records/Geometry.h"

namespace nuvrel {

// An opaque reference to one accessibility element. `id` and `context` belong to the adapter
// that made it (the context keeps e.g. a tree snapshot alive).
struct AXElement {
    std::uint64_t id = 0;
    std::shared_ptr<const void> context;
    bool valid() const { return id != 0; }
};

// One attribute value. Point and Size are already unpacked ("AXPosition", "AXSize").
using AXValue =
    std::variant<std::string, bool, double, Point, Size, AXElement, std::vector<AXElement>>;

// One read of an application's tree: its element, and why the read may have missed elements
// (it stalled, hit a size or depth limit, was refused) when it did. A missing element with no
// reason is an application that offers no tree at all.
struct AXTreeRead {
    AXElement application;
    std::optional<std::string> incomplete;
};

// What a capture learnt about the password fields of the frontmost application, and for
// which front window, so that later captures of that window need not read the tree again.
struct SecureFieldRead {
    std::int64_t pid = 0;
    std::optional<std::uint32_t> window;  // the front window's number, bounds and title
    std::optional<Rect> bounds;
    std::optional<std::string> title;
    std::vector<Rect> fields;               // global points
    std::optional<std::string> incomplete;  // why the read may have missed fields
    bool sameWindow(const SecureFieldRead& other) const {
        return pid == other.pid && window == other.window && bounds == other.bounds &&
               title == other.title;
    }
};

class AccessibilityPort {
  public:
    virtual ~AccessibilityPort() = default;
    // Whether this process may read other applications (the Accessibility permission).
    virtual bool isProcessTrusted() = 0;
    // The application element of a process (depth 0 of its tree); invalid when unavailable.
    virtual AXElement applicationElement(std::int64_t pid) = 0;
    // Reads one attribute; absent when the read fails or the element has no such attribute.
    virtual std::optional<AXValue> copyAttribute(const AXElement& element,
                                                 std::string_view attribute) = 0;
    // applicationElement with the reason a read came out incomplete; adapters that always
    // read whole trees keep this default.
    virtual AXTreeRead readApplication(std::int64_t pid) { return {applicationElement(pid), {}}; }

    // The last password-field read made through this port, for reuse; any thread.
    std::optional<SecureFieldRead> lastSecureFieldRead() const {
        std::lock_guard lock(secureFieldMutex_);
        return secureFieldRead_;
    }
    void rememberSecureFieldRead(std::optional<SecureFieldRead> read) {
        std::lock_guard lock(secureFieldMutex_);
        secureFieldRead_ = std::move(read);
    }

  private:
    mutable std::mutex secureFieldMutex_;
    std::optional<SecureFieldRead> secureFieldRead_;
};

// Typed reads: absent when missing or of another type.
std::optional<std::string> axString(AccessibilityPort& ax, const AXElement& e,
                                    std::string_view attr);
std::optional<bool> axBool(AccessibilityPort& ax, const AXElement& e, std::string_view attr);
std::optional<Point> axPoint(AccessibilityPort& ax, const AXElement& e, std::string_view attr);
std::optional<Size> axSize(AccessibilityPort& ax, const AXElement& e, std::string_view attr);
std::optional<AXElement> axElement(AccessibilityPort& ax, const AXElement& e,
                                   std::string_view attr);
std::optional<std::vector<AXElement>> axElements(AccessibilityPort& ax, const AXElement& e,
                                                 std::string_view attr);

}  // namespace nuvrel
