#include "app/desktop/PanelBackendAdapters.h"

#include "backend/SupabaseLogger.h"
#include "reasoning/CloudModel.h"
#include "reasoning/ModelServerCheck.h"

namespace nuvrel {

namespace {

AccountSession sessionOf(const SupabaseAuthClient::AuthResult& result) {
    return {result.accessToken, result.refreshToken, result.email, result.userId};
}

class LoggerAccount final : public AccountService {
  public:
    explicit LoggerAccount(std::shared_ptr<SupabaseLogger> logger) : logger_(std::move(logger)) {}
    AccountSession signIn(const std::string& email, const std::string& password) override {
        return sessionOf(logger_->auth().signIn(email, password));
    }
    AccountSession signUp(const std::string& email, const std::string& password) override {
        return sessionOf(logger_->auth().signUp(email, password));
    }
    void requestPasswordReset(const std::string& email) override {
        logger_->auth().requestPasswordReset(email);
    }
    void registerUser(const std::string& email, const std::string& userId) override {
        logger_->registerUser(email, userId);
    }

  private:
    std::shared_ptr<SupabaseLogger> logger_;
};

class LoggerRecords final : public BugReportSender, public HistoryStore {
  public:
    explicit LoggerRecords(std::shared_ptr<SupabaseLogger> logger) : logger_(std::move(logger)) {}
    bool submitBugReport(const std::string& body) override {
        return logger_->submitBugReport(body);
    }
    bool clearHistory() override { return logger_->clearHistory(); }

  private:
    std::shared_ptr<SupabaseLogger> logger_;
};

class TransportModelServerTester final : public ModelServerTester {
  public:
    explicit TransportModelServerTester(HttpTransport& transport) : transport_(transport) {}
    ModelServerCheck test(const std::string& baseURL, const std::string& key,
                          const std::string& model, const CancelToken& token) override {
        return ModelServerCheck::run(transport_, baseURL, key, model, CloudModel::httpReferer(),
                                     token);
    }

  private:
    HttpTransport& transport_;
};

}  // namespace

PanelBackend panelBackend(std::shared_ptr<SupabaseLogger> logger, HttpTransport& transport) {
    auto records = std::make_shared<LoggerRecords>(logger);
    PanelBackend backend;
    backend.account = std::make_shared<LoggerAccount>(logger);
    backend.bugReports = records;
    backend.history = records;
    backend.modelServer = std::make_shared<TransportModelServerTester>(transport);
    backend.backendConfigured = logger->isConfigured();
    return backend;
}

}  // namespace nuvrel
