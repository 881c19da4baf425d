#include "ui/panel/BugReportForm.h"

#include "core/text/Graphemes.h"
#include "core/text/Trim.h"

namespace nuvrel {

std::shared_ptr<BugReportForm> BugReportForm::create(MainQueue& mainQueue,
                                                     std::shared_ptr<BugReportSender> sender) {
    return std::make_shared<BugReportForm>(Private{}, mainQueue, std::move(sender));
}

BugReportForm::BugReportForm(Private, MainQueue& mainQueue, std::shared_ptr<BugReportSender> sender)
    : mainQueue_(mainQueue), sender_(std::move(sender)) {}

BugReportForm::~BugReportForm() {
    sendTask_.cancel();
}

void BugReportForm::toggle() {
    showBugReport_ = !showBugReport_;
    changed();
}

void BugReportForm::setText(std::string text) {
    bugReportText_ = std::move(text);
    changed();
}

std::size_t BugReportForm::characterCount() const {
    return text::characterCount(bugReportText_);
}

std::string BugReportForm::counterText() const {
    return std::to_string(characterCount()) + "/" + std::to_string(maxCharacters);
}

bool BugReportForm::canSubmitBug() const {
    std::string trimmed(text::trimmed(bugReportText_));
    return !trimmed.empty() && text::characterCount(trimmed) <= maxCharacters &&
           bugReportStatus_ != BugReportStatus::sending;
}

void BugReportForm::submitBugReport() {
    if (!canSubmitBug()) return;
    std::string body(text::trimmed(bugReportText_));
    bugReportStatus_ = BugReportStatus::sending;
    // A close still pending from an earlier success must not collapse this send.
    closeTimer_.cancel();
    changed();
    std::weak_ptr<BugReportForm> weak = weak_from_this();
    auto sender = sender_;
    MainQueue& queue = mainQueue_;
    sendTask_ = spawnTask(queue.clock(), [weak, sender, body, &queue](const CancelToken&) {
        bool ok = false;
        try {
            ok = sender && sender->submitBugReport(body);
        } catch (...) {
            ok = false;
        }
        queue.post([weak, ok] {
            auto self = weak.lock();
            if (!self) return;
            self->bugReportStatus_ = ok ? BugReportStatus::sent : BugReportStatus::failed;
            if (ok) {
                self->bugReportText_.clear();
                self->closeTimer_ =
                    self->mainQueue_.postAfter(fromSeconds(closeDelaySeconds), [weak] {
                        if (auto form = weak.lock()) {
                            form->showBugReport_ = false;
                            form->bugReportStatus_ = BugReportStatus::idle;
                            form->changed();
                        }
                    });
            }
            self->changed();
        });
    });
}

Subscription BugReportForm::observe(std::function<void()> observer) {
    return changed_.connect(std::move(observer));
}

}  // namespace nuvrel
