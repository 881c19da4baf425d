#pragma once
// The services behind the panel, as its view-models see them. The program gives adapters over
// its own clients; tests give small fakes.

#include <memory>

#include "ui/panel/AccountForm.h"
#include "ui/panel/BugReportForm.h"
#include "ui/panel/HistoryClearing.h"
#include "ui/panel/OwnModelForm.h"

namespace nuvrel {

struct PanelBackend {
    std::shared_ptr<AccountService> account;         // null: no sign-in
    std::shared_ptr<BugReportSender> bugReports;     // null: every report fails
    std::shared_ptr<HistoryStore> history;           // null: no "Clear history"
    std::shared_ptr<ModelServerTester> modelServer;  // null: no "Use my own model"
    // A hosted backend is configured: the account screen offers sign-in first.
    bool backendConfigured = false;
};

}  // namespace nuvrel
