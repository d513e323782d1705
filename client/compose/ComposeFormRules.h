#pragma once

#include "client/compose/FaxOrderSender.h"
#include "client/compose/Recipient.h"
#include "commons_clients/records/SharedTypes.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Decisions of the compose window that do not need the window itself.
class TComposeFormRules
{
public:
    static constexpr int kMaxSubjectLength = 256;
    static constexpr int kStackOffset = 20; // each further open form moves right and down by this
    static constexpr int kNoCoverSheetId = -4;

    // A field that shows its grey hint (compared without case) counts as empty.
    static QString FieldText(const QString &text, const QString &placeholder);

    // Sending needs a recipient and either a cover sheet or an attachment. An entry still being typed
    // counts as a recipient, so the send button follows the typing; sending checks it like the others.
    static bool CanSend(int recipientCount, bool typedEntry, int coverSheetId, int attachmentCount);

    static bool CanSave(TTypeOfConnection connection) { return connection == GWConnection; }
    static bool CanPickRecipients(TTypeOfConnection connection) { return connection != SMTPConnection; }

    enum CloseQuestion { NoQuestion, AskYesNoCancel, AskYesNo, AskDiscardOrBack };
    // A form that holds something unsent (recipients, text, documents) asks before it closes, so
    // that one key never loses the user's work; an empty or sent form closes at once. GroupWise
    // offers to store the changed fax; the other transports cannot store it and offer to discard
    // it or go back to it.
    static CloseQuestion CloseQuestionFor(bool showDialogs, bool modified, bool holdsUnsent,
                                          TTypeOfConnection connection, bool clientShuttingDown);

    // The question before a fax is discarded: one that may have been sent before the program ended
    // is not called unsent.
    static int DiscardQuestion(bool inDoubt);

    // The stored window place, moved for every form already open and kept on the available screen;
    // an invalid stored place (left or top not above 0, smaller than the minimum) keeps the design place.
    static QRect WindowPlace(const QRect &stored, const QSize &minimum, int openForms, const QRect &availableScreen,
                             const QRect &designPlace);

    // Status-bar text of the address-book loading state; showCompleteIcon tells whether the
    // "all loaded" icon is drawn. The texts are those of ComposeTexts: kLoadingAddressBooks (start),
    // kAddressBookLoading (one book), kAddressBooksLoaded and kAddressBooksIncomplete.
    struct AddressBookState
    {
        QString text;
        bool showCompleteIcon = false;
        bool known = false;
    };
    static AddressBookState AddressBookLoadingState(const QString &name, int progress, const QString &startText,
                                                    const QString &loadingText, const QString &loadedText,
                                                    const QString &incompleteText);

    // What the window shows after a send: nothing more, the warning that opens the recipients
    // table at the failing row, a message box, or a tray balloon (always without dialogs).
    struct SendNotice
    {
        enum Kind { Nothing, RecipientWarning, Box, Balloon };
        Kind kind = Nothing;
        QString caption; // box caption or balloon title
        QString text;
        bool errorIcon = false;
    };
    // detail: the excess characters (TooLong), the transport's error text (TransportFailed), the
    // exception's message (Failed) or the text that names the fax sent (Sent, see FaxSentText).
    // text: the language text of a number.
    // The balloon's text after a send, naming the fax: its subject (else its first document) and
    // its recipients (name, else number; the first few of many).
    static QString FaxSentText(const QString &subject, const QStringList &documents, const TRecipientsList &recipients,
                               const std::function<QString(int)> &text);
    static constexpr int kRecipientsNamed = 3;
    static SendNotice SendResultNotice(TFaxOrderSender::Stage stage, bool showDialogs, const QString &detail,
                                       const std::function<QString(int)> &text, const QString &programName);
};
