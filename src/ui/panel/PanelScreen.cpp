#include "ui/panel/PanelScreen.h"

namespace nuvrel {

PanelScreen panelScreen(const SettingsManager& settings, bool accountAsked) {
    if (!settings.isConfigured()) return PanelScreen::account;
    if (accountAsked && !settings.isAuthenticated()) return PanelScreen::account;
    if (!settings.hasCompletedOnboarding()) return PanelScreen::setup;
    return PanelScreen::dashboard;
}

}  // namespace nuvrel
