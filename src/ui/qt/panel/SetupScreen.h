#pragma once
// The setup screen: one row per permission, polled every 0.5 s while the screen shows, and
// "Get Started" once all are granted.

#include <QWidget>
#include <array>

#include "ui/qt/panel/PanelContext.h"

class QLabel;
class QPushButton;

namespace nuvrel::qt::panel {

class SetupScreen final : public QWidget {
  public:
    explicit SetupScreen(PanelContext& context, QWidget* parent = nullptr);
    ~SetupScreen() override;

    QPushButton* getStartedButton() const { return getStarted_; }
    QPushButton* openSettingsLink(PermissionGuide::Step step) const {
        return rows_[static_cast<std::size_t>(step)].open;
    }
    QLabel* markOf(PermissionGuide::Step step) const {
        return rows_[static_cast<std::size_t>(step)].mark;
    }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Row {
        QLabel* mark = nullptr;
        QPushButton* open = nullptr;
        QLabel* hint = nullptr;
        QLabel* detail = nullptr;
    };
    void refresh();

    PanelContext& context_;
    Subscription subscription_;
    std::array<Row, 3> rows_;
    QWidget* done_;
    QPushButton* getStarted_;
};

}  // namespace nuvrel::qt::panel
