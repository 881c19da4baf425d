#include "ui/qt/panel/OwnModelView.h"
#include "core/UserTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "backend/ModelServer.h"
#include "ui/qt/panel/BusySpinner.h"
#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

namespace {

QLabel* fieldTitle(const QString& text) {
    return makeLabel(text, 11, ink(0.6), QFont::Medium);
}

}  // namespace

OwnModelView::OwnModelView(MainQueue& queue, std::shared_ptr<OwnModelForm> form,
                           const QString& linkText, std::function<void()> onLink,
                           std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), form_(std::move(form)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(4);
    intro->addWidget(
        makeLabel(QString::fromUtf8(texts::ownModelTitleLine), 15, ink(), QFont::DemiBold));
    intro->addWidget(makeLabel(QString::fromUtf8(texts::ownModelIntro), 11, ink(0.6)));
    layout->addLayout(intro);

    layout->addWidget(fieldTitle(QString::fromUtf8(texts::serverField)));
    baseURL_ = makeField(QString::fromUtf8(ModelServer::routerBaseURL.data(),
                                           int(ModelServer::routerBaseURL.size())),
                         false);
    layout->addWidget(baseURL_);
    baseURLNote_ = makeLabel(QString::fromUtf8(texts::serverFromEnvironment), 10, ink(0.4));
    layout->addWidget(baseURLNote_);
    layout->addWidget(fieldTitle(QString::fromUtf8(texts::keyField)));
    key_ = makeField({}, true);
    layout->addWidget(key_);
    layout->addWidget(fieldTitle(QString::fromUtf8(texts::modelField)));
    model_ = makeField(QString::fromUtf8(texts::modelPlaceholder), false);
    layout->addWidget(model_);
    modelNote_ = makeLabel(QString::fromUtf8(texts::modelFromEnvironment), 10, ink(0.4));
    layout->addWidget(modelNote_);

    result_ = makeLabel({}, 11, statusRed());
    layout->addWidget(result_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    test_ = makeLink(QString::fromUtf8(texts::testServer), 12, ink(0.7));
    test_->setStyleSheet(test_->styleSheet() +
                         QStringLiteral("QPushButton { border: 1px solid rgba(10,10,10,0.3); "
                                        "border-radius: 6px; padding: 6px 14px; }"));
    testSpinner_ = new BusySpinner(queue, ink(0.7), 12);
    testSpinner_->hide();
    save_ = makeInkButton(QString::fromUtf8(texts::saveOwnModel));
    buttons->addWidget(test_);
    buttons->addWidget(save_, 1);
    layout->addLayout(buttons);

    if (onLink) {
        leave_ = makeLink(linkText, 11, ink(0.5));
        layout->addWidget(leave_);
        connect(leave_, &QPushButton::clicked, this, std::move(onLink));
    }

    auto model = form_;
    connect(baseURL_, &QLineEdit::textEdited, this,
            [model](const QString& t) { model->setBaseURL(t.toStdString()); });
    connect(key_, &QLineEdit::textEdited, this,
            [model](const QString& t) { model->setKey(t.toStdString()); });
    connect(model_, &QLineEdit::textEdited, this,
            [model](const QString& t) { model->setModel(t.toStdString()); });
    connect(test_, &QPushButton::clicked, this, [model] { model->test(); });
    auto save = [model, onSaved = std::move(onSaved)] {
        if (model->save() && onSaved) onSaved();
    };
    connect(save_, &QPushButton::clicked, this, save);
    for (QLineEdit* field : {baseURL_, key_, model_}) {
        connect(field, &QLineEdit::returnPressed, this, save);
    }

    subscription_ = form_->observe([this] { refresh(); });
    refresh();
}

void OwnModelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this,
                       [this] { (form_->baseURLFromEnvironment() ? key_ : baseURL_)->setFocus(); });
}

void OwnModelView::refresh() {
    const OwnModelForm& form = *form_;
    setFieldText(baseURL_, form.baseURL());
    setFieldText(key_, form.key());
    setFieldText(model_, form.model());
    baseURL_->setReadOnly(form.baseURLFromEnvironment());
    baseURLNote_->setVisible(form.baseURLFromEnvironment());
    model_->setReadOnly(form.modelFromEnvironment());
    modelNote_->setVisible(form.modelFromEnvironment());
    key_->setPlaceholderText(form.isKeyRequired() ? QString::fromUtf8(texts::keyFieldRequired)
                                                  : QString::fromUtf8(texts::keyFieldOptional));

    QString text;
    QColor color = statusRed();
    showBusy(test_, testSpinner_, form.isTesting(), QString::fromUtf8(texts::testServer));
    if (form.isTesting()) {
        // The spinner in "Test" says it: no line below until the answer comes.
    } else if (const auto& result = form.testResult()) {
        text = QString::fromStdString(result->message);
        if (result->outcome == ModelServerCheck::Outcome::success) color = statusGreen();
    } else if (const auto& error = form.saveError()) {
        text = QString::fromStdString(*error);
    } else if (!form.baseURL().empty() && !form.isBaseURLValid()) {
        text = QString::fromUtf8(texts::serverAddressHint);
    }
    result_->setText(text);
    result_->setVisible(!text.isEmpty());
    setLabelColor(result_, color);
    test_->setEnabled(form.canTest());
    save_->setEnabled(form.canSave());
}

}  // namespace nuvrel::qt::panel
