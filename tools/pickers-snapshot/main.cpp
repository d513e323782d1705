// Renders the recipient picker and its small windows to PNG files without a mail system:
// pickers-snapshot <output folder> [language]. Settings go to a temporary folder.

#include "client/compose/FaxNumberChoice.h"
#include "client/gui/pickers/FaxNumberSelectionForm.h"
#include "client/gui/pickers/RecipientsListFormular.h"
#include "client/gui/pickers/frmAddressBookMessages.h"
#include "client/gui/pickers/frmFaxEmpfaenger.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tools/snapshot-common/SnapshotArgs.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

class OpenConnector : public TAbstractConnector
{
public:
    // The connector reports itself connected from the start, so the transport works without any
    // real session; Connect always succeeds and sets the flag again.
    OpenConnector() { _connected = true; }
    bool GetSession(QVariant &, TErrorObject &) override { return true; }
    bool Connect(TErrorObject &) override { return _connected = true; }
    void Disconnect() override { _connected = false; }
};

// An Exchange-like account with two books held in memory.
class SampleTransport : public TAbstractTransportLayer
{
public:
    // The transport owns its connector through the unique_ptr.
    SampleTransport() { _connector = std::make_unique<OpenConnector>(); }
    // Background work is stopped while the derived overrides are still in place.
    ~SampleTransport() override { StopBackgroundWork(); }

    bool GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &names, TErrorObject &) override
    {
        // Ids 3, 4 and 6 match the SetFieldValue calls below; 5 and 42 are named, but no entry
        // fills them.
        names = {{3, "Fax"}, {4, "Business fax"}, {5, "Home fax"}, {6, "E-mail"}, {42, "Department"}};
        return true;
    }
    void DestroyConnect() override {}
    TTypeOfConnection GetConnectionType() override { return ExchangeConnection; }
    bool SendMail(QString &, const TMailObject &, TErrorObject &) override { return true; }
    bool GetOwnerInfo(TOwnerInfo &, TErrorObject &, bool) override { return true; }
    bool GetAddressBookList(QStringList *&list, TErrorObject &) override
    {
        // A new list is allocated on each call and handed out through the pointer; this class
        // keeps no reference to it.
        list = new QStringList{"Contacts", "Global Address List"};
        return true;
    }
    bool GetAddressBookEntries(const QString &, TAddressBookEntries *&entries, QThread *&, TErrorObject &,
                               TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType) override
    {
        // Every book gets the same six rows whatever its name; the thread out-parameter is left as
        // passed.
        entries = new TAddressBookEntries;
        const struct
        {
            const char *name, *mail, *fax, *office;
            TAddressBookEntryType type;
        } rows[] = {
            {"Anderson, Karen", "k.anderson@example.org", "+49 30 1234-10", "", etUser},
            {"Becker Logistics", "", "+49 40 5550-0", "", etCompany},
            {"Chen, Wei", "wei.chen@example.org", "+49 89 777-21", "+49 89 777-20", etUser},
            {"Dupont, Claire", "c.dupont@example.org", "", "", etUser},
            {"Sales team", "", "", "", etGroup},
            {"Smith, John", "john.smith@example.org", "+44 20 7946 0018", "", etUser},
        };
        for (const auto &r : rows) {
            auto e = std::make_shared<TAddressBookEntry>();
            e->SetEntryType(r.type);
            e->SetContactName(QString::fromUtf8(r.name));
            // All three fields are set for every row, even when the value is empty, as with
            // Dupont's fax.
            e->SetFieldValue("E-mail", QString::fromUtf8(r.mail), 6);
            e->SetFieldValue("Fax", QString::fromUtf8(r.fax), 3);
            e->SetFieldValue("Business fax", QString::fromUtf8(r.office), 4);
            entries->Append(e);
        }
        return true;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // keep the user's own settings out of reach before anything reads them
    QTemporaryDir sandbox;
    // Either failure exits 1 before the QApplication exists, so nothing has read the real
    // settings.
    if (!sandbox.isValid())
        return 1;
    const QString root = sandbox.path();
    if (!SnapshotArgs::IsolateUserSettings(root))
        return 1;

    QApplication app(argc, argv);
    TSnapshotArgs args;
    if (const int failed = SnapshotArgs::Parse(app.arguments(), 0, "pickers-snapshot <output folder> [language]", args))
        return failed;
    const QString &out = args.outFolder;
    bool ok = true;

    // The same two recipients appear in the picker and in the table.
    const TRecipientsList chosen{{"", "", "+49 30 1234-10", "Anderson, Karen"}, {"", "", "+49 40 5550-0", "Becker"}};
    {
        // The block destroys the picker before the transport it points to, as they are declared in
        // the other order.
        SampleTransport transport;
        TfrmFaxEmpfaenger picker(nullptr, &transport);
        picker.SetRecipients(chosen);
        picker.LoadDataFromServer();
        picker.RefreshAddressBookVisualisation();
        picker.show();
        // Selecting rows 2 and 5 needs at least six top-level rows in the view.
        picker.Entries()->topLevelItem(2)->setSelected(true);
        picker.Entries()->topLevelItem(5)->setSelected(true);
        ok &= SnapshotArgs::Save(picker, out + "/picker.png");
    }

    TFaxNumberSelectionForm chooser(
        nullptr, TFaxNumberChoice::Candidates("+49 89 777-21", "+49 89 777-20", "+49 89 777-21"), "Chen, Wei");
    chooser.show();
    ok &= SnapshotArgs::Save(chooser, out + "/fax-number-choice.png");

    TRecipientsListFormular table(nullptr, 100, 100, 606, false, 1, 1);
    // A third recipient with all four fields filled is added to the two chosen ones.
    table.SetRecipients(chosen + TRecipientsList{{"ACME", "+49 30 555", "+49 30 556", "Miller, Anna"}});
    table.show();
    ok &= SnapshotArgs::Save(table, out + "/recipients-table.png");

    TfrmAddressBookMessages messages(nullptr, {"Dupont, Claire", "Frank - (Sales team)"},
                                     {"+49 30 1234-10 - \"Anderson, Karen\""});
    messages.show();
    ok &= SnapshotArgs::Save(messages, out + "/address-book-messages.png");
    // Status is 1 if any of the four saves failed.
    return ok ? 0 : 1;
}
