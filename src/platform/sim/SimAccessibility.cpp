#include "platform/sim/SimAccessibility.h"

#include <vector>

namespace nuvrel {

bool SimAccessibility::isProcessTrusted() {
    std::lock_guard lock(mutex_);
    return trusted_;
}

AXElement SimAccessibility::applicationElement(std::int64_t pid) {
    std::lock_guard lock(mutex_);
    auto it = applications_.find(pid);
    if (it == applications_.end()) return {};
    return AXElement{it->second, nullptr};
}

AXTreeRead SimAccessibility::readApplication(std::int64_t pid) {
    AXTreeRead read{applicationElement(pid), std::nullopt};
    std::lock_guard lock(mutex_);
    ++treeReads_;
    if (auto it = incomplete_.find(pid); it != incomplete_.end()) read.incomplete = it->second;
    return read;
}

void SimAccessibility::setIncompleteRead(std::int64_t pid, std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    if (reason) {
        incomplete_[pid] = std::move(*reason);
    } else {
        incomplete_.erase(pid);
    }
}

std::size_t SimAccessibility::treeReadCount() const {
    std::lock_guard lock(mutex_);
    return treeReads_;
}

std::optional<AccessibleNode> SimAccessibility::readNode(const AXElement& element) {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (!trusted_ || !element.valid() || failing_.contains(element.id)) return std::nullopt;
    auto it = nodes_.find(element.id);
    if (it == nodes_.end()) return std::nullopt;
    return it->second;
}

AXElement SimAccessibility::createElement() {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    nodes_[id];
    return AXElement{id, nullptr};
}

AXElement SimAccessibility::addApplication(std::int64_t pid) {
    if (auto existing = applicationElement(pid); existing.valid()) return existing;
    auto app = createElement();
    update(app, [](AccessibleNode& n) { n.role = RoleKind::application; });
    std::lock_guard lock(mutex_);
    applications_[pid] = app.id;
    return app;
}

void SimAccessibility::update(const AXElement& element,
                              const std::function<void(AccessibleNode&)>& change) {
    std::lock_guard lock(mutex_);
    change(nodes_[element.id]);
}

void SimAccessibility::failReads(const AXElement& element) {
    std::lock_guard lock(mutex_);
    failing_.insert(element.id);
}

void SimAccessibility::appendChild(const AXElement& parent, const AXElement& child) {
    update(parent, [&](AccessibleNode& n) { n.children.push_back(child); });
}

AXElement SimAccessibility::addChild(const AXElement& parent, const ElementRole& role,
                                     const std::string& title, const Rect& frame) {
    auto child = createElement();
    update(child, [&](AccessibleNode& n) {
        n.role = role;
        n.title = title;
        n.frame = frame;
    });
    appendChild(parent, child);
    return child;
}

AXElement SimAccessibility::addWindow(const AXElement& application, const std::string& title,
                                      const Rect& frame) {
    return addChild(application, RoleKind::window, title, frame);
}

void SimAccessibility::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

std::size_t SimAccessibility::readCount() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

}  // namespace nuvrel
