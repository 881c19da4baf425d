#pragma once
// Small stand-ins for the services behind the panel's view-models. Their calls come from the
// forms' tasks; a test reads what they recorded once the answer is back on the main queue.

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/panel/PanelBackend.h"

namespace nuvrel::test {

class FakeAccount final : public AccountService {
  public:
    // What sign-in and sign-up answer; with `failure` set they throw it instead.
    AccountSession session{"A", "R", "", "uid-7"};
    std::optional<std::string> failure;

    AccountSession signIn(const std::string& email, const std::string& password) override {
        return answer("signIn " + email + " " + password);
    }
    AccountSession signUp(const std::string& email, const std::string& password) override {
        return answer("signUp " + email + " " + password);
    }
    void requestPasswordReset(const std::string& email) override { answer("reset " + email); }
    void registerUser(const std::string& email, const std::string& userId) override {
        record("register " + email + " " + userId);
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    AccountSession answer(const std::string& call) {
        record(call);
        std::lock_guard lock(mutex_);
        if (failure) throw std::runtime_error(*failure);
        return session;
    }
    void record(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

class FakeBugReports final : public BugReportSender {
  public:
    std::atomic<bool> stores{true};

    bool submitBugReport(const std::string& body) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(body);
        return stores.load();
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> sent_;
};

class FakeHistory final : public HistoryStore {
  public:
    bool works = true;
    int clears = 0;

    bool clearHistory() override {
        ++clears;
        return works;
    }
};

}  // namespace nuvrel::test
