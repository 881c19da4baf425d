#pragma once
// The simulated desktop's applications: the test sets the frontmost and running ones and
// reads back the URLs the program opened.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/WorkspacePort.h"

namespace nuvrel {

class SimWorkspace final : public WorkspacePort {
  public:
    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    bool openURL(const std::string& url) override;

    void setFrontmost(std::optional<RunningApplication> app);
    void setRunning(std::vector<RunningApplication> apps);
    std::vector<std::string> openedURLs() const;

  private:
    mutable std::mutex mutex_;
    std::optional<RunningApplication> frontmost_;
    std::vector<RunningApplication> running_;
    std::vector<std::string> opened_;
};

}  // namespace nuvrel
