#pragma once
// Which of the panel's three screens shows, decided from the settings each time it is drawn.

#include "backend/SettingsManager.h"

namespace nuvrel {

enum class PanelScreen { account, setup, dashboard };

// Account until the app is configured (signed in, or a model of the user's own saved), then
// setup until onboarding is complete, then the dashboard. `accountAsked`: the user of an own
// model asked to sign in to an account, which shows the account screen until signed in.
PanelScreen panelScreen(const SettingsManager& settings, bool accountAsked = false);

}  // namespace nuvrel
