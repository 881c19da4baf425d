#pragma once
// The 272-point panel on paper: the account, setup or dashboard screen, chosen from the
// settings each time it shows and whenever they change.

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/panel/PanelScreen.h"
#include "ui/qt/panel/PanelContext.h"

class QVBoxLayout;

namespace nuvrel::qt::panel {

class PanelWidget final : public QWidget {
  public:
    explicit PanelWidget(PanelContext context, QWidget* parent = nullptr);

    PanelScreen screen() const { return screen_; }
    // The current screen's widget (AccountScreen, SetupScreen or DashboardScreen).
    QWidget* screenWidget() const { return current_; }
    PanelContext& context() { return context_; }
    // Picks the screen again from the settings (rebuilt when it changed, or when `force`).
    void refresh(bool force = false);
    // The own-model form over the dashboard ("Change model"), or back.
    void editModel(bool editing);
    // The account screen over an own model's dashboard ("Sign in to an account"), or back.
    void askAccount(bool asked);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    PanelContext context_;
    Subscription settingsSubscription_;
    QVBoxLayout* layout_;
    QWidget* current_ = nullptr;
    PanelScreen screen_ = PanelScreen::account;
};

}  // namespace nuvrel::qt::panel
