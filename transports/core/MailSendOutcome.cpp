/*
 * Marks a failed send with an error id, keeping any nonzero one.
 */
#include "transports/core/MailSendOutcome.h"

#include "commons_clients/records/ErrorObject.h"

bool MailSendOutcome::Failed(TErrorObject &error)
{
    if (error.FErrorId == 0)
        error.SetErrorId(kMailNotSentErrorId);
    return false;
}
