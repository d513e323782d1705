#pragma once

#include <QString>

#include <functional>

// What the record of a fax that goes out without the user learns of its mail, on the transport's
// thread: the moment its end goes to the server (from then on it may have arrived) and the moment
// the server took it. A fax sent again after it was in doubt keeps its Message-ID.
struct TMailSendHooks
{
    QString messageId; // empty: a new one
    std::function<void(const QString &messageId)> endGoing;
    std::function<void()> accepted;
};
