#pragma once

#include <QtGlobal>

// The error id a transport's SendMail sets when the end of the mail went to the server and no
// answer to it was read (the connection broke or its wait ended): the mail may have arrived, so
// the fax is in doubt, not failed, and must not be sent again without the user.
constexpr qint32 kMailInDoubtErrorId = -105;
