#pragma once
// The dashboard's two switches and what their rows say. A tap anywhere on a row (title,
// spacer or switch) flips the setting.

#include "backend/SettingsManager.h"

namespace nuvrel {

enum class PanelSwitch { companion, actMode };

struct PanelSwitchText {
    const char* title;
    const char* subtitle;  // the keyboard chord that flips it too
};

PanelSwitchText panelSwitchText(PanelSwitch which);
bool panelSwitchValue(const SettingsManager& settings, PanelSwitch which);
void flipPanelSwitch(SettingsManager& settings, PanelSwitch which);

}  // namespace nuvrel
