// Renders the two journal windows (and the pending journal) to PNG files so a person can look at
// them without a fax server: journal-snapshot <output folder> <order log file> [language]

#include "client/faxserver/FaxJournalLog.h"
#include "client/faxserver/FaxServerEnvironment.h"
#include "client/gui/journal/JournalForm.h"
#include "client/gui/journal/QtFaxServerUi.h"
#include "client/gui/journal/frmFaxDetailedJournal.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>

#include <cstdio>

namespace {

bool save(QWidget &window, const QString &file)
{
    window.show();
    QApplication::processEvents();
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: journal-snapshot <output folder> <order log file> [language]\n");
        return 2;
    }
    const QString out = args.at(1);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
        return 1;
    }
    LoadLanguage(args.size() > 3 ? args.at(3) : QStringLiteral("English"));

    QList<TFaxJournalOrder> orders, pending;
    if (!TFaxJournalLog::ParseFaxesListXml(args.at(2), false, orders) ||
        !TFaxJournalLog::ParseFaxesListXml(args.at(2), true, pending)) {
        std::fprintf(stderr, "cannot read the order log %s\n", qPrintable(args.at(2)));
        return 1;
    }

    const TFaxServerEnvironment env = TFaxServerEnvironment::Defaults();
    bool ok = true;

    TJournalForm simple(env, DefaultFaxServerUi());
    ok &= save(simple, out + "/journal-simple.png");

    TfrmFaxDetailedJournal detailed(env, DefaultFaxServerUi());
    detailed.ShowOrders(orders);
    detailed.vstHistory->expandAll();
    detailed.vstHistory->setCurrentItem(detailed.vstHistory->topLevelItem(1)->child(1));
    ok &= save(detailed, out + "/journal-detailed.png");

    TfrmFaxDetailedJournal pendingJournal(env, DefaultFaxServerUi());
    pendingJournal.SetPendingsFaxesMode(true);
    pendingJournal.ShowOrders(pending);
    ok &= save(pendingJournal, out + "/journal-pending.png");
    return ok ? 0 : 1;
}
