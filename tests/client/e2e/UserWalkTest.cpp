#include "client/gui/tray/InputRemote.h"
#include "commons_clients/settings/Settings.h"
#include "tests/client/e2e/AccountPeers.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/common/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <functional>
#include <iostream>

// The real program, driven with clicks and keys through its windows as a user goes through them,
// for each kind of mail account against its peer, in English and in German: a new fax with a
// recipient taken from the name completion and recipients picked in the address book (and in the
// global address list of Exchange), sent; the journal of the fax server; the viewer where the
// account has one; the settings window on each page, the address books listed by the mail system.
namespace {

struct WalkCase
{
    accountpeers::Kind kind;
    const char *language;
};

using accountpeers::kindName;
using Kind = accountpeers::Kind;

// NUMBER=TEXT lines of a language file.
QMap<QString, QString> languageTexts(const QString &language)
{
    QMap<QString, QString> texts;
    const QString content =
        QString::fromUtf8(qvtest::readFile(qvtest::sourcePath("data/Languages/" + language + ".lgx")));
    for (const QString &line : content.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.startsWith(';'))
            texts.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return texts;
}

QString normalised(QString text) { return text.remove('&').simplified(); }

// Texts the English language file has and the German one says otherwise; a German window showing
// one of them shows English.
QSet<QString> englishOnlyTexts()
{
    const QMap<QString, QString> english = languageTexts("English");
    const QMap<QString, QString> german = languageTexts("Deutsch");
    QSet<QString> texts;
    for (auto it = english.begin(); it != english.end(); ++it)
        if (normalised(it.value()) != normalised(german.value(it.key())) && !it.value().contains('%'))
            texts << normalised(it.value());
    // A German word may be spelt as an English text of another number ("Profile").
    for (const QString &text : german)
        texts.remove(normalised(text));
    // Names the program gives in English in every language: product, protocol and part names, and
    // the field names of the test's post office.
    for (const char *name :
         {"OK", "Scan Engine", "All rights reserved.", "E-Mail", "SMTP", "Gmail", "Exchange", "GroupWise", "Fax",
          "Start", "Stop", "Info", "Name", "Status", "Server", "Port", "Proxy", "Fax Number", "E-mail"})
        texts.remove(name);
    return texts;
}

} // namespace

class UserWalkTest : public AccountPeerFixture, public ::testing::WithParamInterface<WalkCase>
{
protected:
    void SetUp() override
    {
        AccountPeerFixture::SetUp();
        SetLanguage(GetParam().language);
        m_remote = std::make_unique<InputRemoteClient>(m_sandbox->path("input"));
        m_sandbox->setEnv(TInputRemote::kEnvironmentName, m_remote->path());
        m_german = QString(GetParam().language) == "Deutsch";
        if (m_german)
            m_englishOnly = englishOnlyTexts();
    }

    void TearDown() override
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished(10000);
        }
        if (HasFailure()) {
            std::cout << "The program's standard error:\n" << errors().right(20000).toStdString() << std::endl;
            if (m_faxServer)
                std::cout << "fax server: " << m_faxServer->Received().join(" | ").toStdString() << std::endl;
            std::cout << "SMTP peer: " << journal().join(" | ").toStdString() << std::endl;
            if (GetParam().kind == Kind::Gmail)
                std::cout << "token requests: " << tokenRequests().size()
                          << ", feed requests: " << feedRequests().size() << m_feed->output().toStdString()
                          << std::endl;
        }
        m_remote.reset();
        std::cout << kindName(GetParam().kind) << " in " << GetParam().language << ": "
                  << m_walked.join(", ").toStdString() << std::endl;
        AccountPeerFixture::TearDown();
    }

    // --- the program ------------------------------------------------------------------------------

    void startProgram()
    {
        m_client.setStandardOutputFile(m_sandbox->path("client.out"));
        m_client.setStandardErrorFile(m_sandbox->path("client.err"));
        m_client.start(qvtest::programPath("QuorvaneClient"), {});
        ASSERT_TRUE(m_client.waitForStarted());
        ASSERT_TRUE(m_remote->accept([this] { return m_client.state() == QProcess::Running; }, 60000))
            << "the program did not connect its input remote: " << errors().toStdString();
    }

    QString errors() const { return QString::fromUtf8(qvtest::readFile(m_sandbox->path("client.err"))); }

    // The program ends from the tray menu, by itself, without a signal and without a sanitizer's word.
    void endProgram()
    {
        if (m_client.state() == QProcess::Running) {
            trayMenu("mnuExit");
            EXPECT_TRUE(m_client.waitForFinished(60000)) << "the program did not end";
        }
        EXPECT_EQ(m_client.exitStatus(), QProcess::NormalExit) << "ended by a signal\n" << errors().toStdString();
        EXPECT_EQ(m_client.exitCode(), 0) << errors().toStdString();
        const QString err = errors();
        for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
            EXPECT_FALSE(err.contains(report)) << err.toStdString();
    }

    // --- walking ----------------------------------------------------------------------------------

    // Runs one step of the walk; afterwards no window may be open that the step did not expect,
    // and a German window shows no English text.
    void step(const QString &name, const std::function<void()> &body, const QStringList &expected = {})
    {
        if (HasFatalFailure())
            return;
        SCOPED_TRACE(name.toStdString());
        body();
        if (m_client.state() != QProcess::Running) {
            ADD_FAILURE() << "the program ended in the step " << name.toStdString() << "\n" << errors().toStdString();
            return;
        }
        checkWindows(expected);
        checkTexts(name);
        m_walked << name;
        saveShots(name);
    }

    // With QV_WALK_SHOTS naming a folder, each step leaves pictures of the windows it ends with.
    void saveShots(const QString &stepName)
    {
        const QString folder = qEnvironmentVariable("QV_WALK_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        for (const QJsonValue &window : m_remote->windows()) {
            const QString name = window.toObject().value("name").toString();
            if (!name.isEmpty())
                m_remote->request({{"do", "grab"},
                                   {"path", name},
                                   {"file", QString("%1/%2-%3-%4-%5.png")
                                                .arg(folder, kindName(GetParam().kind), GetParam().language,
                                                     QString(stepName).replace(' ', '_'), name)}});
        }
    }

    QStringList visibleWindows()
    {
        QStringList names;
        for (const QJsonValue &window : m_remote->windows())
            names << window.toObject().value("name").toString() + "/" + window.toObject().value("class").toString();
        return names;
    }

    void checkWindows(const QStringList &expected)
    {
        for (const QJsonValue &value : m_remote->windows()) {
            const QJsonObject window = value.toObject();
            const QString name = window.value("name").toString();
            const QString className = window.value("class").toString();
            if (expected.contains(name) || expected.contains(className) || className == "QMenu" ||
                className == "QTipLabel")
                continue;
            ADD_FAILURE() << "unexpected window " << name.toStdString() << " (" << className.toStdString()
                          << "): " << window.value("title").toString().toStdString() << " "
                          << window.value("text").toString().toStdString();
        }
    }

    void checkTexts(const QString &stepName)
    {
        if (!m_german)
            return;
        for (const QJsonValue &value : m_remote->texts()) {
            const QString window = value.toArray().at(0).toString();
            const QString text = value.toArray().at(1).toString();
            QStringList pieces{normalised(text)};
            for (const QString &line : text.split('\n'))
                pieces << normalised(line) << normalised(line.section(": ", 0, 0));
            for (const QString &piece : pieces)
                if (m_englishOnly.contains(piece) && !m_reported.contains(window + piece)) {
                    m_reported << window + piece;
                    ADD_FAILURE() << "English text in the German window " << window.toStdString() << " ("
                                  << stepName.toStdString() << "): \"" << piece.toStdString() << "\"";
                }
        }
    }

    bool waitForWindow(const QString &name, bool shown = true, int timeoutMs = 30000)
    {
        return InputRemoteClient::waitFor(
                   [&] {
                       const QStringList windows = visibleWindows().join('\n').split('\n');
                       bool found = false;
                       for (const QString &w : windows)
                           found = found || w.startsWith(name + "/") || w.endsWith("/" + name);
                       return found == shown || m_client.state() != QProcess::Running;
                   },
                   timeoutMs) &&
               m_client.state() == QProcess::Running;
    }

    void ok(const QJsonObject &answer)
    {
        ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString() << "\n"
                                                 << visibleWindows().join(", ").toStdString();
    }

    // Right click on the tray icon, then the menu item.
    void trayMenu(const QString &action)
    {
        // As a user waits for a wait window to go before using the menu (it takes no command meanwhile).
        ASSERT_TRUE(waitForWindow("TWaitForm", false, 60000)) << visibleWindows().join(", ").toStdString();
        ok(m_remote->clickTrayItem(action));
    }

    QStringList rows(const QString &path) { return m_remote->get(path).value("rows").toVariant().toStringList(); }

    // --- the steps --------------------------------------------------------------------------------

    void startAndWaitForTheTray()
    {
        startProgram();
        ASSERT_TRUE(InputRemoteClient::waitFor(
            [this] {
                return m_client.state() != QProcess::Running ||
                       m_remote->request({{"do", "popup"}, {"path", "mnuTNA"}}).value("ok").toBool();
            },
            60000));
        ASSERT_EQ(m_client.state(), QProcess::Running) << errors().toStdString();
        ok(m_remote->key("mnuTNA", "Escape"));
    }

    // While the start still signs in, the tray takes no command: the user tries again.
    void openNewFax()
    {
        bool opened = false;
        for (int attempt = 0; attempt < 20 && !opened && !HasFatalFailure(); ++attempt) {
            trayMenu("mnuNew");
            opened = waitForWindow("FaxForm", true, 3000);
        }
        ASSERT_TRUE(opened) << visibleWindows().join(", ").toStdString();
    }

    // Types the start of a name and takes what the completion offers; true when it offered the name.
    void takeCompletion()
    {
        ASSERT_TRUE(m_remote->offerCompletion("Contact")) << "no completion for \"Contact\"";
        checkTexts("completion");
        ok(m_remote->key("FaxForm/txtFaxNr", "Return"));
        chooseFirstNumberIfAsked();
        // the recipient stands in the edit or, once there are several, in the list below it
        ASSERT_TRUE(InputRemoteClient::waitFor(
            [this] {
                return m_remote->get("FaxForm/txtFaxNr").value("text").toString().contains("Contact") ||
                       rows("FaxForm/lstFaxNr").join(' ').contains("Contact") ||
                       m_remote->get("FaxForm").value("title").toString().contains("Contact");
            },
            5000))
            << m_remote->get("FaxForm").value("title").toString().toStdString();
    }

    // A typed number and a click on "..." open the recipients table with that one recipient and no box
    // over it; the table confirmed, the form takes the next entry.
    void recipientsTable()
    {
        ok(m_remote->keys("FaxForm/txtFaxNr", "0301234"));
        ok(m_remote->click("FaxForm/btnRecipientEdit"));
        ASSERT_TRUE(waitForWindow("RecipientsListFormular")) << visibleWindows().join(", ").toStdString();
        // what would come up over the table comes while it is being shown
        QThread::msleep(500);
        checkWindows({"FaxForm", "RecipientsListFormular"});
        checkTexts("recipients table");
        EXPECT_EQ(rows("RecipientsListFormular/sgRecipients").size(), 1);
        const QString count = m_remote->get("RecipientsListFormular/lblRecipientsCount").value("text").toString();
        EXPECT_TRUE(count.endsWith(" 1")) << count.toStdString();
        ok(m_remote->click("RecipientsListFormular/btnSave"));
        ASSERT_TRUE(waitForWindow("RecipientsListFormular", false));
        EXPECT_TRUE(m_remote->get("FaxForm").value("title").toString().contains("0301234"))
            << m_remote->get("FaxForm").value("title").toString().toStdString();
    }

    // Typed numbers, where no address book completes a name.
    void typeNumbers()
    {
        for (const char *number : {"030 111", "030 222"}) {
            ok(m_remote->keys("FaxForm/txtFaxNr", number));
            ok(m_remote->key("FaxForm/txtFaxNr", "Return"));
        }
    }

    // Double clicks two entries, removes the first with the mouse and confirms.
    void pickRecipients()
    {
        ok(m_remote->click("FaxForm/btnAddressBooks"));
        ASSERT_TRUE(waitForWindow("frmFaxEmpfaenger")) << visibleWindows().join(", ").toStdString();
        ASSERT_TRUE(
            InputRemoteClient::waitFor([this] { return rows("frmFaxEmpfaenger/vstABEntries").size() >= 3; }, 30000))
            << rows("frmFaxEmpfaenger/vstABEntries").join(", ").toStdString();
        checkTexts("picker");
        const QStringList before = rows("frmFaxEmpfaenger/UlvSelectedFaxes");
        for (const char *name : {"Contact 2", "Contact 3"}) {
            ok(m_remote->click("frmFaxEmpfaenger/vstABEntries", {{"item", name}, {"double", true}}));
            chooseFirstNumberIfAsked();
        }
        ASSERT_EQ(rows("frmFaxEmpfaenger/UlvSelectedFaxes").size(), before.size() + 2)
            << rows("frmFaxEmpfaenger/UlvSelectedFaxes").join(", ").toStdString();
        ok(m_remote->click("frmFaxEmpfaenger/UlvSelectedFaxes", {{"item", "Contact 2"}}));
        ok(m_remote->click("frmFaxEmpfaenger/cmdRemove"));
        const QStringList after = rows("frmFaxEmpfaenger/UlvSelectedFaxes");
        EXPECT_EQ(after.size(), before.size() + 1) << after.join(", ").toStdString();
        EXPECT_FALSE(after.contains("Contact 2"));
        if (GetParam().kind == Kind::Exchange)
            pickFromTheGlobalAddressList();
        ok(m_remote->click("frmFaxEmpfaenger/btnOk"));
        ASSERT_TRUE(waitForWindow("frmFaxEmpfaenger", false));
    }

    // The global address list heads Exchange's books: Home in the book list chooses it, its people
    // come from the directory, and one of them is taken with his fax number.
    void pickFromTheGlobalAddressList()
    {
        const QString contacts = m_remote->get("frmFaxEmpfaenger/cboBooks").value("text").toString();
        ok(m_remote->key("frmFaxEmpfaenger/cboBooks", "Home"));
        QString person;
        ASSERT_TRUE(InputRemoteClient::waitFor(
            [&] {
                for (const QString &row : rows("frmFaxEmpfaenger/vstABEntries"))
                    if (row.contains(QString::fromUtf8("Weiß")))
                        person = row;
                return !person.isEmpty() && m_remote->get("frmFaxEmpfaenger").value("enabled").toBool();
            },
            30000))
            << rows("frmFaxEmpfaenger/vstABEntries").join(", ").toStdString();
        EXPECT_NE(m_remote->get("frmFaxEmpfaenger/cboBooks").value("text").toString(), contacts);
        checkTexts("global address list");
        const qsizetype chosen = rows("frmFaxEmpfaenger/UlvSelectedFaxes").size();
        ok(m_remote->click("frmFaxEmpfaenger/vstABEntries", {{"item", person}, {"double", true}}));
        chooseFirstNumberIfAsked();
        const QStringList now = rows("frmFaxEmpfaenger/UlvSelectedFaxes");
        EXPECT_EQ(now.size(), chosen + 1) << now.join(", ").toStdString();
        EXPECT_TRUE(now.join(' ').contains(QString::fromUtf8("Jürgen"))) << now.join(", ").toStdString();
    }

    // An account without address books offers no picker: its button is off.
    void checkNoPicker() { EXPECT_FALSE(m_remote->get("FaxForm/btnAddressBooks").value("enabled").toBool()); }

    // An entry with several fax numbers asks which one.
    void chooseFirstNumberIfAsked()
    {
        if (waitForWindow("FaxNumberSelectionForm", true, 1000)) {
            if (m_german)
                checkTexts("fax number choice");
            ok(m_remote->click("FaxNumberSelectionForm/UbtnOk"));
            ASSERT_TRUE(waitForWindow("FaxNumberSelectionForm", false));
        }
    }

    void send()
    {
        ok(m_remote->keys("FaxForm/TxtSubject", "Walk"));
        // Without a cover sheet in the program's language none is chosen; the user takes the next.
        if (!m_remote->get("FaxForm/btnSend").value("enabled").toBool())
            ok(m_remote->key("FaxForm/cmbTemplate", "Down"));
        ok(m_remote->click("FaxForm/btnSend"));
        ASSERT_TRUE(waitForWindow("FaxForm", false, 60000)) << visibleWindows().join(", ").toStdString();
    }

    // The fax server greets as version 6: the journal lists today's orders of the mailbox owner
    // in its tree, the one tree of the window.
    void openAndCloseJournal()
    {
        trayMenu("mnuJournal");
        ASSERT_TRUE(waitForWindow("frmFaxDetailedJournal")) << visibleWindows().join(", ").toStdString();
        ASSERT_TRUE(
            InputRemoteClient::waitFor([this] { return rows("frmFaxDetailedJournal/QTreeWidget").size() == 5; }, 30000))
            << rows("frmFaxDetailedJournal/QTreeWidget").size();
        QString asked;
        for (const QString &line : m_faxServer->Received())
            if (line.startsWith("GETXMLORDERSLOG|"))
                asked = line;
        EXPECT_TRUE(asked.section('|', 3).contains('@')) << "the journal asked for no mailbox: " << asked.toStdString();
        checkTexts("journal");
        ok(m_remote->key("frmFaxDetailedJournal", "Escape"));
        ASSERT_TRUE(waitForWindow("frmFaxDetailedJournal", false));
    }

    void openAndCloseViewer()
    {
        const qvtest::ProgramRun run =
            qvtest::runProgram(qvtest::programPath("quorvane-send"),
                               {"pipe", "ViewIncomingFax", "ViewIncomingFax_MessageID=fax-1"}, 30000);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        ASSERT_TRUE(waitForWindow("TWViewerform")) << visibleWindows().join(", ").toStdString();
        checkTexts("viewer");
        ok(m_remote->key("TWViewerform", "Escape"));
        ASSERT_TRUE(waitForWindow("TWViewerform", false));
    }

    // The books the mail system lists; the page waits for them with its window locked.
    void addressBooksPage()
    {
        ok(m_remote->click("ConfigForm/btnAddressesBooks"));
        QStringList books;
        ASSERT_TRUE(InputRemoteClient::waitFor(
            [&] {
                books = rows("ConfigForm/UchklstAddressBooksForNameCompletion");
                return !books.isEmpty() && m_remote->get("ConfigForm").value("enabled").toBool();
            },
            60000))
            << visibleWindows().join(", ").toStdString();
        const char *expected = GetParam().kind == Kind::Exchange ? "Contacts"
                               : GetParam().kind == Kind::Gmail  ? "Friends"
                                                                 : "Frequent Contacts";
        EXPECT_TRUE(books.contains(expected)) << books.join(", ").toStdString();
        if (GetParam().kind == Kind::Exchange) {
            EXPECT_EQ(books.size(), 3) << books.join(", ").toStdString();
        }
    }

    void settingsPages()
    {
        for (const char *page : {"btnSystem", "btnAccount", "btnPrinter", "btnServer", "btnProfiles",
                                 "btnAddressesBooks", "btnScanEngine", "UbtnNewFaxForm"}) {
            if (QString(page) == "btnAddressesBooks" && GetParam().kind == Kind::Smtp) {
                step("settings page btnAddressesBooks is off", [&] {
                    trayMenu("mnuConfig");
                    ASSERT_TRUE(waitForWindow("ConfigForm"));
                    EXPECT_FALSE(m_remote->get("ConfigForm/btnAddressesBooks").value("enabled").toBool());
                    ok(m_remote->click("ConfigForm/btnCancel"));
                    ASSERT_TRUE(waitForWindow("ConfigForm", false));
                });
                continue;
            }
            step(QString("settings page %1").arg(page), [&] {
                trayMenu("mnuConfig");
                ASSERT_TRUE(waitForWindow("ConfigForm")) << visibleWindows().join(", ").toStdString();
                if (QString(page) == "btnAddressesBooks")
                    addressBooksPage();
                else
                    ok(m_remote->click(QString("ConfigForm/%1").arg(page)));
                checkTexts(page);
                ok(m_remote->click("ConfigForm/btnCancel"));
                ASSERT_TRUE(waitForWindow("ConfigForm", false));
            });
        }
    }

    std::unique_ptr<InputRemoteClient> m_remote;
    QProcess m_client;
    bool m_german = false;
    QSet<QString> m_englishOnly;
    QSet<QString> m_reported;
    QStringList m_walked;
};

TEST_P(UserWalkTest, EveryWindowAsAUserClicksIt)
{
    const Kind kind = GetParam().kind;
    prepare(kind);
    prepareFaxServer();
    ASSERT_FALSE(HasFatalFailure());
    const bool hasAddressBooks = kind != Kind::Smtp;

    step("start", [&] { startAndWaitForTheTray(); });
    step("new fax", [&] { openNewFax(); }, {"FaxForm"});
    step("recipients table", [&] { recipientsTable(); }, {"FaxForm"});
    if (hasAddressBooks) {
        step("name completion", [&] { takeCompletion(); }, {"FaxForm"});
        step(kind == Kind::Exchange ? "address-book picker with the global address list" : "address-book picker",
             [&] { pickRecipients(); }, {"FaxForm"});
    } else {
        step("typed numbers", [&] { typeNumbers(); }, {"FaxForm"});
        step("address-book button is off", [&] { checkNoPicker(); }, {"FaxForm"});
    }
    step("send", [&] { send(); });
    step("peer received the fax", [&] {
        switch (kind) {
        case Kind::Smtp:
        case Kind::Gmail:
            ASSERT_TRUE(InputRemoteClient::waitFor([this] { return deliveredMessages().size() == 1; }, 30000));
            // one order for the fax server, naming both numbers
            EXPECT_EQ(rcptLines().size(), 1) << rcptLines().join(", ").toStdString();
            break;
        case Kind::Exchange:
            ASSERT_TRUE(InputRemoteClient::waitFor(
                [this] { return qvtest::readFile(m_sandbox->path("ews/requests.jsonl")).contains("CreateItem"); },
                30000));
            break;
        case Kind::GroupWise: {
            QJsonArray sent;
            ASSERT_TRUE(InputRemoteClient::waitFor(
                [&] {
                    sent = m_remote->request({{"do", "sent"}}).value("sent").toArray();
                    return !sent.isEmpty();
                },
                30000));
            EXPECT_EQ(sent.first().toObject().value("subject").toString(), "Walk");
            break;
        }
        }
    });
    step("journal", [&] { openAndCloseJournal(); });
    if (kind == Kind::GroupWise)
        step("viewer of a received fax", [&] { openAndCloseViewer(); });
    settingsPages();
    if (!HasFatalFailure()) {
        endProgram();
        m_walked << "quit";
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, UserWalkTest,
                         ::testing::Values(WalkCase{Kind::Smtp, "English"}, WalkCase{Kind::Smtp, "Deutsch"},
                                           WalkCase{Kind::Exchange, "English"}, WalkCase{Kind::Exchange, "Deutsch"},
                                           WalkCase{Kind::Gmail, "English"}, WalkCase{Kind::Gmail, "Deutsch"},
                                           WalkCase{Kind::GroupWise, "English"}, WalkCase{Kind::GroupWise, "Deutsch"}),
                         [](const ::testing::TestParamInfo<WalkCase> &row) {
                             return std::string(kindName(row.param.kind)) + row.param.language;
                         });
