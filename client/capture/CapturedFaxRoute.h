#pragma once

#include "client/capture/CaptureForms.h"

#include <QList>

#include <optional>

// Where one fax of a captured job goes, decided from plain facts: what the job's record says of
// it, its fields, the forms open now, the connection and the user's options. A fact the rule needs
// and the caller has not gathered yet (the connection, the user's answer) is asked for as a route
// of its own; the caller gathers it and asks again.
class TCapturedFaxRoute
{
public:
    enum TRoute {
        AlreadySent,       // the mail server took it before the program ended: not again
        KeptBefore,        // the user holds it as a kept fax: left alone
        CutOff,            // the end of the program came first: it waits with the job for the next start
        WriteFax,          // its pages become its fax file first
        NotWritten,        // its pages gave no fax file: it is skipped
        ToCaller,          // the caller takes the fax file alone
        JoinDroppedOnForm, // the form it was dropped on takes it, and the job ends there
        CheckConnection,   // the connection is looked at first
        KeepForConnection, // no connection: a print of another program waits until it is back
        NoConnection,      // no connection: the caller's print ends, told why
        AskUser,           // the user says where it goes
        Declined,          // the user said it goes nowhere: the job ends there
        JoinPrintingForm,  // the form that printed it takes it
        JoinOpenForm,      // the newest open unsent form takes it
        SendAtOnce,        // a new form of its own that sends it at once when it is complete
        NewForm,           // a new form of its own, shown
        OfferInDoubt,      // its end went to the server before the program ended: shown, not sent
    };

    struct TOpenForm
    {
        ICaptureForms::TFormState state;
        bool waitsForItsOwnPrint = false; // its own print is under way, or was when the job arrived
        bool filledByAnotherJob = false;
    };
    // An open form that may take the pages of another print.
    static bool MayJoin(const TOpenForm &form);

    struct TFacts
    {
        // The job's record.
        bool sentBefore = false;
        bool keptBefore = false;
        bool inDoubt = false;
        bool ending = false; // the program ends
        std::optional<bool> written;
        // The job.
        bool toCallerOnly = false; // the caller wants the fax file alone, or no form can take it
        bool scanJob = false;
        bool callersPrint = false; // a conversion asked for it (not a print of another program)
        int faxesInJob = 1;
        // The fax's own fields.
        bool ownNumber = false;
        bool sendNow = false; // @@ss@@
        // The form that printed it (if it is still there, unsent and not going out) and the other
        // open forms.
        bool printingForm = false;
        ICaptureForms::TFormState printingState;
        QList<TOpenForm> openForms;
        int newFaxOption = 0; // 0 join the open form, 1 a new form, 2 ask
        std::optional<bool> connected;
        std::optional<ICaptureForms::TAnswer> answer;
        bool askedWithOpenForms = false;
    };

    static TRoute Decide(const TFacts &facts);
    // The user is asked with three answers (join, new, cancel) when open forms may take the fax.
    static bool AskWithOpenForms(const TFacts &facts) { return openFormsThatMayJoin(facts) > 0; }
    // The form that printed the fax as an attachment takes it: its print is done with.
    static bool TakesAttachmentPrint(const TFacts &facts);

private:
    static bool printingFormTakes(const TFacts &facts);
    static int option(const TFacts &facts);
    static qsizetype openFormsThatMayJoin(const TFacts &facts);
};
