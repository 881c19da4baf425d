#pragma once
// EventTapPort on sway: the hotkeys become key bindings added at run time over the IPC socket,
// each running `nop <tag>`, and the binding events of the socket's subscription say which fired.
// sway takes a bound key from the focused application, so the act key is swallowed as it should
// be; modifiers alone are only seen in the chords asked for (setWatchedChords). The bindings go
// again on uninstall; those a crashed run left behind are removed at the next install (a record
// of them lies in the private runtime folder) or replaced, as the same keys give the same tags.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/MainQueue.h"
#include "platform/EventTapPort.h"
#include "platform/linux/wayland/SwayHotkeyDelivery.h"
#include "platform/linux/wayland/SwayHotkeys.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/x11/PostedKeys.h"

namespace nuvrel::wl {

class SwayEventTap final : public EventTapPort {
  public:
    // `socketPath` is sway's checked IPC socket (sway::socketPathFromEnvironment()); `queue`
    // runs the handler and must outlive the tap. sway runs bindings for the keys of every
    // keyboard, our own virtual one included: a binding that `ours` says our poster completed
    // (act mode typing a model's "alt+a") is not reported.
    SwayEventTap(MainQueue& queue, std::string socketPath,
                 std::shared_ptr<x11::PostedKeys> ours = nullptr);
    ~SwayEventTap() override;

    bool install(Handler handler) override;
    void setEnabled(bool enabled) override;
    void uninstall() override;
    void setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) override;
    void setWatchedChords(const std::vector<std::uint64_t>& chords) override;

    // The bindings in place now.
    std::vector<sway::HotkeyBinding> bindings() const;

  private:
    void onEvent(const std::string& payload);
    // Brings sway's bindings to what chords_ and act_ ask for.
    void rebindLocked();  // throws SwayIpcError
    void rebindQuietlyLocked();
    void unbindLocked(const sway::KeyBinding& binding);
    std::string recordPath() const;
    void removeRecordedLocked();
    void recordLocked() const;

    MainQueue& queue_;
    std::string path_;
    std::shared_ptr<x11::PostedKeys> ours_;
    mutable std::mutex mutex_;
    std::unique_ptr<sway::SwayIpc> ipc_;
    std::unique_ptr<sway::SwayEvents> events_;
    std::shared_ptr<sway::SwayHotkeyDelivery> delivery_;
    std::vector<std::uint64_t> chords_;
    std::optional<sway::ActKey> act_;
    std::vector<sway::HotkeyBinding> bound_;
    bool enabled_ = true;
};

}  // namespace nuvrel::wl
