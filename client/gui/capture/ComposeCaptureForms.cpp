#include "client/gui/capture/ComposeCaptureForms.h"

#include "client/core/ClientTransport.h"
#include "client/core/FaxClientController.h"
#include "client/gui/compose/ControllerComposeHost.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/JobEvent.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

TFaxForm *faxForm(QObject *form) { return qobject_cast<TFaxForm *>(form); }

} // namespace

bool TComposeCaptureForms::State(QObject *form, TFormState &state)
{
    TFaxForm *f = faxForm(form);
    if (!f)
        return false;
    state.printedFromDragDrop = f->FileWasPrintedFromDragDrop();
    state.printedAsAttachment = f->FileWasPrintedAsAttachment();
    state.faxWasSent = f->FaxWasSent();
    state.printQuality = f->PrintQuality();
    state.sending = f->IsSending();
    state.kept = !f->KeptId().isEmpty();
    return true;
}

void TComposeCaptureForms::ClearPrintFlags(QObject *form, bool dragDrop, bool attachment)
{
    if (TFaxForm *f = faxForm(form)) {
        if (dragDrop)
            f->SetFileWasPrintedFromDragDrop(false);
        if (attachment)
            f->SetFileWasPrintedAsAttachment(false);
    }
}

void TComposeCaptureForms::Attach(QObject *form, const QString &tiffFile)
{
    if (TFaxForm *f = faxForm(form); f && !tiffFile.isEmpty())
        f->AddAttachment(tiffFile);
}

bool TComposeCaptureForms::AddFaxFields(QObject *form, const TFaxFields &fields, bool showMessages)
{
    TFaxForm *f = faxForm(form);
    return f && f->AddFaxFields(fields, false, showMessages);
}

void TComposeCaptureForms::BringToFront(QObject *form)
{
    if (TFaxForm *f = faxForm(form)) {
        f->show();
        f->raise();
        f->activateWindow();
    }
}

QObject *TComposeCaptureForms::NewForm(TFaxClientController &controller, bool showMessages)
{
    IClientTransport *transport = controller.TransportLayer();
    TAbstractTransportLayer *layer = transport ? transport->Layer() : nullptr;
    // The host lives as long as its form.
    auto *host = new TControllerComposeHost(controller);
    auto *form = new TFaxForm(*host);
    QObject::connect(form, &QObject::destroyed, [host] { delete host; });
    controller.FormCollection().AddFaxForm(form);
    form->NewFax(layer, showMessages, true);
    return form;
}

TJobTask<TFaxSendOutcome> TComposeCaptureForms::SendAndClose(QObject *form, bool keepUnsent, TMailSendHooks hooks,
                                                             QString *failure)
{
    QPointer<TFaxForm> f = faxForm(form);
    if (!f)
        co_return TFaxSendOutcome::Failed;
    const EventServingWait::TDeletionPin pin(f);
    // The job sends the fax itself: once, not again when its form is shown.
    f->SetSendNow(false);
    f->SetMailSendHooks(std::move(hooks));
    f->SetSendFailureToldByCaller(failure != nullptr);
    TFaxSendOutcome result = co_await f->SendFaxTask();
    if (!f)
        co_return result;
    f->SetSendFailureToldByCaller(false);
    // Cut off by the end of the program, the fax stays the job's: its record says at the next
    // start whether it is sent, shown in doubt or sent again.
    const bool cutOff = !f->FaxWasSent() && TJobQueue::Instance().Cancelled();
    if (cutOff)
        result = TFaxSendOutcome::CutOff;
    else if (failure && result != TFaxSendOutcome::Sent)
        *failure = f->SendFailureText();
    // The job's record is done with; a send the user starts later is the user's own.
    f->EndJobSendHooks();
    if (keepUnsent && !f->FaxWasSent() && !cutOff) {
        // A failure of this job alone: the form is the user's now, told why without waiting, and
        // its fax is on disk from now on (the job's pages go when the job ends).
        f->KeepForUser();
        f->SetShowDialogs(true);
        f->show();
        f->raise();
        f->ShowSendFailureNotice();
    } else {
        // Closed as the job's own form, without a question (a scan file that did not go is kept
        // by the scan folder).
        f->SetShowDialogs(false);
        f->close();
        if (f)
            f->SetShowDialogs(true);
    }
    co_return result;
}

void TComposeCaptureForms::OfferInDoubt(QObject *form, const QDateTime &since, const QString &messageId)
{
    TFaxForm *f = faxForm(form);
    if (!f)
        return;
    f->SetMailSendHooks({});
    f->SetInDoubt(since, messageId);
    f->KeepForUser();
    f->show();
    f->raise();
}

void TComposeCaptureForms::Show(QObject *form)
{
    if (TFaxForm *f = faxForm(form))
        f->show();
}

TJobTask<ICaptureForms::TAnswer> TComposeCaptureForms::AskTarget(bool withUnsentForms)
{
    // Not modal: while the user decides, the jobs behind this one go on.
    const TAnswer cancel = withUnsentForms ? aCancel : aNo;
    const TJobEvent<TAnswer> answer(cancel);
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Quorvane Client"), GetLanguageText(265));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setProperty(kNoticeProperty, true);
    box->setObjectName(QStringLiteral("CaptureTargetQuestion"));
    QPushButton *add = withUnsentForms ? box->addButton(GetLanguageText(20019), QMessageBox::YesRole) : nullptr;
    QPushButton *create =
        box->addButton(GetLanguageText(20020), withUnsentForms ? QMessageBox::NoRole : QMessageBox::YesRole);
    QPushButton *cancelButton = box->addButton(GetLanguageText(3), QMessageBox::RejectRole);
    box->setDefaultButton(cancelButton);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [=](QAbstractButton *clicked) {
        if (clicked == add)
            answer.Set(aYes);
        else if (clicked == create)
            answer.Set(withUnsentForms ? aNo : aYes);
        else
            answer.Set(cancel);
    });
    // Closed without a button (Esc, the window's close, the end of the program): cancelled.
    QObject::connect(box, &QObject::destroyed, [answer, cancel] { answer.Set(cancel); });
    box->show();
    const TAnswer result = co_await answer.Aside();
    if (box)
        box->close();
    co_return result;
}
