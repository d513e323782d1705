/*
 * Saves compose forms' unsent faxes to a kept-fax store and opens them again at the next start.
 * Keep either writes a form through the store or, when it holds nothing unsent, forgets the record
 * made for it earlier. KeepUnsentForms runs that over a collection with one shared store.
 * OfferKeptFaxes opens a form for each stored fax, dropping those recorded as sent, puts a warning
 * notice over each one that may have been sent or whose send failed, and then tells the start's
 * failure over the last one.
 */
#include "client/gui/tray/FaxFormKeeping.h"

#include "client/compose/InDoubtNotice.h"
#include "client/compose/KeptFaxStore.h"
#include "client/core/FaxClientController.h"
#include "client/core/FaxFormCollection.h"
#include "client/gui/capture/ComposeCaptureForms.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcKeeping, "qv.client")

} // namespace

namespace FaxFormKeeping {

bool Keep(TFaxForm &form, TKeptFaxStore &store, QString *error)
{
    // A form with nothing unsent counts as kept: its earlier record, if it had one, is removed and
    // its id cleared, so a later Keep starts fresh.
    if (!form.HoldsUnsentWork()) {
        if (!form.KeptId().isEmpty())
            store.Forget(form.KeptId());
        form.SetKeptId(QString());
        return true;
    }
    return form.Keep(store, error);
}

bool Keep(TFaxForm &form, QString *error)
{
    TKeptFaxStore store;
    return Keep(form, store, error);
}

int KeepUnsentForms(TFaxFormCollection &collection)
{
    // Guarded pointers are taken first, so a form deleted before its turn is skipped by the null
    // check below.
    QList<QPointer<TFaxForm>> forms;
    for (int i = 0; i < collection.FaxFormsCount(); ++i)
        if (auto *form = qobject_cast<TFaxForm *>(collection.FaxFormItem(i)))
            forms << form;
    TKeptFaxStore store;
    int kept = 0;
    for (const QPointer<TFaxForm> &form : forms) {
        // A fax a job is sending is the job's: its record says at the next start what became of it.
        if (!form || !form->HoldsUnsentWork() || form->SentByJob())
            continue;
        QString why;
        // A failure is logged and not counted; the other forms are still tried.
        if (Keep(*form, store, &why))
            ++kept;
        else
            qCWarning(lcKeeping).noquote() << "an unsent fax could not be kept:" << why;
    }
    return kept;
}

namespace {

// Opens the kept faxes; `last` the last window opened.
int openKeptFaxes(TFaxClientController &controller, QPointer<TFaxForm> &last)
{
    TKeptFaxStore store;
    const QStringList ids = store.Ids();
    // With nothing kept, the transport is not touched.
    if (ids.isEmpty())
        return 0;
    TErrorObject error;
    // A failed connection is only logged: the forms still open, without a mail account.
    if (!controller.EnsureTransportLayer(error))
        qCWarning(lcKeeping).noquote() << "kept faxes open without a mail account:" << error.FErrorMessage;
    TComposeCaptureForms forms;
    int opened = 0;
    for (const QString &id : ids) {
        // Its send had ended with the server's answer, the program ended before it let go of it.
        if (store.WasSent(id)) {
            qCInfo(lcKeeping) << "a kept fax was sent before the program ended and is not offered again:" << id;
            // The record is dropped, so the fax is not offered at any later start either.
            store.Forget(id);
            continue;
        }
        TKeptFax fax;
        // An unreadable record is left in the store, so it is tried again at the next start.
        if (!store.Load(id, fax)) {
            qCWarning(lcKeeping) << "a kept fax cannot be read and stays where it is:" << store.Folder() << id;
            continue;
        }
        QPointer<TFaxForm> form = qobject_cast<TFaxForm *>(forms.NewForm(controller, false));
        if (!form)
            continue;
        form->RestoreKeptFax(fax, id);
        form->SetShowDialogs(true);
        form->show();
        form->raise();
        ++opened;
        last = form;
        if (!controller.Services().Dialogs)
            continue;
        // A send in doubt is warned about first; a recorded failure is told only when the send is
        // not in doubt.
        if (fax.inDoubtSince.isValid())
            controller.Services().Dialogs->ShowNoticeOver(form, InDoubtNotice::Text(fax.inDoubtSince),
                                                          InDoubtNotice::Caption(), TClientMessageIcon::Warning);
        else if (fax.failedAt.isValid())
            controller.Services().Dialogs->ShowNoticeOver(
                form,
                FormatText(GetLanguageText(KeptFailedFaxText), {InDoubtNotice::Moment(fax.failedAt), fax.failure}),
                GetLanguageText(218), TClientMessageIcon::Warning);
    }
    return opened;
}

} // namespace

bool KeptFaxesWaiting() { return TKeptFaxStore().HasKept(); }

int OfferKeptFaxes(TFaxClientController &controller, const QString &startFailure)
{
    QPointer<TFaxForm> last;
    const int opened = openKeptFaxes(controller, last);
    const auto dialogs = controller.Services().Dialogs;
    // Without a failure to tell, or without a dialogs service, only the count is returned.
    if (startFailure.isEmpty() || !dialogs)
        return opened;
    if (last)
        dialogs->ShowNoticeOver(last, startFailure, GetLanguageText(218), TClientMessageIcon::Error);
    else
        dialogs->ShowNotice(startFailure, GetLanguageText(218), TClientMessageIcon::Error);
    return opened;
}

} // namespace FaxFormKeeping
