#include "ui/qt/panel/SetupScreen.h"
#include "core/UserTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

namespace {
const QString kGranted = QString::fromUtf8(texts::grantedMark);
const QString kMissing = QString::fromUtf8(texts::missingMark);
}  // namespace

SetupScreen::SetupScreen(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addLayout(makeHeader(this));
    auto* intro = new QVBoxLayout;
    intro->setSpacing(4);
    intro->addWidget(makeLabel(QString::fromUtf8(texts::setupTitle), 15, ink(), QFont::DemiBold));
    intro->addWidget(makeLabel(QString::fromUtf8(texts::setupSubtitle), 12, ink(0.5)));
    layout->addLayout(intro);

    for (auto step : PermissionGuide::steps) {
        Row& row = rows_[static_cast<std::size_t>(step)];
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        row.mark = makeLabel(kMissing, 14, ink(0.3));
        row.mark->setFixedWidth(16);
        row.mark->setWordWrap(false);
        line->addWidget(row.mark);
        auto* title =
            makeLabel(QString::fromUtf8(PermissionGuide::title(step)), 12, ink(), QFont::Medium);
        title->setWordWrap(false);
        line->addWidget(title, 1);
        box->addLayout(line);
        // Under the title, indented: the panel is too narrow for the longest title and the
        // link side by side.
        auto* indented = new QVBoxLayout;
        indented->setContentsMargins(20, 0, 0, 0);
        indented->setSpacing(4);
        row.open = makeLink(QString::fromUtf8(texts::openSettings), 11, ink(0.5));
        indented->addWidget(row.open, 0, Qt::AlignLeft);
        row.hint = makeLabel(QString::fromUtf8(PermissionGuide::hint(step)), 10, ink(0.4));
        row.detail = makeLabel({}, 10, ink(0.4));
        // A wrapped text's height follows from its width; fixed, it is known before layout.
        for (QLabel* text : {row.hint, row.detail}) {
            text->setFixedWidth(panelWidth - 2 * 16 - 20);
            text->setFixedHeight(text->heightForWidth(text->width()));
            indented->addWidget(text);
        }
        box->addLayout(indented);
        layout->addLayout(box);
        auto setup = context_.setup;
        connect(row.open, &QPushButton::clicked, this,
                [setup, step] { setup->guide().openSettings(step); });
    }

    done_ = new QWidget;
    auto* doneLayout = new QVBoxLayout(done_);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->setSpacing(6);
    auto* granted = new QHBoxLayout;
    auto* check = makeLabel(kGranted, 12, statusGreen());
    check->setWordWrap(false);
    granted->addWidget(check);
    granted->addWidget(makeLabel(QString::fromUtf8(texts::allGranted), 12, ink(), QFont::Medium));
    granted->addStretch();
    doneLayout->addLayout(granted);
    doneLayout->addWidget(makeLabel(QString::fromUtf8(texts::setupHint), 11, ink(0.5)));
    getStarted_ = makeInkButton(QString::fromUtf8(texts::getStarted));
    doneLayout->addWidget(getStarted_);
    layout->addWidget(done_);
    connect(getStarted_, &QPushButton::clicked, this, [this] {
        if (context_.onSetupComplete) context_.onSetupComplete();
    });

    auto* quit = makeLink(QString::fromUtf8(texts::quit), 11, ink(0.4));
    layout->addWidget(quit);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (context_.onQuit) context_.onQuit();
    });

    subscription_ = context_.setup->observe([this] { refresh(); });
    refresh();
}

SetupScreen::~SetupScreen() {
    context_.setup->stopPolling();
}

void SetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    context_.setup->startPolling();
}

void SetupScreen::hideEvent(QHideEvent* event) {
    context_.setup->stopPolling();
    QWidget::hideEvent(event);
}

void SetupScreen::refresh() {
    const SetupModel& setup = *context_.setup;
    for (auto step : PermissionGuide::steps) {
        Row& row = rows_[static_cast<std::size_t>(step)];
        const auto& status = setup.status(step);
        row.mark->setText(status.granted ? kGranted : kMissing);
        setLabelColor(row.mark, status.granted ? statusGreen() : ink(0.3));
        row.open->setVisible(!status.granted);
        row.hint->setVisible(!status.granted);
        row.detail->setText(QString::fromStdString(status.detail));
        row.detail->setFixedHeight(row.detail->heightForWidth(row.detail->width()));
        row.detail->setVisible(!status.granted && !status.detail.empty());
    }
    done_->setVisible(setup.allPermissionsGranted());
    // Rows that appear or go change the height the wrapped texts need.
    adjustSize();
    if (QWidget* panel = parentWidget()) panel->adjustSize();
}

}  // namespace nuvrel::qt::panel
