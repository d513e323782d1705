#pragma once

#include <QList>
#include <QString>

#include <functional>

// One number of a contact with the display text of its kind.
struct TFaxNumber
{
    QString FaxNumber;
    QString FaxNumberType;

    bool operator==(const TFaxNumber &) const = default;
};
using TFaxNumbers = QList<TFaxNumber>;

// Turns a contact's fax, office-fax and home-fax numbers into the one number to send to.
class TFaxNumberChoice
{
public:
    // Index of the chosen candidate, or -1 when the user cancelled.
    using TAsk = std::function<int(const TFaxNumbers &candidates)>;

    // The non-empty numbers in the order fax, office fax, home fax; equal numbers stay separate,
    // so the user sees where each came from.
    static TFaxNumbers Candidates(const QString &faxNumber, const QString &officeFaxNumber,
                                  const QString &homeFaxNumber);
    // Asks only when there is more than one candidate; empty when there is none or no answer.
    static QString Choose(const TFaxNumbers &candidates, const TAsk &ask);
};
