/*
 * Maps command ids to the words sent over the pipe, and tells which ids carry the selected message
 * and which need the server connection. Unknown ids give an empty word and false from both tests;
 * GWCOMMAND_NEW_FAX and GWCOMMAND_TERMINATE need neither.
 */
#include "addins/groupwise/CommandIds.h"

namespace CommandIds {

QString PipeWord(int id)
{
    switch (id) {
    case GWCOMMAND_SEND_AS_FAX:
        return QStringLiteral("SendAsFax");
    case GWCOMMAND_NEW_FAX:
        return QStringLiteral("NewFax");
    case GWCOMMAND_VIEW_FAX:
        return QStringLiteral("ViewOutgoingFax");
    case GWCOMMAND_SHOW_CONFIG:
        return QStringLiteral("ShowConfig");
    case GWCOMMAND_VIEW_INCOMING_FAX:
        return QStringLiteral("ViewIncomingFax");
    case GWCOMMAND_RESEND_FAX:
        return QStringLiteral("ResentFax");
    case GWCOMMAND_FORWARD_FAX:
        return QStringLiteral("ForwardFax");
    case GWCOMMAND_FAX_STATUS:
        return QStringLiteral("FaxStatus");
    case GWCOMMAND_SHOW_JOURNAL:
        return QStringLiteral("ShowJournal");
    case GWCOMMAND_NEW_FAX_TO_SENDER:
        return QStringLiteral("NewFaxToSender");
    case GWCOMMAND_VIEW_SAVED_FAX:
        return QStringLiteral("ViewSavedFax");
    case GWCOMMAND_PENDING_DIALOG:
        return QStringLiteral("ShowPending");
    case GWCOMMAND_TERMINATE:
        return QStringLiteral("QuorvaneTerminate");
    // Ids 5, 9 and 11 have no enumerator and, like any other unlisted value, fall here and send
    // nothing.
    default:
        return QString();
    }
}

bool NeedsMessage(int id)
{
    switch (id) {
    // NEW_FAX, SHOW_CONFIG, SHOW_JOURNAL, PENDING_DIALOG and TERMINATE are absent, so they run
    // without a selected message.
    case GWCOMMAND_SEND_AS_FAX:
    case GWCOMMAND_VIEW_FAX:
    case GWCOMMAND_VIEW_INCOMING_FAX:
    case GWCOMMAND_RESEND_FAX:
    case GWCOMMAND_FORWARD_FAX:
    case GWCOMMAND_FAX_STATUS:
    case GWCOMMAND_NEW_FAX_TO_SENDER:
    case GWCOMMAND_VIEW_SAVED_FAX:
        return true;
    default:
        return false;
    }
}

bool NeedsServerConnection(int id)
{
    // Of these three ids only FAX_STATUS also needs a message.
    return id == GWCOMMAND_FAX_STATUS || id == GWCOMMAND_SHOW_JOURNAL || id == GWCOMMAND_PENDING_DIALOG;
}

} // namespace CommandIds
