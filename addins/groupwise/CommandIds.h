#pragma once

#include <QString>

// Ids of the extension's commands and the pipe word each sends.
enum TGWCommandId {
    GWCOMMAND_SEND_AS_FAX = 0,
    GWCOMMAND_NEW_FAX = 1,
    GWCOMMAND_VIEW_FAX = 2,
    GWCOMMAND_SHOW_CONFIG = 3,
    GWCOMMAND_VIEW_INCOMING_FAX = 4,
    GWCOMMAND_RESEND_FAX = 6,
    GWCOMMAND_FORWARD_FAX = 7,
    GWCOMMAND_FAX_STATUS = 8,
    GWCOMMAND_SHOW_JOURNAL = 10,
    GWCOMMAND_NEW_FAX_TO_SENDER = 12,
    GWCOMMAND_VIEW_SAVED_FAX = 13,
    GWCOMMAND_PENDING_DIALOG = 14,
    GWCOMMAND_TERMINATE = 15,
};

namespace CommandIds {

// The pipe word of a command id; empty for ids that send nothing.
QString PipeWord(int id);
// The command carries the selected message (its id or its sender).
bool NeedsMessage(int id);
// Only with the fax server reached by address.
bool NeedsServerConnection(int id);

} // namespace CommandIds
