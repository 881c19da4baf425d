#pragma once
// The tray item and its panel as the launch sequence sees them: the toolkit side implements
// this, the sequence only decides when to show and close.

namespace nuvrel {

class StatusPanel {
  public:
    virtual ~StatusPanel() = default;
    virtual bool isShown() const = 0;
    // Shows the panel below the tray icon (or at the pointer without one); a click outside it
    // closes it.
    virtual void show() = 0;
    virtual void close() = 0;
};

}  // namespace nuvrel
