#include "client/gui/capture/ComposeCaptureForms.h"

#include "client/core/ClientTransport.h"
#include "client/core/FaxClientController.h"
#include "client/gui/compose/ControllerComposeHost.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/texts/LanguageTexts.h"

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

int TComposeCaptureForms::SendAndClose(QObject *form, bool keepUnsent, std::function<void()> accepted)
{
    QPointer<TFaxForm> f = faxForm(form);
    if (!f)
        return -1;
    f->SetMailAcceptedHook(std::move(accepted));
    const int result = f->SendFax();
    if (f) {
        f->SetShowDialogs(true);
        if (keepUnsent && !f->FaxWasSent()) {
            f->show();
            f->raise();
        } else {
            f->close();
        }
    }
    return result;
}

void TComposeCaptureForms::Show(QObject *form)
{
    if (TFaxForm *f = faxForm(form))
        f->show();
}

ICaptureForms::TAnswer TComposeCaptureForms::AskTarget(bool withUnsentForms)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvane Client"), GetLanguageText(265));
    if (withUnsentForms) {
        QPushButton *add = box.addButton(GetLanguageText(20019), QMessageBox::YesRole);
        QPushButton *create = box.addButton(GetLanguageText(20020), QMessageBox::NoRole);
        QPushButton *cancel = box.addButton(GetLanguageText(3), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        ExecNested(box);
        return box.clickedButton() == add ? aYes : box.clickedButton() == create ? aNo : aCancel;
    }
    QPushButton *create = box.addButton(GetLanguageText(20020), QMessageBox::YesRole);
    QPushButton *cancel = box.addButton(GetLanguageText(3), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    ExecNested(box);
    return box.clickedButton() == create ? aYes : aNo;
}
