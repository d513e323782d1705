#pragma once

#include <QString>
#include <QStringList>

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
};
