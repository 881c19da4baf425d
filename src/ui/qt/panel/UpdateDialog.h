#pragma once
// The answer to "Check for Updates" in a message box. What the release feed says (the message
// built from its version, the release notes) is shown as plain text: markup in it neither
// formats, loads pictures nor makes links.

#include <QMessageBox>
#include <QPushButton>

#include "ui/panel/AutoUpdater.h"

namespace nuvrel::qt::panel {

// Fills `box` for `result`; returns the "Download" button when a newer release is offered,
// else null.
QPushButton* fillUpdateDialog(QMessageBox& box, const AutoUpdater::Result& result);

}  // namespace nuvrel::qt::panel
