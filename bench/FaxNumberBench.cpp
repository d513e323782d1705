// Time to check hostile fax-number input: the patterns in use against the plain patterns with
// nested quantifiers that they replace.
#include "client/compose/ComposeRecipients.h"
#include "client/compose/FaxNumberRules.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <cstdio>

namespace {

// Median of several runs, in microseconds.
double timeMicros(const std::function<bool()> &check, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // volatile keeps the result in use, so the call is not dropped from the timed section.
        volatile bool result = check();
        (void)result;
        times << double(timer.nsecsElapsed()) / 1000.0;
    }
    std::sort(times.begin(), times.end());
    // Sorts the times and takes the middle index to get the median: 21 runs pick index 10.
    return times[times.size() / 2];
}

} // namespace

int main()
{
    std::printf("Fax-number check (IsValidFaxNumber, both patterns in use)\n");
    const struct
    {
        const char *name;
        QString text;
    } inputs[] = {
        {"5,000 digits then \"a\"", QString(5000, u'1') + "a"},
        {"2,500 \"1 \" groups then \"a\"", QString(2500, u'1').replace(u'1', QStringLiteral("1 ")) + "a"},
        {"2,500 \"1-\" groups then \"a\"", QString(2500, u'1').replace(u'1', QStringLiteral("1-")) + "a"},
        {"5,000 digits (valid)", QString(5000, u'1')},
    };
    for (const auto &in : inputs) {
        // Each input gets 21 timed runs; the check then runs once more, untimed, only to print
        // accepted or rejected.
        const double us = timeMicros([&] { return FaxNumberRules::IsValidFaxNumber(in.text); }, 21);
        std::printf("  %-32s %5lld chars  %10.1f us  %s\n", in.name, qlonglong(in.text.size()), us,
                    FaxNumberRules::IsValidFaxNumber(in.text) ? "accepted" : "rejected");
    }

    std::printf("\nWhole entry of a recipient (name <number> form first, then the patterns)\n");
    const struct
    {
        const char *name;
        QString text;
    } entries[] = {
        {"5,000 digits then \"a\"", QString(5000, u'1') + "a"},
        {"name <5,000 digits a>", "Smith <" + QString(4990, u'1') + "a>"},
        {"1,000 \"<1111\" pieces", QStringLiteral("<1111").repeated(1000)},
    };
    for (const auto &in : entries) {
        // A new recipient list on every run, so an earlier run's add cannot change the result of
        // the next.
        const double us = timeMicros(
            [&] {
                TComposeRecipients list;
                return list.AddRecipientFromText(in.text) == arAdded;
            },
            21);
        std::printf("  %-32s %5lld chars  %10.1f us\n", in.name, qlonglong(in.text.size()), us);
    }

    std::printf("\nPlain pattern 1 (nested quantifiers), digits then \"a\"\n");
    const QRegularExpression plain(QString::fromLatin1(FaxNumberRules::kPlainPattern1));
    // Lengths are 14, 16, and so on up to 30, with three runs each because times can grow fast
    // here; the loop stops once a median passes 2e6 us, which is two seconds.
    for (int digits = 14; digits <= 30; digits += 2) {
        const QString text = QString(digits, u'1') + "a";
        const double us = timeMicros([&] { return plain.match(text).hasMatch(); }, 3);
        std::printf("  %2d digits + \"a\"  %12.1f us\n", digits, us);
        if (us > 2e6)
            break; // the growth is clear; longer texts would take minutes
    }
    std::printf("  (times stop growing where PCRE2's match limit ends the search with an error, which\n"
                "   reads as \"no match\")\n");
    return 0;
}
