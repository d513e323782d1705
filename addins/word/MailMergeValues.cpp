/*
 * Maps field texts to option codes through one lookup over ordered tables, with a fallback code
 * when nothing matches.
 */
#include "addins/word/MailMergeValues.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace {

int lookup(const QString &value, std::initializer_list<std::pair<int, QStringList>> table, int otherwise)
{
    // The first pair whose words contain the value wins, compared whole and ignoring case: "YES"
    // matches, " yes" or "" falls to `otherwise`.
    for (const auto &[result, words] : table)
        if (words.contains(value, Qt::CaseInsensitive))
            return result;
    return otherwise;
}

const QStringList kYes{"Ja", "Yes", "1", "+"};
const QStringList kNo{"Nein", "No", "0", "-"};

} // namespace

int MailMergeValues::ParseQualityValue(const QString &value)
{
    return lookup(value, {{1, {"Hoch", "High", "1", "+"}}, {0, {"Niedrig", "Low", "0", "-"}}}, -1);
}

int MailMergeValues::ParseSentNotificationValue(const QString &value)
{
    // "2" and "++" give 2; "1" and "+" reach 1 through kYes.
    return lookup(value, {{2, {"PDF", "copy", "2", "kopie", "++"}}, {1, kYes}, {0, kNo}}, -1);
}

int MailMergeValues::ParseErrorNotificationValue(const QString &value)
{
    return lookup(value, {{1, kYes}, {0, kNo}}, -1);
}

int MailMergeValues::ParseTemplateValue(const QString &value)
{
    // Unlike the others, an unknown value gives 0, not -1.
    return lookup(value, {{-4, {"Ohne", "None", "-"}}, {-5, {"Vorgabe", "Default", "*"}}}, 0);
}
