#pragma once
// Which of the panel's three screens shows, decided from the settings each time it is drawn.

#include "backend/SettingsManager.h"

namespace nuvrel {

enum class PanelScreen { account, setup, dashboard };

// Account until the user is signed in (or has saved a model of their own), then setup until
// onboarding is complete, then the dashboard.
PanelScreen panelScreen(const SettingsManager& settings, bool ownModelConfigured);

}  // namespace nuvrel
