#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// An unsent compose form as it is kept when the program must end without asking the user (the
// end of the desktop session): enough to open the same fax again at the next start.
struct TKeptFax
{
    QString recipientsText; // the recipient list in its text form
    QString typedNumbers;   // numbers typed and not yet taken into the list
    QString subject;
    QString plainBody;
    QString richBodyHtml;  // empty when the rich editor holds nothing of the user's
    QStringList pages;     // the documents of the fax (files of the store once kept)
    QStringList pageNames; // the names they were listed under
    // Its send was cut off after the end of its mail went to the server: it may have arrived.
    QDateTime inDoubtSince; // invalid: not in doubt
    QString inDoubtMessageId;
    // Its last send failed (the server refused it, no connection): when, and why as the user was told.
    QDateTime failedAt; // invalid: no failed send
    QString failure;
    bool operator==(const TKeptFax &other) const = default;
};
