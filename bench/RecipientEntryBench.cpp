// Cost of splitting a recipient entry into name and number: the single regular expression used
// before against the hand-written split at the last "<", on the same hostile texts, and the whole
// entry (AddRecipientFromText), which refuses texts over the entry bound before any pattern.
#include "client/compose/ComposeRecipients.h"
#include "client/compose/FaxNumberRules.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Median of several runs, in microseconds.
double timeMicros(const std::function<bool()> &work, int runs)
{
    // One time in microseconds per run, sorted below so the middle entry can be taken.
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Storing the result in a volatile keeps the call and its result from being optimised
        // away, so each run really does the work.
        volatile bool result = work();
        (void)result;
        times << double(timer.nsecsElapsed()) / 1000.0;
    }
    std::sort(times.begin(), times.end());
    // The middle of the sorted times: with 5 runs index 2, the third fastest; with 1 run index 0,
    // the only time. For an even count it takes the upper of the two middle entries.
    return times[times.size() / 2];
}

QRegularExpression oldForm(const char *pattern)
{
    QString body = QString::fromLatin1(pattern);
    // Drops the first and last character of the pattern, so its body can be set into the
    // placeholder of kNameAndNumberForm.
    body = body.mid(1, body.size() - 2);
    // The PCRE2 verb turns off automatic possessification, so the engine backtracks through the
    // pattern as written.
    return QRegularExpression(QStringLiteral("(*NO_AUTO_POSSESS)") +
                              QString::fromLatin1(FaxNumberRules::kNameAndNumberForm).arg(body));
}

} // namespace

int main()
{
    const QRegularExpression old1 = oldForm(FaxNumberRules::kPattern1);
    const QRegularExpression old2 = oldForm(FaxNumberRules::kPattern2);
    const auto oldSplit = [&](const QString &text) {
        // The second form is only tried when the first does not match.
        return old1.match(text).hasMatch() || old2.match(text).hasMatch();
    };
    const auto newSplit = [](const QString &text) {
        QString name, number;
        return FaxNumberRules::SplitNameAndNumber(text, name, number);
    };

    std::printf("Name-and-number split, old regular expression against the split at the last \"<\"\n");
    std::printf("  %-28s %8s %14s %14s %10s\n", "input", "chars", "old us", "new us", "old/new");
    const struct
    {
        const char *name;
        int blanks;
        const char *tail;
    } inputs[] = {
        {"x, blanks, y<1a>", 10000, "y<1a>"},
        {"x, blanks, y<1a>", 100000, "y<1a>"},
        {"x, blanks, y<1> (accepted)", 10000, "y<1>"},
        {"x, blanks, y<1> (accepted)", 100000, "y<1>"},
    };
    for (const auto &in : inputs) {
        // For example, 10000 blanks and "y<1a>" give 1 + 10000 + 5 = 10006 characters.
        const QString text = "x" + QString(in.blanks, u' ') + QString::fromLatin1(in.tail);
        // The old side runs once on the 100000-blank texts and five times on the 10000-blank ones;
        // the new side always runs 21 times.
        const int oldRuns = in.blanks > 20000 ? 1 : 5;
        const double before = timeMicros([&] { return oldSplit(text); }, oldRuns);
        const double after = timeMicros([&] { return newSplit(text); }, 21);
        // Both splits run once more outside the timing, to check they accept or refuse the same
        // text.
        if (oldSplit(text) != newSplit(text))
            std::printf("  results differ!\n");
        std::printf("  %-28s %8lld %14.1f %14.1f %10.0f\n", in.name, qlonglong(text.size()), before, after,
                    before / after);
    }

    std::printf("\nWhole entry (AddRecipientFromText), texts over %d characters refused first\n",
                FaxNumberRules::kMaxEntryLength);
    for (int blanks : {400, 10000, 100000}) {
        // 400 blanks give 406 characters.
        const QString text = "x" + QString(blanks, u' ') + "y<1a>";
        const double us = timeMicros(
            [&] {
                TComposeRecipients list;
                return list.AddRecipientFromText(text) == arAdded;
            },
            21);
        // A fresh list, so the printed result does not come from a list that already holds the
        // entry.
        TComposeRecipients list;
        std::printf("  %8lld chars  %10.1f us  result %d\n", qlonglong(text.size()), us,
                    int(list.AddRecipientFromText(text)));
    }
    return 0;
}
