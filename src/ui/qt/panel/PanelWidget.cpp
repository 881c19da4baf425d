#include "ui/qt/panel/PanelWidget.h"

#include <QPointer>
#include <QVBoxLayout>

#include "ui/qt/panel/AccountScreen.h"
#include "ui/qt/panel/DashboardScreen.h"
#include "ui/qt/panel/PanelStyle.h"
#include "ui/qt/panel/SetupScreen.h"

namespace nuvrel::qt::panel {

PanelWidget::PanelWidget(PanelContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, paper());
    setPalette(palette);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSizeConstraint(QLayout::SetFixedSize);

    if (context_.ownModel) {
        context_.onChangeModel = [this] { editModel(true); };
        context_.onModelEditDone = [this] { editModel(false); };
    }
    if (context_.backendConfigured) {
        context_.onSignIn = [this] { askAccount(true); };
        context_.onAccountDone = [this] { askAccount(false); };
    }
    // Settings may change on other threads: the refresh hops to the main queue, and finds
    // the panel gone when it was closed for good meanwhile.
    QPointer<PanelWidget> self(this);
    MainQueue& queue = context_.mainQueue;
    settingsSubscription_ = context_.settings->observe([self, &queue](auto) {
        queue.post([self] {
            if (self) self->refresh();
        });
    });
    refresh(true);
}

void PanelWidget::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void PanelWidget::refresh(bool force) {
    // Signed in: the request to sign in is done.
    if (context_.accountAsked && context_.settings->isAuthenticated()) {
        context_.accountAsked = false;
    }
    const PanelScreen next = context_.editingModel
                                 ? PanelScreen::account
                                 : panelScreen(*context_.settings, context_.accountAsked);
    if (!force && current_ && next == screen_) return;
    screen_ = next;
    if (current_) {
        current_->hide();
        layout_->removeWidget(current_);
        current_->deleteLater();
    }
    switch (next) {
        case PanelScreen::account:
            current_ = new AccountScreen(context_);
            break;
        case PanelScreen::setup:
            current_ = new SetupScreen(context_);
            break;
        case PanelScreen::dashboard:
            current_ = new DashboardScreen(context_);
            break;
    }
    current_->setFixedWidth(panelWidth);
    layout_->addWidget(current_);
    adjustSize();
}

void PanelWidget::askAccount(bool asked) {
    if (context_.accountAsked == asked) return;
    context_.accountAsked = asked;
    // Called from a link of the screen being replaced: refresh() deletes it later.
    refresh(true);
}

void PanelWidget::editModel(bool editing) {
    if (context_.editingModel == editing) return;
    context_.editingModel = editing;
    // Called from a button of the screen being replaced: refresh() deletes it later.
    refresh(true);
}

}  // namespace nuvrel::qt::panel
