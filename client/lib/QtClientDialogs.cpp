/*
 * Shows client messages in a modal Qt box with only an OK button, mapping the client icon kinds
 * onto Qt's.
 */
#include "QtClientDialogs.h"

#include <QMessageBox>

void TQtClientDialogs::ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case TClientMessageIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case TClientMessageIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case TClientMessageIcon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    // None keeps NoIcon, so the box has no icon.
    case TClientMessageIcon::None:
        break;
    }
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok);
    box.exec();
}
