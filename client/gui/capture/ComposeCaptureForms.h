/*
 * Declares the compose-window implementation of ICaptureForms. Each method takes the form as a
 * plain QObject pointer, so callers hold compose windows only through that interface. SendAndClose
 * and AskTarget hand back TJobTask results instead of returning at once.
 */
#pragma once

#include "client/capture/CaptureForms.h"

// The captured-pages routing over the program's compose windows.
class TComposeCaptureForms : public ICaptureForms
{
public:
    bool State(QObject *form, TFormState &state) override;
    void ClearPrintFlags(QObject *form, bool dragDrop, bool attachment) override;
    void Attach(QObject *form, const QString &tiffFile) override;
    bool AddFaxFields(QObject *form, const TFaxFields &fields, bool showMessages) override;
    void BringToFront(QObject *form) override;
    QObject *NewForm(TFaxClientController &controller, bool showMessages) override;
    // These default arguments apply only when the call is made through a TComposeCaptureForms; a
    // call through ICaptureForms takes that interface's defaults.
    TJobTask<TFaxSendOutcome> SendAndClose(QObject *form, bool keepUnsent, TMailSendHooks hooks = {},
                                           QString *failure = nullptr) override;
    void OfferInDoubt(QObject *form, const QDateTime &since, const QString &messageId) override;
    void Show(QObject *form) override;
    TJobTask<TAnswer> AskTarget(bool withUnsentForms) override;
};
