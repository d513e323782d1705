/*
 * Supplies the fax viewer's default outside services and fills reply forms. DefaultViewerHost
 * wires each TViewerHost member to GroupWise, the desktop, file dialogs or the global controller
 * fcc. ViewerHost keeps one instance, built from these defaults on first use, whose members
 * callers may replace one at a time.
 */
#include "client/gui/viewer/ViewerHost.h"

#include "client/core/FaxClientController.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/system/GroupWisePresence.h"
#include "platform/groupwise/GroupWiseEnvironment.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QUrl>

#include <exception>

namespace {

// Asks for a program and starts it with the file as its one argument (no shell between).
bool chooseProgram(QWidget *owner, const QString &file)
{
    // The dialog opens in /usr/bin. Cancelling gives an empty path, which opens nothing.
    const QString program = QFileDialog::getOpenFileName(owner, QString(), QStringLiteral("/usr/bin"));
    if (program.isEmpty())
        return false;
    // The program runs detached from the viewer; the result only tells whether it started.
    return QProcess::startDetached(program, {file});
}

// A new compose form of the controller, filled for the reply.
void replyByFax(const QString &faxNumber, const QString &subject, const QString &attachment,
                const QString &attachmentName)
{
    if (!fcc)
        return;
    TFaxFormCollection &forms = fcc->FormCollection();
    // Comparing the count before and after NewFax tells whether a form was actually added. The new
    // form is taken to be the last one in the collection.
    const int before = forms.FaxFormsCount();
    fcc->NewFax();
    if (forms.FaxFormsCount() <= before)
        return;
    if (auto *form = qobject_cast<TFaxForm *>(forms.FaxFormItem(forms.FaxFormsCount() - 1)))
        FillReplyForm(*form, faxNumber, subject, attachment, attachmentName);
}

} // namespace

void FillReplyForm(TFaxForm &form, const QString &faxNumber, const QString &subject, const QString &attachment,
                   const QString &attachmentName)
{
    // The number text is parsed into recipients first, then shown in the recipients edit.
    form.ParseFaxNumbersText(faxNumber);
    form.ShowRecipientsInEdit();
    // The viewer removes its own files when it closes: the form gets a copy of its own.
    if (!attachment.isEmpty())
        form.Attachments().AddCopyOf(attachment, attachmentName);
    // The subject edit is looked up by object name. Without it the subject stays unset and the
    // focus does not move.
    if (auto *subjectEdit = form.findChild<QLineEdit *>(QStringLiteral("TxtSubject"))) {
        subjectEdit->setText(subject);
        subjectEdit->setFocus();
    }
}

TViewerHost DefaultViewerHost()
{
    TViewerHost host;
    host.GetGroupWiseAccount = [] { return ::GetGroupWiseAccount(); };
    host.GetBrowseFaxes = [] {
        // Any std::exception while reading the setting counts as browsing switched on.
        try {
            return GetBrowseFaxes();
        } catch (const std::exception &) {
            return true;
        }
    };
    host.ExecuteCommander = [](const QString &command) {
        return TGroupWiseEnvironment::Current()->ExecuteCommanderCommand(command);
    };
    host.RefreshGroupWise = [] { ::RefreshGroupWise(); };
    host.OpenWithDesktop = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    host.OpenWithChooser = chooseProgram;
    host.ChooseSaveFile = [](QWidget *owner, const QString &name, const QString &filter) {
        // The dialog itself never asks about overwriting an existing file; any such question is
        // left to the caller.
        return QFileDialog::getSaveFileName(owner, QString(), name, filter, nullptr, QFileDialog::DontConfirmOverwrite);
    };
    host.ReplyByFax = replyByFax;
    // Without a controller there is no collection, and viewers stay unregistered.
    host.Forms = []() -> TFaxFormCollection * { return fcc ? &fcc->FormCollection() : nullptr; };
    return host;
}

TViewerHost &ViewerHost()
{
    // Built on the first call only. Later changes to its members last for the rest of the program.
    static TViewerHost host = DefaultViewerHost();
    return host;
}
