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

std::optional<AXValue> SimAccessibility::copyAttribute(const AXElement& element,
                                                       std::string_view attribute) {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (!trusted_ || !element.valid()) return std::nullopt;
    if (auto f = failing_.find(element.id); f != failing_.end() && f->second.count(attribute)) {
        return std::nullopt;
    }
    auto e = attributes_.find(element.id);
    if (e == attributes_.end()) return std::nullopt;
    auto a = e->second.find(attribute);
    if (a == e->second.end()) return std::nullopt;
    return a->second;
}

AXElement SimAccessibility::createElement() {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    attributes_[id];
    return AXElement{id, nullptr};
}

AXElement SimAccessibility::addApplication(std::int64_t pid) {
    if (auto existing = applicationElement(pid); existing.valid()) return existing;
    auto app = createElement();
    setAttribute(app, "AXRole", std::string("AXApplication"));
    std::lock_guard lock(mutex_);
    applications_[pid] = app.id;
    return app;
}

void SimAccessibility::setAttribute(const AXElement& element, const std::string& attribute,
                                    AXValue value) {
    std::lock_guard lock(mutex_);
    attributes_[element.id][attribute] = std::move(value);
}

void SimAccessibility::removeAttribute(const AXElement& element, const std::string& attribute) {
    std::lock_guard lock(mutex_);
    attributes_[element.id].erase(attribute);
}

void SimAccessibility::failAttribute(const AXElement& element, const std::string& attribute) {
    std::lock_guard lock(mutex_);
    failing_[element.id].insert(attribute);
}

void SimAccessibility::append(const AXElement& parent, const std::string& attribute,
                              const AXElement& child) {
    std::lock_guard lock(mutex_);
    auto& value = attributes_[parent.id][attribute];
    auto* list = std::get_if<std::vector<AXElement>>(&value);
    if (!list) {
        value = std::vector<AXElement>{};
        list = std::get_if<std::vector<AXElement>>(&value);
    }
    list->push_back(child);
}

void SimAccessibility::appendChild(const AXElement& parent, const AXElement& child) {
    append(parent, "AXChildren", child);
}

AXElement SimAccessibility::addChild(const AXElement& parent, const std::string& role,
                                     const std::string& title, const Rect& frame) {
    auto child = createElement();
    setAttribute(child, "AXRole", role);
    setAttribute(child, "AXTitle", title);
    setAttribute(child, "AXPosition", frame.origin());
    setAttribute(child, "AXSize", frame.size());
    appendChild(parent, child);
    return child;
}

AXElement SimAccessibility::addWindow(const AXElement& application, const std::string& title,
                                      const Rect& frame) {
    auto window = addChild(application, "AXWindow", title, frame);
    append(application, "AXWindows", window);
    return window;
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
