#pragma once
// Reading other applications' accessibility trees as typed nodes: a role, texts, a frame in
// top-left global coordinates, states and children. Adapters translate from the platform
// (AT-SPI on Linux).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/records/ElementRole.h"
#include "core/records/Geometry.h"

namespace nuvrel {

// An opaque reference to one accessibility element. `id` and `context` belong to the adapter
// that made it (the context keeps e.g. a tree snapshot alive).
struct AXElement {
    std::uint64_t id = 0;
    std::shared_ptr<const void> context;
    bool valid() const { return id != 0; }
};

// What an adapter read about one element. Texts the element does not have are empty.
struct AccessibleNode {
    ElementRole role;
    ElementSubrole subrole;
    std::string roleDescription;  // in words: "button", "text field"
    std::string title;            // the accessible name
    std::string description;
    std::optional<std::string> value;  // what a text field or area holds
    std::optional<std::string> placeholder;
    std::optional<Rect> frame;  // top-left global; absent when the element has no usable one
    bool enabled = true;
    bool focused = false;
    bool selected = false;
    bool checked = false;  // a ticked check box, toggle or radio button
    bool modal = false;    // a window that blocks the rest of its application
    bool active = false;   // the application's focused window
    // For the application: its windows, the focused one first.
    std::vector<AXElement> children;
};

// One read of an application's tree: its element, and why the read may have missed elements
// (it stalled, hit a size or depth limit, was refused) when it did. A missing element with no
// reason is an application that offers no tree at all.
struct AXTreeRead {
    AXElement application;
    std::optional<std::string> incomplete;
};

// What a capture learnt about one application's password fields, and for which of its windows,
// so that later captures showing the same windows need not read its tree again.
struct SecureFieldRead {
    struct Window {
        std::optional<std::uint32_t> number;
        std::optional<Rect> bounds;
        std::optional<std::string> title;
        bool operator==(const Window&) const = default;
    };
    std::int64_t pid = 0;
    // Read as the frontmost application (keyed by its front window) or as another one whose
    // windows show (keyed by each of them).
    bool frontmost = true;
    std::vector<Window> windows;
    std::vector<Rect> fields;               // global points
    std::optional<std::string> incomplete;  // why the read may have missed fields
    bool sameWindows(const SecureFieldRead& other) const {
        return pid == other.pid && frontmost == other.frontmost && windows == other.windows;
    }
};

class AccessibilityPort {
  public:
    virtual ~AccessibilityPort() = default;
    // Whether this process may read other applications (the Accessibility permission).
    virtual bool isProcessTrusted() = 0;
    // The application element of a process (depth 0 of its tree); invalid when unavailable.
    virtual AXElement applicationElement(std::int64_t pid) = 0;
    // Reads one element; absent when the read fails or the element is not this adapter's.
    virtual std::optional<AccessibleNode> readNode(const AXElement& element) = 0;
    // applicationElement with the reason a read came out incomplete; adapters that always
    // read whole trees keep this default.
    virtual AXTreeRead readApplication(std::int64_t pid) { return {applicationElement(pid), {}}; }
    // readApplication for an application that is not in front, whose windows still show (its
    // password fields must not reach a picture); adapters that read only the frontmost
    // application read it here.
    virtual AXTreeRead readBackgroundApplication(std::int64_t pid) { return readApplication(pid); }

    // The password-field reads of the last capture made through this port, for reuse; any
    // thread.
    std::vector<SecureFieldRead> lastSecureFieldReads() const {
        std::lock_guard lock(secureFieldMutex_);
        return secureFieldReads_;
    }
    void rememberSecureFieldReads(std::vector<SecureFieldRead> reads) {
        std::lock_guard lock(secureFieldMutex_);
        secureFieldReads_ = std::move(reads);
    }

  private:
    mutable std::mutex secureFieldMutex_;
    std::vector<SecureFieldRead> secureFieldReads_;
};

}  // namespace nuvrel
