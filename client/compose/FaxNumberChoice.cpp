/*
 * Collects a contact's non-empty numbers, each labelled with the language text of its kind, and
 * picks one. A single candidate is taken directly, while several are handed to the ask callback.
 */
#include "client/compose/FaxNumberChoice.h"

#include "commons_clients/texts/LanguageTexts.h"

TFaxNumbers TFaxNumberChoice::Candidates(const QString &faxNumber, const QString &officeFaxNumber,
                                         const QString &homeFaxNumber)
{
    TFaxNumbers result;
    const std::pair<const QString *, int> kinds[] = {{&faxNumber, 110}, {&officeFaxNumber, 275}, {&homeFaxNumber, 276}};
    for (const auto &[number, typeText] : kinds)
        if (!number->isEmpty())
            result << TFaxNumber{*number, GetLanguageText(typeText)};
    return result;
}

QString TFaxNumberChoice::Choose(const TFaxNumbers &candidates, const TAsk &ask)
{
    if (candidates.isEmpty())
        return QString();
    if (candidates.size() == 1)
        return candidates.first().FaxNumber;
    const int chosen = ask ? ask(candidates) : -1;
    // An answer outside the list, or a missing callback, gives an empty number just as a cancel
    // does.
    return chosen >= 0 && chosen < candidates.size() ? candidates[chosen].FaxNumber : QString();
}
