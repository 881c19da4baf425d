#include "ui/qt/panel/PanelStyle.h"

#include <QFrame>

#include "ui/panel/AccountForm.h"

namespace nuvrel::qt::panel {

QColor brandColor(const BrandColor& color, double opacity) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue),
                            float(opacity));
}

QColor statusGreen() {
    return QColor(52, 168, 83);
}
QColor statusRed() {
    return QColor(220, 53, 47);
}
QColor statusOrange() {
    return QColor(240, 146, 36);
}

QFont panelFont(double points, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

namespace {
QString colorCss(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}
}  // namespace

QLabel* makeLabel(const QString& text, double points, QColor color, QFont::Weight weight) {
    auto* label = new QLabel(text);
    // Labels also show what servers said: never let that text turn into markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(panelFont(points, weight));
    label->setWordWrap(true);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colorCss(color)));
}

QPushButton* makeLink(const QString& text, double points, QColor color) {
    auto* button = new QPushButton(text);
    button->setFont(panelFont(points));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Sized by its text (the style's button margins would clip a long link).
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; margin: 0; background: "
                       "transparent; text-align: left; }")
            .arg(colorCss(color)));
    return button;
}

QPushButton* makeInkButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFont(panelFont(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: "
                       "6px; padding: 7px 0; }"
                       "QPushButton:disabled { background: %3; }")
            .arg(colorCss(paper()), colorCss(ink()), colorCss(ink(0.3))));
    return button;
}

QColor statusColor(const std::string& status) {
    return isSuccessStatus(status) ? statusGreen() : statusRed();
}

QWidget* makeDot(int size, const QColor& color) {
    auto* dot = new QWidget;
    dot->setFixedSize(size, size);
    setDotColor(dot, color);
    return dot;
}

void setDotColor(QWidget* dot, const QColor& color) {
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                           .arg(colorCss(color))
                           .arg(dot->width() / 2));
}

QWidget* makeRule() {
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colorCss(ink(0.06))));
    return rule;
}

QLineEdit* makeField(const QString& placeholder, bool secret) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFont(panelFont(12));
    if (secret) field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { color: #0a0a0a; background: white; border: 1px solid "
                       "rgba(10,10,10,0.2); border-radius: 5px; padding: 4px 6px; }"));
    return field;
}

void setFieldText(QLineEdit* field, const std::string& text) {
    const QString value = QString::fromStdString(text);
    // Setting the same text again would move the cursor to the end while the user types.
    if (field->text() != value) field->setText(value);
}

}  // namespace nuvrel::qt::panel
