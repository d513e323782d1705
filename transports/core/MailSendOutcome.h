#pragma once

#include <QtGlobal>

class TErrorObject;

// The error id a transport's SendMail sets when the end of the mail went to the server and no
// answer to it was read (the connection broke or its wait ended): the mail may have arrived, so
// the fax is in doubt, not failed, and must not be sent again without the user.
constexpr qint32 kMailInDoubtErrorId = -105;
// The error id of any other send that failed, unless the transport has a more precise one: a
// failed send never leaves 0, which reads as success.
constexpr qint32 kMailNotSentErrorId = -1;

namespace MailSendOutcome {

// A failed send keeps the id its transport set, or gets kMailNotSentErrorId. Answers false, so a
// transport's SendMail can end with `return sent || MailSendOutcome::Failed(error);`.
bool Failed(TErrorObject &error);

} // namespace MailSendOutcome
