#pragma once
// The panel's colours and text: `Brand` colours with opacity, fonts in points, labels and
// link buttons styled once.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <string>

#include "ui/qt/Brand.h"

namespace nuvrel::qt::panel {

inline constexpr int panelWidth = 272;

QColor brandColor(const BrandColor& color, double opacity = 1.0);
inline QColor ink(double opacity = 1.0) {
    return brandColor(Brand::ink, opacity);
}
inline QColor paper(double opacity = 1.0) {
    return brandColor(Brand::paper, opacity);
}
QColor statusGreen();
QColor statusRed();
QColor statusOrange();

QFont panelFont(double points, QFont::Weight weight = QFont::Normal);
// A wrapping plain-text label in `color`.
QLabel* makeLabel(const QString& text, double points, QColor color,
                  QFont::Weight weight = QFont::Normal);
void setLabelColor(QLabel* label, const QColor& color);
// A borderless text button (the panel's plain links).
QPushButton* makeLink(const QString& text, double points, QColor color);
// The full-width ink button with paper text.
QPushButton* makeInkButton(const QString& text);
// Green for statuses that report success ("Check your email ..."), red otherwise.
QColor statusColor(const std::string& status);
// A round dot of `size` points.
QWidget* makeDot(int size, const QColor& color);
void setDotColor(QWidget* dot, const QColor& color);
// A 1-point full-width rule in ink at 0.06.
QWidget* makeRule();
// A rounded text field on white; `secret` hides what is typed.
QLineEdit* makeField(const QString& placeholder, bool secret);
// Shows the model's text in `field` unless it already does.
void setFieldText(QLineEdit* field, const std::string& text);

}  // namespace nuvrel::qt::panel
