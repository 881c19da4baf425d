#include "ui/qt/panel/UpdateDialog.h"
#include "core/UserTexts.h"

#include <QTextDocument>

namespace nuvrel::qt::panel {

QPushButton* fillUpdateDialog(QMessageBox& box, const AutoUpdater::Result& result) {
    box.setWindowTitle(QString::fromUtf8(texts::checkForUpdates));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(result.message));
    box.setIcon(result.outcome == AutoUpdater::Outcome::failed ? QMessageBox::Warning
                                                               : QMessageBox::Information);
    if (result.outcome != AutoUpdater::Outcome::newer || !result.release) {
        box.addButton(QMessageBox::Ok);
        return nullptr;
    }
    // The informative label guesses the format and opens links: the notes go in escaped, so
    // the guess is markup that shows them character for character.
    box.setInformativeText(
        Qt::convertFromPlainText(QString::fromStdString(result.release->notes), Qt::WhiteSpacePre));
    QPushButton* download =
        box.addButton(QString::fromUtf8(texts::download), QMessageBox::AcceptRole);
    box.addButton(QString::fromUtf8(texts::later), QMessageBox::RejectRole);
    return download;
}

}  // namespace nuvrel::qt::panel
