#pragma once
// The dashboard: readiness, the voice line, the companion and act-mode switches, the account,
// the bug report and the footer links.

#include <QWidget>

#include "ui/panel/PanelSwitch.h"
#include "ui/qt/panel/PanelContext.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace nuvrel::qt::panel {

class InkToggle;

class DashboardScreen final : public QWidget {
  public:
    explicit DashboardScreen(PanelContext& context, QWidget* parent = nullptr);

    InkToggle* toggleOf(PanelSwitch which) const;
    QWidget* rowOf(PanelSwitch which) const;
    QLabel* voiceLabel() const { return voiceText_; }
    QProgressBar* voiceBar() const { return voiceBar_; }
    QPushButton* bugReportButton() const { return bugToggle_; }
    QPlainTextEdit* bugReportEditor() const { return bugEditor_; }
    QPushButton* sendButton() const { return send_; }
    QLabel* counterLabel() const { return counter_; }
    QLabel* bugStatusLabel() const { return bugStatus_; }
    QWidget* bugReportForm() const { return bugForm_; }
    QPushButton* signOutLink() const { return signOut_; }
    QPushButton* changePasswordLink() const { return changePassword_; }
    QPushButton* checkForUpdatesLink() const { return updates_; }
    QLabel* resetLabel() const { return reset_; }

  private:
    void refreshSettings();
    void refreshVoice();
    void refreshBugReport();
    void refreshAccount();

    PanelContext& context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Subscription settingsSubscription_;
    Subscription voiceSubscription_;
    Subscription bugSubscription_;
    Subscription accountSubscription_;
    QWidget* headerDot_;
    QWidget* cloudDot_;
    QLabel* cloudText_;
    QWidget* voiceDot_;
    QProgressBar* voiceBar_;
    QLabel* voiceText_;
    QWidget* companionRow_;
    QWidget* actRow_;
    InkToggle* companionToggle_;
    InkToggle* actToggle_;
    QLabel* email_;
    QPushButton* changePassword_;
    QPushButton* signOut_;
    QLabel* reset_;
    QPushButton* bugToggle_;
    QWidget* bugForm_;
    QPlainTextEdit* bugEditor_;
    QLabel* bugStatus_;
    QLabel* counter_;
    QPushButton* send_;
    QPushButton* updates_;
};

}  // namespace nuvrel::qt::panel
