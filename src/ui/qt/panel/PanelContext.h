#pragma once
// What the panel's screens share: the queue, the settings, the models and the callbacks.

#include <functional>
#include <memory>

#include "backend/SettingsManager.h"
#include "core/runtime/MainQueue.h"
#include "ui/panel/AccountForm.h"
#include "ui/panel/BugReportForm.h"
#include "ui/panel/HistoryClearing.h"
#include "ui/panel/OwnModelForm.h"
#include "ui/panel/SetupModel.h"
#include "ui/panel/StartAtLogin.h"
#include "voice/Transcriber.h"

class QWidget;
class QHBoxLayout;

namespace nuvrel::qt::panel {

struct PanelContext {
    MainQueue& mainQueue;
    std::shared_ptr<SettingsManager> settings;
    std::shared_ptr<Transcriber> transcriber;  // may be null: the voice line waits
    std::shared_ptr<AccountForm> account;
    std::shared_ptr<BugReportForm> bugReport;
    std::shared_ptr<SetupModel> setup;
    std::function<void()> onSetupComplete;
    std::function<void()> onQuit;
    std::function<void()> onCheckForUpdates;
    // "Use my own model" on the account screen; null: sign-in only.
    std::shared_ptr<OwnModelForm> ownModel = nullptr;
    // A hosted backend is configured: the account screen offers sign-in first and the own
    // model by a link; otherwise the own model first.
    bool backendConfigured = false;
    // The dashboard's "Start at login" and "Clear history"; null: the row is not shown.
    std::shared_ptr<StartAtLoginSwitch> startAtLogin = nullptr;
    std::shared_ptr<HistoryClearing> history = nullptr;
    // Set by the panel: the dashboard's "Change model" opens the own-model form, which calls
    // onModelEditDone when saved or left; editingModel tells the account screen it is that.
    std::function<void()> onChangeModel = {};
    std::function<void()> onModelEditDone = {};
    bool editingModel = false;
    // Set by the panel while an own model is in use: the dashboard's "Sign in to an account"
    // opens the account screen, whose "Back" (or a successful sign-in) calls onAccountDone.
    std::function<void()> onSignIn = {};
    std::function<void()> onAccountDone = {};
    bool accountAsked = false;
};

// The header row: the 24-point icon and "nuvrel." in 16-point semibold.
QHBoxLayout* makeHeader(QWidget* owner);

}  // namespace nuvrel::qt::panel
