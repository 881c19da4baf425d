#include "ui/panel/PanelScreen.h"

namespace nuvrel {

PanelScreen panelScreen(const SettingsManager& settings, bool ownModelConfigured) {
    if (!settings.isAuthenticated() && !ownModelConfigured) return PanelScreen::account;
    if (!settings.hasCompletedOnboarding()) return PanelScreen::setup;
    return PanelScreen::dashboard;
}

}  // namespace nuvrel
