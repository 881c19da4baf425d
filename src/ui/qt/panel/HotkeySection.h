#pragma once
// The dashboard's keys: the toggle-to-talk switch and one field per hotkey showing its
// combination. A click on a field records the next combination pressed (Esc alone leaves it
// as it was); one that clashes with the other two is refused and the reason shown.

#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/runtime/Observable.h"
#include "ui/panel/HotkeyChoice.h"

class QLabel;

namespace nuvrel::qt::panel {

class InkToggle;

// One combination, shown as text; records the next one pressed while it has the keyboard.
class HotkeyField final : public QPushButton {
  public:
    HotkeyField(HotkeyRole role, QWidget* parent = nullptr);
    HotkeyRole role() const { return role_; }
    bool isRecording() const { return recorder_.has_value(); }
    void startRecording();
    void stopRecording();
    // A combination was recorded.
    std::function<void(const HotkeyCombo&)> onRecorded;
    // Recording ended without one (Esc, focus lost); the field shows its combination again.
    std::function<void()> onAbandoned;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void finish(const HotkeyCombo& combo);
    HotkeyRole role_;
    std::optional<HotkeyRecorder> recorder_;
    std::uint64_t held_ = 0;
};

class HotkeySection final : public QWidget {
  public:
    HotkeySection(std::shared_ptr<SettingsManager> settings, QWidget* parent = nullptr);

    HotkeyField* fieldOf(HotkeyRole role) const;
    InkToggle* toggleToTalkSwitch() const { return toggle_; }
    QLabel* refusalLabel() const { return refusal_; }

  private:
    void refresh();

    std::shared_ptr<SettingsManager> settings_;
    HotkeyChoice choice_;
    Subscription subscription_;
    HotkeyField* fields_[3] = {};
    InkToggle* toggle_ = nullptr;
    QLabel* refusal_ = nullptr;
};

}  // namespace nuvrel::qt::panel
