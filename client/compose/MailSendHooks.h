#pragma once

#include <QString>

#include <functional>

// What the record of a fax that goes out without the user learns of its mail, on the transport's
// thread: the moment its end goes to the server (from then on it may have arrived) and the moment
// the server took it. A fax sent again after it was in doubt keeps its Message-ID.
struct TMailSendHooks
{
    QString messageId; // empty: a new one
    // Records the fax in doubt; false when that did not reach the disk, and the end of the mail
    // does not go (a fax that may have arrived is never left unrecorded).
    std::function<bool(const QString &messageId)> endGoing;
    // A record that misses this keeps the fax in doubt, which is safe: nothing to hold back.
    std::function<void()> accepted;
};
