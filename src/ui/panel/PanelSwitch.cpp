#include "ui/panel/PanelSwitch.h"
#include "core/UserTexts.h"

namespace nuvrel {

PanelSwitchText panelSwitchText(PanelSwitch which) {
    if (which == PanelSwitch::companion)
        return {texts::cursorCompanion, texts::cursorCompanionKeys};
    return {texts::actMode, texts::actModeKeys};
}

bool panelSwitchValue(const SettingsManager& settings, PanelSwitch which) {
    return which == PanelSwitch::companion ? settings.companionEnabled()
                                           : settings.actModeEnabled();
}

void flipPanelSwitch(SettingsManager& settings, PanelSwitch which) {
    bool next = !panelSwitchValue(settings, which);
    if (which == PanelSwitch::companion) {
        settings.setCompanionEnabled(next);
    } else {
        settings.setActModeEnabled(next);
    }
}

}  // namespace nuvrel
