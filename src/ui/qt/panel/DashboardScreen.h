#pragma once
// The dashboard: readiness, the voice line, the companion, act-mode and start-at-login switches,
// the account, the bug report, clearing the history and the footer links.

#include <QWidget>

#include "ui/panel/PanelSwitch.h"
#include "ui/qt/panel/PanelContext.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace nuvrel::qt::panel {

class InkToggle;
class HotkeySection;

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
    // Null when the panel was given no autostart entry / no history to clear.
    InkToggle* startAtLoginToggle() const { return loginToggle_; }
    QWidget* startAtLoginRow() const { return loginRow_; }
    QLabel* startAtLoginError() const { return loginError_; }
    QPushButton* clearHistoryLink() const { return clearHistory_; }
    QPushButton* confirmClearButton() const { return confirmClear_; }
    QPushButton* cancelClearButton() const { return cancelClear_; }
    QLabel* historyLabel() const { return historyText_; }
    QLabel* cloudTitleLabel() const { return cloudTitle_; }
    QWidget* accountSection() const { return accountBox_; }
    QPushButton* changeModelLink() const { return changeModel_; }
    HotkeySection* hotkeySection() const { return hotkeys_; }

  private:
    void refreshSettings();
    void refreshVoice();
    void refreshBugReport();
    void refreshAccount();
    void refreshStartAtLogin();
    void refreshHistory();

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
    HotkeySection* hotkeys_ = nullptr;
    QWidget* companionRow_;
    QWidget* actRow_;
    InkToggle* companionToggle_;
    InkToggle* actToggle_;
    QLabel* email_;
    QPushButton* changePassword_;
    QPushButton* signOut_;
    QPushButton* changeModel_;
    QLabel* reset_;
    QPushButton* bugToggle_;
    QWidget* bugForm_;
    QPlainTextEdit* bugEditor_;
    QLabel* bugStatus_;
    QLabel* counter_;
    QPushButton* send_;
    QPushButton* updates_;
    QLabel* cloudTitle_;
    QWidget* accountBox_;
    QWidget* accountRule_;
    QWidget* loginRow_ = nullptr;
    InkToggle* loginToggle_ = nullptr;
    QLabel* loginError_ = nullptr;
    QWidget* loginErrorBox_ = nullptr;
    QPushButton* clearHistory_ = nullptr;
    QLabel* historyText_ = nullptr;
    QWidget* confirmRow_ = nullptr;
    QPushButton* confirmClear_ = nullptr;
    QPushButton* cancelClear_ = nullptr;
};

}  // namespace nuvrel::qt::panel
