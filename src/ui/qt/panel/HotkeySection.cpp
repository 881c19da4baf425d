#include "ui/qt/panel/HotkeySection.h"
#include "core/UserTexts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

#include "screen/ActionExecutor.h"
#include "ui/qt/panel/InkToggle.h"
#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

namespace {

constexpr HotkeyRole kRoles[] = {HotkeyRole::talk, HotkeyRole::companion, HotkeyRole::act};

// The modifier bit a key holds, or 0 for an ordinary key.
std::uint64_t modifierOfKey(int key) {
    switch (key) {
        case Qt::Key_Control:
            return EventFlags::control;
        case Qt::Key_Alt:
            return EventFlags::option;
        case Qt::Key_Shift:
            return EventFlags::shift;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return EventFlags::command;
        default:
            return 0;
    }
}

std::uint64_t flagsOf(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ControlModifier) flags |= EventFlags::control;
    if (modifiers & Qt::AltModifier) flags |= EventFlags::option;
    if (modifiers & Qt::ShiftModifier) flags |= EventFlags::shift;
    if (modifiers & Qt::MetaModifier) flags |= EventFlags::command;
    return flags;
}

}  // namespace

HotkeyField::HotkeyField(HotkeyRole role, QWidget* parent) : QPushButton(parent), role_(role) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromUtf8(HotkeyChoice::title(role)) +
                      QString::fromUtf8(texts::keySuffix));
    connect(this, &QPushButton::clicked, this, [this] {
        if (!isRecording()) startRecording();
    });
}

void HotkeyField::startRecording() {
    recorder_.emplace(role_);
    held_ = 0;
    setText(QString::fromUtf8(texts::pressKeys));
    setFocus(Qt::MouseFocusReason);
    grabKeyboard();
}

void HotkeyField::stopRecording() {
    if (!recorder_) return;
    recorder_.reset();
    releaseKeyboard();
}

void HotkeyField::finish(const HotkeyCombo& combo) {
    stopRecording();
    if (onRecorded) onRecorded(combo);
}

void HotkeyField::keyPressEvent(QKeyEvent* event) {
    if (!recorder_) return QPushButton::keyPressEvent(event);
    if (event->isAutoRepeat()) return;
    const std::uint64_t bit = modifierOfKey(event->key());
    held_ |= bit | flagsOf(event->modifiers());
    if (bit) {
        recorder_->keyDown(held_, std::nullopt);
        return;
    }
    if (event->key() == Qt::Key_Escape && held_ == 0) {
        stopRecording();
        if (onAbandoned) onAbandoned();
        return;
    }
    const std::string name =
        QKeySequence(event->key()).toString(QKeySequence::PortableText).toLower().toStdString();
    const auto code = ActionExecutor::virtualKeyCode(name);
    // A key with no code still ends the recording, as a combination the rules refuse.
    if (auto combo = recorder_->keyDown(held_, code.value_or(0xFFFF))) finish(*combo);
}

void HotkeyField::keyReleaseEvent(QKeyEvent* event) {
    if (!recorder_) return QPushButton::keyReleaseEvent(event);
    if (event->isAutoRepeat()) return;
    held_ &= ~modifierOfKey(event->key());
    if (auto combo = recorder_->keyUp(held_)) finish(*combo);
}

void HotkeyField::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    if (!recorder_) return;
    stopRecording();
    if (onAbandoned) onAbandoned();
}

HotkeySection::HotkeySection(std::shared_ptr<SettingsManager> settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), choice_(*settings_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);

    auto* toggleLine = new QHBoxLayout;
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(makeLabel(QString::fromUtf8(texts::toggleToTalk), 12, ink(), QFont::Medium));
    text->addWidget(makeLabel(QString::fromUtf8(texts::toggleToTalkDetail), 10, ink(0.4)));
    toggleLine->addLayout(text);
    toggleLine->addStretch();
    toggle_ = new InkToggle;
    toggle_->onToggled = [this] { choice_.flipToggleToTalk(); };
    toggleLine->addWidget(toggle_);
    layout->addLayout(toggleLine);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const HotkeyRole role : kRoles) {
        grid->addWidget(makeLabel(QString::fromUtf8(HotkeyChoice::title(role)), 11, ink(0.6)), row,
                        0);
        auto* field = new HotkeyField(role);
        field->onRecorded = [this, role](const HotkeyCombo& combo) {
            const auto refusal = choice_.choose(role, combo);
            refusal_->setText(refusal ? QString::fromStdString(*refusal) : QString());
            refusal_->setVisible(refusal.has_value());
            refresh();
        };
        field->onAbandoned = [this] { refresh(); };
        grid->addWidget(field, row, 1);
        fields_[row] = field;
        ++row;
    }
    layout->addLayout(grid);
    refusal_ = makeLabel({}, 10, statusRed());
    refusal_->setVisible(false);
    layout->addWidget(refusal_);

    subscription_ = settings_->observe([this](SettingsManager::Setting which) {
        using Setting = SettingsManager::Setting;
        if (which == Setting::toggleToTalk || which == Setting::talkHotkey ||
            which == Setting::companionHotkey || which == Setting::actHotkey)
            refresh();
    });
    refresh();
}

HotkeyField* HotkeySection::fieldOf(HotkeyRole role) const {
    return fields_[static_cast<int>(role)];
}

void HotkeySection::refresh() {
    toggle_->setOn(choice_.toggleToTalk());
    for (HotkeyField* field : fields_) {
        if (!field->isRecording())
            field->setText(QString::fromStdString(choice_.shown(field->role())));
    }
}

}  // namespace nuvrel::qt::panel
