#pragma once
// The dashboard's collapsible bug report: free text of at most 2000 characters sent to the
// backend on a task; after a successful send the form closes by itself 1.5 s later.
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"

namespace nuvrel {

enum class BugReportStatus { idle, sending, sent, failed };

// Where a report goes. Blocks (the form calls it on a task); returns whether the report was
// stored.
class BugReportSender {
  public:
    virtual ~BugReportSender() = default;
    virtual bool submitBugReport(const std::string& body) = 0;
};

class BugReportForm : public std::enable_shared_from_this<BugReportForm> {
    struct Private {};

  public:
    static constexpr std::size_t maxCharacters = 2000;
    static constexpr double closeDelaySeconds = 1.5;

    // Without a sender every report fails.
    static std::shared_ptr<BugReportForm> create(MainQueue& mainQueue,
                                                 std::shared_ptr<BugReportSender> sender);
    BugReportForm(Private, MainQueue& mainQueue, std::shared_ptr<BugReportSender> sender);
    ~BugReportForm();

    bool showBugReport() const { return showBugReport_; }
    const std::string& text() const { return bugReportText_; }
    BugReportStatus status() const { return bugReportStatus_; }

    void toggle();
    void setText(std::string text);

    // Characters of the text as typed (not trimmed), and whether that is over the limit.
    std::size_t characterCount() const;
    bool isOverLimit() const { return characterCount() > maxCharacters; }
    // "N/2000".
    std::string counterText() const;
    bool canSubmitBug() const;
    void submitBugReport();

    [[nodiscard]] Subscription observe(std::function<void()> observer);

  private:
    void changed() { changed_.emit(); }

    MainQueue& mainQueue_;
    std::shared_ptr<BugReportSender> sender_;
    bool showBugReport_ = false;
    std::string bugReportText_;
    BugReportStatus bugReportStatus_ = BugReportStatus::idle;
    TaskHandle sendTask_;
    Timer closeTimer_;
    Signal<> changed_;
};

}  // namespace nuvrel
