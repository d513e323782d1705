#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

// One mail as handed to a transport for sending or read back from it. Attachments is a plain
// value list: a copy carries its own list.
struct TMailObject
{
    QString id;
    QString Subject;
    QString Sender;
    QString sTo;
    QString FromText;
    QString Recipients;
    QString BodyText;
    QString HtmlBody;
    QString StatusMessage;
    QString ViewName;
    QString Email;
    double CreationDate = 0.0; // days since 30 December 1899, fraction = time of day
    QStringList Attachments;
    // The Message-ID the mail goes out with; empty: a new one. A fax sent again after it was in
    // doubt carries the one it had, so the receiving side can tell the two apart.
    QString InternetMessageId;
    // Called with the mail's Message-ID just before the end of the mail goes to the server (on the
    // transport's thread), by a transport that knows that moment: from then on the mail may have
    // arrived, whatever happens to this program. False (the fax's record could not be written)
    // holds the end back: the mail is not sent.
    std::function<bool(const QString &messageId)> EndGoing;
    // Called once the mail server has taken the mail, before anything else happens (on the
    // transport's thread): a crash afterwards must not send it again.
    std::function<void()> Accepted;
};

// A Message-ID for a mail that has none yet.
inline QString NewInternetMessageId() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }
