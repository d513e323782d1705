#pragma once

#include <QString>
#include <QStringList>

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
    // Called once the mail server has taken the mail, before anything else happens (on the
    // transport's thread): a crash afterwards must not send it again.
    std::function<void()> Accepted;
};
