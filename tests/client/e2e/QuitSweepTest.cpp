#include "tests/client/e2e/AccountPeers.h"
#include "tests/client/e2e/QuitFixture.h"
#include "tests/common/ProgramRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <iterator>
#include <vector>

// Every window a user goes through, for each kind of mail account against its peers: the program
// is ended by the terminate command and by SIGTERM while the window loads, once it is shown, while
// a box is open over it and while it sends. It ends by itself, with exit code 0 and without a
// sanitizer's report.

using namespace quittest;
using accountpeers::Kind;

namespace {

enum class Moment { Loading, Shown, Box, Sending };

const char *momentName(Moment moment)
{
    switch (moment) {
    case Moment::Loading:
        return "loading";
    case Moment::Shown:
        return "shown";
    case Moment::Box:
        return "box over it";
    case Moment::Sending:
        return "sending";
    }
    return "";
}

unsigned bit(Kind kind) { return 1u << unsigned(kind); }
const unsigned kEveryKind = bit(Kind::Smtp) | bit(Kind::Exchange) | bit(Kind::Gmail) | bit(Kind::GroupWise);
const unsigned kWithAddressBooks = kEveryKind & ~bit(Kind::Smtp);
// What goes the same way for every account is swept with one.
const unsigned kOneKind = bit(Kind::Smtp);

// The settings pages other than the address books; each start goes through all of them and stays on
// another one.
const char *const kSettingsPages[] = {"btnSystem",   "btnAccount",    "btnPrinter",    "btnServer",
                                      "btnProfiles", "btnScanEngine", "UbtnNewFaxForm"};

} // namespace

class QuitSweepTest : public QuitFixtureOver<AccountPeerFixture>, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override
    {
        QuitFixtureOver::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        prepare(GetParam());
        prepareFaxServer();
    }

    QString windowList() { return QString::fromUtf8(QJsonDocument(m_remote->windows()).toJson()); }

    void expectShown(const QString &window)
    {
        ASSERT_TRUE(windowShown(window)) << window.toStdString() << "\n" << windowList().toStdString();
    }

    QStringList rows(const QString &path) { return m_remote->get(path).value("rows").toVariant().toStringList(); }

    void showPicker()
    {
        openNewFax();
        ASSERT_FALSE(HasFatalFailure());
        ok(m_remote->click("FaxForm/btnAddressBooks"));
        ASSERT_TRUE(
            InputRemoteClient::waitFor([this] { return rows("frmFaxEmpfaenger/vstABEntries").size() >= 3; }, 30000))
            << windowList().toStdString();
    }

    void showSettings() { openFromTray("mnuConfig", "ConfigForm"); }

    // Every page once, the last one shown when the end comes.
    void goThroughSettingsPages(std::size_t last)
    {
        showSettings();
        ASSERT_FALSE(HasFatalFailure());
        const std::size_t count = std::size(kSettingsPages);
        for (std::size_t i = 1; i <= count; ++i)
            ok(m_remote->click(QString("ConfigForm/") + kSettingsPages[(last + i) % count]));
    }

    // A new fax to one number, sent; the peer holds the send back where it can, and the send has
    // reached it.
    void sendSlowly()
    {
        openNewFax();
        ASSERT_FALSE(HasFatalFailure());
        ok(m_remote->keys("FaxForm/txtFaxNr", "0301234"));
        ok(m_remote->keys("FaxForm/TxtSubject", "Sweep"));
        // Without a cover sheet in the program's language none is chosen; the user takes the next.
        if (!m_remote->get("FaxForm/btnSend").value("enabled").toBool())
            ok(m_remote->key("FaxForm/cmbTemplate", "Down"));
        switch (GetParam()) {
        case Kind::Smtp:
        case Kind::Gmail:
            ASSERT_TRUE(qvtest::writeFile(smtpHold() + "/data", {}));
            break;
        case Kind::Exchange:
            writeExchangeConfig({{"CreateItem", QJsonObject{{"delay", 60}, {"status", 500}, {"body", ""}}}});
            break;
        case Kind::GroupWise:
            // the post office is the program's own simulator: the send is quit right after the click
            break;
        }
        ok(m_remote->click("FaxForm/btnSend"));
        switch (GetParam()) {
        case Kind::Smtp:
        case Kind::Gmail:
            ASSERT_TRUE(InputRemoteClient::waitFor([this] { return QFile::exists(smtpHold() + "/data.held"); }, 60000))
                << windowList().toStdString() << errors().toStdString();
            break;
        case Kind::Exchange:
            ASSERT_TRUE(InputRemoteClient::waitFor([this] { return exchangeRequests().contains("CreateItem"); }, 60000))
                << windowList().toStdString() << errors().toStdString();
            break;
        case Kind::GroupWise:
            break;
        }
    }

    // The peer answers at once again.
    void endSlowSend()
    {
        QFile::remove(smtpHold() + "/data");
        QFile::remove(smtpHold() + "/data.held");
        if (GetParam() == Kind::Exchange)
            writeExchangeConfig();
    }
};

TEST_P(QuitSweepTest, EveryWindowAtEveryMoment)
{
    const Kind kind = GetParam();
    std::size_t settingsRound = 0;
    const struct
    {
        const char *window;
        Moment moment;
        unsigned kinds;
        std::function<void()> open;
    } cases[] = {
        {"new fax", Moment::Loading, kEveryKind, [this] { trayClick("mnuNew"); }},
        {"new fax", Moment::Shown, kEveryKind, [this] { openNewFax(); }},
        {"discard question over a new fax", Moment::Loading, kOneKind,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->keys("FaxForm/TxtSubject", "Unsent"));
             ok(m_remote->click("FaxForm/btnCancel"));
         }},
        {"discard question over a new fax", Moment::Box, kEveryKind,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->keys("FaxForm/TxtSubject", "Unsent"));
             ok(m_remote->click("FaxForm/btnCancel"));
             expectShown("TQuorvaneMessageBoxForm");
         }},
        {"recipients table", Moment::Loading, kOneKind,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->keys("FaxForm/txtFaxNr", "0301234"));
             ok(m_remote->click("FaxForm/btnRecipientEdit"));
         }},
        {"recipients table", Moment::Shown, kEveryKind,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->keys("FaxForm/txtFaxNr", "0301234"));
             ok(m_remote->click("FaxForm/btnRecipientEdit"));
             expectShown("RecipientsListFormular");
         }},
        // typed while the address books may still load
        {"name completion", Moment::Loading, kWithAddressBooks,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->keys("FaxForm/txtFaxNr", "Contact"));
         }},
        {"name completion", Moment::Shown, kWithAddressBooks,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ASSERT_TRUE(m_remote->offerCompletion("Contact")) << windowList().toStdString();
         }},
        {"address-book picker", Moment::Loading, kWithAddressBooks,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->click("FaxForm/btnAddressBooks"));
         }},
        {"address-book picker", Moment::Shown, kWithAddressBooks, [this] { showPicker(); }},
        {"global address list", Moment::Loading, bit(Kind::Exchange),
         [this] {
             showPicker();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->key("frmFaxEmpfaenger/cboBooks", "Home"));
         }},
        {"global address list", Moment::Shown, bit(Kind::Exchange),
         [this] {
             showPicker();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->key("frmFaxEmpfaenger/cboBooks", "Home"));
             ASSERT_TRUE(InputRemoteClient::waitFor(
                 [this] {
                     return rows("frmFaxEmpfaenger/vstABEntries").join(' ').contains(QString::fromUtf8("Weiß")) &&
                            m_remote->get("frmFaxEmpfaenger").value("enabled").toBool();
                 },
                 30000))
                 << rows("frmFaxEmpfaenger/vstABEntries").join(", ").toStdString();
         }},
        {"new fax", Moment::Sending, kEveryKind, [this] { sendSlowly(); }},
        {"journal", Moment::Loading, kEveryKind, [this] { trayClick("mnuJournal"); }},
        {"journal", Moment::Shown, kOneKind, [this] { openFromTray("mnuJournal", "frmFaxDetailedJournal"); }},
        {"viewer of a received fax", Moment::Loading, bit(Kind::GroupWise),
         [this] {
             const qvtest::ProgramRun run =
                 qvtest::runProgram(qvtest::programPath("quorvane-send"),
                                    {"pipe", "ViewIncomingFax", "ViewIncomingFax_MessageID=fax-1"}, 30000);
             ASSERT_EQ(run.exitCode, 0) << run.err.constData();
         }},
        {"viewer of a received fax", Moment::Shown, bit(Kind::GroupWise),
         [this] {
             const qvtest::ProgramRun run =
                 qvtest::runProgram(qvtest::programPath("quorvane-send"),
                                    {"pipe", "ViewIncomingFax", "ViewIncomingFax_MessageID=fax-1"}, 30000);
             ASSERT_EQ(run.exitCode, 0) << run.err.constData();
             expectShown("TWViewerform");
         }},
        {"settings", Moment::Loading, kEveryKind, [this] { trayClick("mnuConfig"); }},
        // each kind and route ends on another page, so that the sweep ends on every page
        {"settings on each page", Moment::Shown, kEveryKind,
         [this, kind, &settingsRound] { goThroughSettingsPages(2 * std::size_t(kind) + settingsRound++); }},
        // a new fax is open: a required field left empty is refused with a box
        {"settings", Moment::Box, kEveryKind,
         [this] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             showSettings();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->click("ConfigForm/btnServer"));
             ok(m_remote->key("ConfigForm/edFaxServerEmail", "Ctrl+A"));
             ok(m_remote->key("ConfigForm/edFaxServerEmail", "Delete"));
             ok(m_remote->click("ConfigForm/btnSave"));
             expectShown("TQuorvaneMessageBoxForm");
         }},
        // the mail system lists its books while the window is locked
        {"settings' address-books page", Moment::Loading, kWithAddressBooks,
         [this] {
             showSettings();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->click("ConfigForm/btnAddressesBooks"));
         }},
        {"settings' address-books page", Moment::Shown, kWithAddressBooks,
         [this] {
             showSettings();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->click("ConfigForm/btnAddressesBooks"));
             ASSERT_TRUE(InputRemoteClient::waitFor(
                 [this] {
                     return !rows("ConfigForm/UchklstAddressBooksForNameCompletion").isEmpty() &&
                            m_remote->get("ConfigForm").value("enabled").toBool();
                 },
                 60000))
                 << windowList().toStdString();
         }},
    };
    QElapsedTimer sweep;
    sweep.start();
    int starts = 0;
    for (const auto &c : cases) {
        if (!(c.kinds & bit(kind)))
            continue;
        for (const Route route : {Route::Pipe, Route::Signal}) {
            const std::string what = std::string(accountpeers::kindName(kind)) + ", " + c.window + ", " +
                                     momentName(c.moment) + ", " + routeName(route);
            SCOPED_TRACE(what);
            // the picker opens on the book it was left on
            if (kind == Kind::Exchange)
                SetAddressbook("Contacts");
            start();
            ++starts;
            ASSERT_FALSE(HasFatalFailure());
            c.open();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(m_client.state(), QProcess::Running) << errors().toStdString();
            quit(route);
            expectEnded(what.c_str());
            ASSERT_FALSE(HasFatalFailure());
            const QList<TKeptFax> kept = takeKeptFaxes();
            if (c.moment == Moment::Sending) {
                endSlowSend();
                // A send cut off by the quit failed; its fax is kept for the next start. (The post
                // office of the simulator may have taken it before the quit came.)
                if (kind != Kind::GroupWise) {
                    ASSERT_EQ(kept.size(), 1);
                    EXPECT_EQ(kept.first().subject, "Sweep");
                }
            }
        }
    }
    std::printf("[ figures  ] %s: %d starts in %lld s\n", accountpeers::kindName(kind), starts, sweep.elapsed() / 1000);
}

INSTANTIATE_TEST_SUITE_P(Accounts, QuitSweepTest,
                         ::testing::Values(Kind::Smtp, Kind::Exchange, Kind::Gmail, Kind::GroupWise),
                         [](const ::testing::TestParamInfo<Kind> &row) { return accountpeers::kindName(row.param); });
