#pragma once

#include "client/compose/MailSendHooks.h"
#include "commons_clients/records/FaxSendOutcome.h"
#include "commons_clients/system/JobTask.h"
#include "documents/ordertext/FaxFields.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class TFaxClientController;

// What the captured-pages routing needs of the compose windows; the program plugs in the real
// forms, tests a recording fake. Forms are the entries of the controller's form collection.
class ICaptureForms
{
public:
    virtual ~ICaptureForms() = default;

    struct TFormState
    {
        bool printedFromDragDrop = false;
        bool printedAsAttachment = false;
        bool faxWasSent = false;
        int printQuality = -1;
        bool sending = false; // its fax is going out right now
        bool kept = false;    // its fax is on disk as a kept fax, the user's to act on
    };
    // False when the entry is no compose form (or gone).
    virtual bool State(QObject *form, TFormState &state) = 0;
    virtual void ClearPrintFlags(QObject *form, bool dragDrop, bool attachment) = 0;
    virtual void Attach(QObject *form, const QString &tiffFile) = 0;
    // False when a document the fields name could not be attached.
    virtual bool AddFaxFields(QObject *form, const TFaxFields &fields, bool showMessages) = 0;
    virtual void BringToFront(QObject *form) = 0;
    // A new compose form for the controller's transport, registered in the form collection.
    virtual QObject *NewForm(TFaxClientController &controller, bool showMessages) = 0;
    // Sends the form's fax without dialogs, then closes and frees the form; the send result. With
    // `keepUnsent` a fax that did not go stays open, pages and all, for the user, unless the end of
    // the program cut the send off (CutOff): the job's record stands for it then. `hooks` are told
    // (on any thread) the moments the end of its mail goes to the server and the server took it.
    // With `failure`, the form tells nothing of a send that did not go: why comes back there.
    virtual TJobTask<TFaxSendOutcome> SendAndClose(QObject *form, bool keepUnsent, TMailSendHooks hooks = {},
                                                   QString *failure = nullptr) = 0;
    // Shows the form of a fax that may have been sent already (its end went to the server at
    // `since`), kept so on disk for the user: its resend carries `messageId`.
    virtual void OfferInDoubt(QObject *form, const QDateTime &since, const QString &messageId) = 0;
    virtual void Show(QObject *form) = 0;

    enum TAnswer { aYes, aNo, aCancel };
    // The question of language text 265: with unsent forms three buttons (add, new, cancel),
    // else two (new, cancel). The job that asks steps aside until the user answers.
    virtual TJobTask<TAnswer> AskTarget(bool withUnsentForms) = 0;
};
