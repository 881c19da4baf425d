#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include "core/UserTexts.h"

#include "ui/qt/panel/PanelContext.h"
#include "ui/qt/panel/PanelIcon.h"
#include "ui/qt/panel/PanelStyle.h"

namespace nuvrel::qt::panel {

QHBoxLayout* makeHeader(QWidget* owner) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setFixedSize(24, 24);
    icon->setPixmap(headerIcon(owner->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(makeLabel(QString::fromUtf8(texts::wordmark), 16, ink(), QFont::DemiBold));
    return row;
}

}  // namespace nuvrel::qt::panel
