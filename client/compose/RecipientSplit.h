#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Spreads the recipients of one order over several messages when the order text is too long for
// the mail system. Every part takes a contiguous range of recipients, so its recipients field and
// its fax-number field always name the same recipients.
struct TRecipientPart
{
    int first = 0;
    int count = 0;
    QString recipients; // entries joined by ";"
    QString faxNumbers; // entries joined by "; "
};

class TRecipientSplit
{
public:
    // fixedLength: the length of the order text without its two recipient fields. Returns false
    // (and no parts) when even a single recipient does not fit beside the fixed part.
    static bool Split(const QStringList &recipientEntries, const QStringList &numberEntries, qsizetype fixedLength,
                      qsizetype limit, QList<TRecipientPart> &parts);
};
