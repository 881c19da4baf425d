#pragma once
// The account screen's "Use my own model" form: server address, key, model, "Test" and
// "Save", drawn from the OwnModelForm.

#include <QWidget>
#include <functional>

#include "core/runtime/MainQueue.h"
#include "ui/panel/OwnModelForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nuvrel::qt::panel {

class BusySpinner;

class OwnModelView final : public QWidget {
  public:
    // A link under the form that leaves it ("Have an account? Sign in", "Back"), shown when
    // `onLink` is set; `onSaved` runs after a save that configured the app.
    OwnModelView(MainQueue& queue, std::shared_ptr<OwnModelForm> form, const QString& linkText,
                 std::function<void()> onLink, std::function<void()> onSaved,
                 QWidget* parent = nullptr);

    QLineEdit* baseURLField() const { return baseURL_; }
    QLineEdit* keyField() const { return key_; }
    QLineEdit* modelField() const { return model_; }
    QPushButton* testButton() const { return test_; }
    // Turns in the "Test" button while the server is being asked.
    BusySpinner* testSpinner() const { return testSpinner_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* leaveLink() const { return leave_; }
    QLabel* resultLabel() const { return result_; }
    QLabel* baseURLNote() const { return baseURLNote_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    std::shared_ptr<OwnModelForm> form_;
    Subscription subscription_;
    QLineEdit* baseURL_;
    QLabel* baseURLNote_;
    QLineEdit* key_;
    QLineEdit* model_;
    QLabel* modelNote_;
    QLabel* result_;
    QPushButton* test_;
    BusySpinner* testSpinner_;
    QPushButton* save_;
    QPushButton* leave_ = nullptr;
};

}  // namespace nuvrel::qt::panel
