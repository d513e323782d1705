// Time to turn a mass-fax job's number list into the order's recipients text: the former split,
// which copied the rest of the list after every number, against the controller's linear split.
// Both build the same text from the same list; the program checks that they agree.
#include "client/compose/ComposeRecipients.h"
#include "client/core/FaxClientController.h"
#include "documents/ordertext/FaxMessageConverter.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

// The former split: cut off the first number, copy and trim the rest, repeat.
QString formerRecipientsText(const QString &faxNumbers, const QString &name, const QString &phone,
                             const QString &company)
{
    TComposeRecipients recipients;
    QString rest = faxNumbers;
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(QLatin1Char(';'));
        const QString number = at < 0 ? rest : rest.left(at);
        rest = at < 0 ? QString() : rest.mid(at + 1).trimmed();
        recipients.Append(TRecipient{company, phone, number, name});
    }
    return recipients.RecipientsText();
}

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main()
{
    std::printf("Mass-fax recipients text from a \";\" list of numbers (receiver R, phone P, company C)\n");
    std::printf("  %9s %10s  %12s %12s %9s  %14s\n", "numbers", "list chars", "former s", "linear s", "ratio",
                "+order text s");
    for (const int count : {25000, 100000, 200000, 400000}) {
        QStringList list;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list << QString::number(30000000 + i);
        const QString numbers = list.join(QLatin1Char(';'));

        QString before;
        const double former = secondsOf([&] { before = formerRecipientsText(numbers, "R", "P", "C"); });
        QString after;
        const double linear =
            secondsOf([&] { TFaxClientController::MassFaxRecipientsText(numbers, "R", "P", "C", after); });
        TFaxMessageConverter order;
        const double withOrder = secondsOf([&] {
            TFaxClientController::MassFaxRecipientsText(numbers, "R", "P", "C", order.recipients);
            order.faxnumber = numbers;
            volatile qsizetype size = order.GetFaxMessageText().size();
            (void)size;
        });
        if (before != after) {
            std::printf("  the two texts differ for %d numbers\n", count);
            return 1;
        }
        std::printf("  %9d %10lld  %12.3f %12.4f %8.0fx  %14.4f\n", count, qlonglong(numbers.size()), former, linear,
                    former / linear, withOrder);
    }
    return 0;
}
