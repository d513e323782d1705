#pragma once

#include "client/compose/Recipient.h"

#include <QString>

enum TAddRecipientResult {
    arNameOnly = 1,  // no number recognised: appended with the text as name
    arAdded = 2,     // appended with its number (and the name of "name <number>")
    arDuplicate = 3, // the number is already in the list: nothing appended
    arTooLong = 4    // longer than any recipient entry (FaxNumberRules::kMaxEntryLength): nothing appended
};

// The recipients of one compose form in entry order, with the text forms in which they travel
// in a fax order and the rules for entering and checking them.
class TComposeRecipients
{
public:
    const TRecipientsList &Items() const { return _recipients; }
    TRecipientsList &Items() { return _recipients; }
    int Count() const { return _recipients.size(); }
    bool IsEmpty() const { return _recipients.isEmpty(); }
    void Clear() { _recipients.clear(); }
    void Append(const TRecipient &r) { _recipients.append(r); }
    void DeleteRecipient(int index);

    TAddRecipientResult AddRecipientFromText(const QString &text);
    bool IsFaxNumberInList(const QString &number) const;

    // Index of the first recipient without a valid fax number, -1 when all pass. Typed numbers
    // not yet turned into recipients are taken first when the list is empty.
    int ValidateRecipients(const QString &typedNumbers);

    QString EditLine() const;       // "Name <fax>; fax; ..."
    QString RecipientsText() const; // "name,fax,phone,company;..." of the order
    static QString RecipientLine(const TRecipient &r);

    // Recipients of a stored order; both replace the list and ignore an empty text.
    void ParseRecipientsText(const QString &text);
    void ParseFaxNumbersText(const QString &text);

private:
    TRecipientsList _recipients;
};
