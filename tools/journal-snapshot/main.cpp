// Renders the two journal windows (and the pending journal) to PNG files so a person can look at
// them without a fax server: journal-snapshot <output folder> <order log file> [language]

#include "client/faxserver/FaxJournalLog.h"
#include "client/faxserver/FaxServerEnvironment.h"
#include "client/gui/journal/JournalForm.h"
#include "client/gui/journal/QtFaxServerUi.h"
#include "client/gui/journal/frmFaxDetailedJournal.h"
#include "commons_clients/texts/DateTimeNumber.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QRegularExpression>
#include <QTreeWidget>

#include <cstdio>

namespace {

// The days the orders of the log were made on, so the period shown matches the rows.
bool creationPeriod(const QString &file, QDate &first, QDate &last)
{
    QFile f(file);
    // An unreadable file returns false and leaves first and last untouched.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Every CreationTime attribute in the raw text counts, whatever its element; values that
    // ParseDateTimeNumber rejects are skipped.
    static const QRegularExpression created(QStringLiteral("CreationTime=\"([^\"]*)\""));
    for (const QRegularExpressionMatch &m : created.globalMatch(QString::fromUtf8(f.readAll()))) {
        double value = 0;
        if (!ParseDateTimeNumber(m.captured(1), value))
            continue;
        // Only the date counts, so orders made at 08:00 and 17:00 on one day give first equal to
        // last.
        const QDate day = NumberToDateTime(value).date();
        if (!first.isValid() || day < first)
            first = day;
        if (!last.isValid() || day > last)
            last = day;
    }
    // This is true only if at least one time parsed, which needs first to be invalid on entry, as
    // the default QDate in main is.
    return first.isValid();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TSnapshotArgs args;
    if (const int failed = SnapshotArgs::Parse(app.arguments(), 1,
                                               "journal-snapshot <output folder> <order log file> [language]", args))
        return failed;
    const QString &out = args.outFolder;
    const QString &orderLog = args.inputs.at(0);

    QList<TFaxJournalOrder> orders, pending;
    // The same log is read twice, with false for the orders and true for the pending ones; either
    // failure exits 1 before any window is built.
    if (!TFaxJournalLog::ParseFaxesListXml(orderLog, false, orders) ||
        !TFaxJournalLog::ParseFaxesListXml(orderLog, true, pending)) {
        std::fprintf(stderr, "cannot read the order log %s\n", qPrintable(orderLog));
        return 1;
    }

    const TFaxServerEnvironment env = TFaxServerEnvironment::Defaults();
    bool ok = true;

    TJournalForm simple(env, DefaultFaxServerUi());
    // ok &= lets the remaining saves still run after a failure, so all three PNGs are attempted
    // and any failure gives status 1.
    ok &= SnapshotArgs::Save(simple, out + "/journal-simple.png");

    TfrmFaxDetailedJournal detailed(env, DefaultFaxServerUi());
    QDate first, last;
    // Without any parsable creation time, the date pickers keep their defaults.
    if (creationPeriod(orderLog, first, last)) {
        detailed.dtpFromJournal->setDate(first);
        detailed.dtpToJournal->setDate(last);
    }
    detailed.ShowOrders(orders);
    detailed.vstHistory->expandAll();
    // This needs at least two top-level rows, the second with at least two children, after
    // expandAll.
    detailed.vstHistory->setCurrentItem(detailed.vstHistory->topLevelItem(1)->child(1));
    ok &= SnapshotArgs::Save(detailed, out + "/journal-detailed.png");

    TfrmFaxDetailedJournal pendingJournal(env, DefaultFaxServerUi());
    // Pending mode is set before the orders are shown.
    pendingJournal.SetPendingsFaxesMode(true);
    pendingJournal.ShowOrders(pending);
    ok &= SnapshotArgs::Save(pendingJournal, out + "/journal-pending.png");
    return ok ? 0 : 1;
}
