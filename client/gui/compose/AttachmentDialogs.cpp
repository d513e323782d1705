/*
 * Implements the attachment dialogs on top of the desktop. The two file dialogs differ only in
 * accept mode and options. Both return the first selected path, or an empty string when the dialog
 * is not accepted. Opening and PDF showing are handed on to the desktop.
 */
#include "client/gui/compose/AttachmentDialogs.h"

#include "client/gui/widgets/DesktopOpening.h"
#include "client/gui/widgets/FileDialogColumns.h"
#include "commons_clients/forms/DialogPresenter.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

QString TDefaultAttachmentDialogs::OpenDocument(QWidget *owner, const QStringList &nameFilters)
{
    QFileDialog dialog(owner);
    // ExistingFile lets only one file that already exists be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(nameFilters);
    FileDialogColumns::ShowWhole(dialog);
    // A cancelled dialog, or an accepted one with nothing selected, gives an empty string; callers
    // treat that as "do nothing".
    if (ExecNested(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString TDefaultAttachmentDialogs::SaveFile(QWidget *owner, const QString &proposed, const QString &defaultSuffix,
                                            const QStringList &nameFilters)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // the form asks before a file is replaced
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilters(nameFilters);
    dialog.selectFile(proposed);
    FileDialogColumns::ShowWhole(dialog);
    if (ExecNested(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool TDefaultAttachmentDialogs::OpenFile(const QString &file)
{
    // The result is openUrl's own: false when the desktop found no program for the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TDefaultAttachmentDialogs::ShowPdf(QWidget *owner, const QString &pdf, bool showMessages)
{
    // Passes straight through; the fallback viewer and the message box both come from
    // DesktopOpening.
    DesktopOpening::ShowPdf(owner, pdf, showMessages);
}
