/*
 * Tests the template catalogue, which builds cover-sheet and enclosure lists from FaxTemplates.xml
 * in the templates folder, optionally refreshed from a fax server. It also covers the extension
 * list and the server-version probe. Each list starts with pseudo entries whose text is a language
 * text in angle brackets, and a standard template is marked with a trailing asterisk. The
 * fixture's callbacks read members at call time, so a test can flip isIP, port, owner or the
 * user's choices between loads. With isIP false the catalogue only reads the folder, and
 * server-backed cases compare the request lines a fake server recorded.
 */
#include "client/core/TemplateCatalogue.h"
#include "client/faxserver/ClientLog.h"
#include "client/faxserver/FaxServerVersion.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/RecordingFaxServerUi.h"
#include "tests/client/common/UnreachableFaxServer.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ScopedState.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char *name)
{
    // Reads a file from the fixtures folder of the source tree.
    return qvtest::readFile(qvtest::sourcePath(QString("tests/client/fixtures/") + name));
}

// Expected text of a pseudo entry: the language text wrapped in angle brackets.
QString pseudo(int text) { return "<" + GetLanguageText(text) + ">"; }

class TemplateCatalogueTest : public ::testing::Test
{
protected:
    TemplateCatalogueTest()
    {
        env = TFaxServerEnvironment::Defaults();
        env.TemplatesFolder = [this] { return dir.path() + "/templates/"; };
        env.WorkTempFolder = [this] { return dir.path() + "/work/"; };
        env.ServerIP = [] { return QString("127.0.0.1"); };
        env.ServerPort = [this] { return port; };
        env.DefaultTemplateClient = [this] { return userTemplate; };
        env.DefaultEnclosuTemplate = [this] { return userEnclosure; };
        env.IsIP = [this] { return isIP; };
        env.ScanJobRunning = [this] { return scanJob; };
        // Stores level and line as one string, so a test can compare the whole scan log at once.
        env.ScanLog = [this](const QString &line, int level) { scanLog.append(QString("%1 %2").arg(level).arg(line)); };
        env.OwnerEmail = [this] { return owner; };
    }

    // Keeps the trailing slash of the TemplatesFolder callback, so file names can be appended
    // directly.
    QString templates() const { return dir.path() + "/templates/"; }

    // Flattens a list into text and ID pairs, so a failing comparison prints every entry.
    static std::vector<std::pair<std::string, int>> items(const TTemplateList &list)
    {
        std::vector<std::pair<std::string, int>> v;
        for (int i = 0; i < list.Count(); ++i)
            v.emplace_back(list.At(i).Text.toStdString(), list.At(i).ID);
        return v;
    }

    QTemporaryDir dir;
    TFaxServerEnvironment env;
    RecordingFaxServerUi ui;
    // Off by default: the catalogue reads the templates folder and contacts no server.
    bool isIP = false;
    bool scanJob = false;
    // Closed unless a test starts a fake server, so any unplanned connection fails.
    int port = ClosedPort();
    // Pseudo-entry IDs, as the first test's lists show: -5 is the default cover sheet, -4 is no
    // cover sheet or no enclosure.
    int userTemplate = -5;
    int userEnclosure = -4;
    QString owner = "user@example.org";
    QStringList scanLog;
};

} // namespace

TEST_F(TemplateCatalogueTest, ListFromTheTemplatesFolderWithPseudoEntriesAndStandardMark)
{
    ASSERT_TRUE(LoadEnglishTexts());
    qvtest::writeFile(templates() + "FaxTemplates.xml", fixture("FaxTemplates-v1.xml"));
    TTemplateCatalogue catalogue(env, ui);
    // The flag allows messages, but none are expected because the file parses.
    EXPECT_TRUE(catalogue.LoadTemplates(true));
    using V = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(items(catalogue.TemplatesList()),
              (V{{"<Default>", -5}, {"<No cover sheet>", -4}, {"Letterhead *", 1}, {"Short note", 2}}));
    EXPECT_EQ(items(catalogue.EnclosuresList()), (V{{"<No enclosure>", -4}, {"Terms", 3}}));
    // The user's -5 resolves to the template marked standard, here ID 1; no enclosure is standard,
    // so that default stays -4.
    EXPECT_EQ(catalogue.DefaultTemplatesID(), 1);
    EXPECT_EQ(catalogue.DefaultEnclosuresID(), -4);
    EXPECT_TRUE(ui.messages.isEmpty());
    // Reading the folder without IP leaves the list file unchanged.
    EXPECT_EQ(qvtest::readFile(templates() + "FaxTemplates.xml"), fixture("FaxTemplates-v1.xml"));
}

// The installed list holds an English and a German cover sheet: without a choice of the user's the
// default follows the program's language, and changes with it; a chosen one stays.
TEST_F(TemplateCatalogueTest, DefaultCoverSheetFollowsTheProgramsLanguage)
{
    qvtest::writeFile(templates() + "FaxTemplates.xml",
                      qvtest::readFile(qvtest::sourcePath("data/templates/FaxTemplates.xml")));
    const QString languages = qvtest::binaryPath("bin/Languages");
    // -5 means no user choice, so switching English, German, English gives 1, 2, 1; explicit
    // choices 1 and 2 stay whatever the language.
    const struct
    {
        const char *language;
        int userChoice;
        int expected;
    } cases[] = {
        {"English", -5, 1}, {"Deutsch", -5, 2}, {"English", -5, 1}, {"Deutsch", 1, 1}, {"English", 2, 2},
    };
    // One catalogue is reused across loads, so each reload must work out the default again rather
    // than keep the previous language's.
    TTemplateCatalogue catalogue(env, ui);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " chosen " + std::to_string(c.userChoice));
        ASSERT_TRUE(LoadLanguage(c.language, languages));
        userTemplate = c.userChoice;
        EXPECT_TRUE(catalogue.LoadTemplates(false));
        EXPECT_EQ(catalogue.DefaultTemplatesID(), c.expected);
    }
    // Restores English for later tests in the same process.
    ASSERT_TRUE(LoadEnglishTexts());
}

TEST_F(TemplateCatalogueTest, KindsAndDefaults)
{
    // Three rows without an isEnclosure field, two of them flagged standard.
    const QByteArray noKinds = "<DATAPACKET><ROWDATA>"
                               "<ROW id=\"7\" description=\"A\" isStandardTemplate=\"TRUE\"/>"
                               "<ROW id=\"8\" description=\"B\" isStandardTemplate=\"TRUE\"/>"
                               "<ROW id=\"9\" description=\"C\"/></ROWDATA></DATAPACKET>";
    // Counts include pseudo entries: five cover sheets are the two pseudo ones plus all three
    // rows, and the single enclosure is only the pseudo one.
    const struct
    {
        const char *name;
        int userTemplate, userEnclosure;
        int expectedTemplate, expectedEnclosure;
        int templateCount, enclosureCount;
    } cases[] = {
        // No isEnclosure field: every record is a cover sheet; the later standard one wins.
        {"later standard wins", -5, -4, 8, -4, 5, 1},
        {"user template that exists", 9, -4, 9, -4, 5, 1},
        {"user template the server no longer lists", 99, -4, -5, -4, 5, 1},
        {"user choice of no cover sheet", -4, -4, -4, -4, 5, 1},
        {"user enclosure that does not exist", -5, 3, 8, -4, 5, 1},
    };
    qvtest::writeFile(templates() + "FaxTemplates.xml", noKinds);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        userTemplate = c.userTemplate;
        userEnclosure = c.userEnclosure;
        // A fresh catalogue per case, so no default carries over.
        TTemplateCatalogue catalogue(env, ui);
        EXPECT_TRUE(catalogue.LoadTemplates(false));
        // An unlisted user template falls back to -5 rather than to the standard one; an unknown
        // enclosure falls back to -4.
        EXPECT_EQ(catalogue.DefaultTemplatesID(), c.expectedTemplate);
        EXPECT_EQ(catalogue.DefaultEnclosuresID(), c.expectedEnclosure);
        EXPECT_EQ(catalogue.TemplatesList().Count(), c.templateCount);
        EXPECT_EQ(catalogue.EnclosuresList().Count(), c.enclosureCount);
    }
    EXPECT_EQ(TTemplateCatalogue(env, ui).TemplatesList().Count(), 0); // empty until loaded
}

TEST_F(TemplateCatalogueTest, UnreadableListLeavesOnlyThePseudoEntries)
{
    // Truncated XML fails the load, yet the pseudo entries are still listed and the user's
    // template 1, not found, becomes -5.
    qvtest::writeFile(templates() + "FaxTemplates.xml", "<DATAPACKET><ROWDATA><ROW id=");
    userTemplate = 1;
    TTemplateCatalogue catalogue(env, ui);
    EXPECT_FALSE(catalogue.LoadTemplates(true));
    EXPECT_EQ(catalogue.TemplatesList().Count(), 2);
    EXPECT_EQ(catalogue.EnclosuresList().Count(), 1);
    EXPECT_EQ(catalogue.DefaultTemplatesID(), -5);
}

TEST_F(TemplateCatalogueTest, RefreshFromTheServer)
{
    FakeFaxServer server(dir.path() + "/replies");
    ASSERT_TRUE(server.IsRunning());
    // The refreshed list refers to prices.rtf, which is fetched with its own request and saved in
    // the templates folder.
    server.SetReply("GETTEMPLATEXML", fixture("FaxTemplates-v2.xml"));
    server.SetReply("GETTEMPLATE/prices.rtf", "P");
    port = server.Port();
    isIP = true;
    TTemplateCatalogue catalogue(env, ui);
    EXPECT_TRUE(catalogue.LoadTemplates(true));
    EXPECT_EQ(catalogue.EnclosuresList().Texts(), (QStringList{pseudo(20046), "Terms", "Price list *"}));
    // The new enclosure is marked standard and becomes the default, ID 4.
    EXPECT_EQ(catalogue.DefaultEnclosuresID(), 4);
    EXPECT_EQ(qvtest::readFile(templates() + "prices.rtf"), "P");
    EXPECT_TRUE(ui.messages.isEmpty());
}

// Lists asked for again while a refresh waits for the server (a fax opened meanwhile): the folder is
// not fetched a second time beside the first, and the second load does not wait for the first.
TEST_F(TemplateCatalogueTest, ALoadAskedForDuringARefreshFetchesNothingBesideIt)
{
    // The server trickles its reply slowly. The reply timeout is cut to 1.5 s and restored when
    // ScopedState goes out of scope.
    FakeFaxServer server(dir.path() + "/replies", {"--trickle", "0.1"});
    ASSERT_TRUE(server.IsRunning());
    server.SetReply("GETTEMPLATEXML.trickle", fixture("FaxTemplates-v2.xml"));
    qvtest::writeFile(templates() + "FaxTemplates.xml", fixture("FaxTemplates-v1.xml"));
    port = server.Port();
    isIP = true;
    TFaxTCPClient::TTimeouts timeouts;
    timeouts.ReplyMs = 1500;
    const qvtest::ScopedState shortWait(TFaxTCPClient::SetTimeouts, timeouts, TFaxTCPClient::Timeouts());
    TTemplateCatalogue catalogue(env, ui);
    bool secondRead = false;
    qint64 secondMs = -1;
    // Fires 300 ms in, while the first load waits on the server; it can only run if that wait
    // processes Qt events.
    QTimer::singleShot(300, [&] {
        QElapsedTimer clock;
        clock.start();
        secondRead = catalogue.LoadTemplates(true);
        secondMs = clock.elapsed();
    });
    EXPECT_FALSE(catalogue.LoadTemplates(false)); // the trickle outlasts the deadline
    ASSERT_GE(secondMs, 0) << "the second load did not run during the first";
    EXPECT_TRUE(secondRead);
    // The second load reads the folder's v1 list instead of waiting; finishing under 1000 ms shows
    // it did not sit out the first load's deadline.
    EXPECT_LT(secondMs, 1000);
    // Only the first load sent the list request.
    EXPECT_EQ(server.Received().count("GETTEMPLATEXML"), 1);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// An empty template file (as a reply without data left it) is never offered, whether the folder
// is read as it is or refreshed from a server that answers with nothing; the log names it.
TEST_F(TemplateCatalogueTest, EmptyTemplateFilesAreNotOffered)
{
    ASSERT_TRUE(LoadEnglishTexts());
    FakeFaxServer server(dir.path() + "/replies");
    ASSERT_TRUE(server.IsRunning());
    server.SetReply("GETTEMPLATEXML", fixture("FaxTemplates-v1.xml"));
    server.SetReply("GETTEMPLATE/letterhead.rtf", "L1");
    server.SetReply("GETTEMPLATE/terms.rtf", "T1");
    // In folder mode only letterhead has content. In server mode terms.rtf is fetched as T1 and
    // offered, while note.rtf has no reply and stays empty.
    for (const bool fromServer : {false, true}) {
        SCOPED_TRACE(fromServer ? "refreshed from the server" : "the folder as it is");
        QDir(templates()).removeRecursively();
        qvtest::writeFile(templates() + "FaxTemplates.xml", fixture("FaxTemplates-v1.xml"));
        qvtest::writeFile(templates() + "letterhead.rtf", "L1");
        qvtest::writeFile(templates() + "note.rtf", "");
        qvtest::writeFile(templates() + "terms.rtf", "");
        isIP = fromServer;
        port = server.Port();
        // Captures the client log category for this round, so the line about the empty file can be
        // checked.
        const qvtest::LogCapture log(lcClient().categoryName());
        TTemplateCatalogue catalogue(env, ui);
        EXPECT_TRUE(catalogue.LoadTemplates(true));
        // Note is dropped in both rounds, leaving the two pseudo entries and Letterhead.
        EXPECT_EQ(catalogue.TemplatesList().Texts(), (QStringList{pseudo(32), pseudo(20005), "Letterhead *"}));
        const QStringList enclosures = fromServer ? QStringList{pseudo(20046), "Terms"} : QStringList{pseudo(20046)};
        EXPECT_EQ(catalogue.EnclosuresList().Texts(), enclosures);
        EXPECT_TRUE(log.Joined().contains("template note.rtf is empty and not offered")) << log.Joined().toStdString();
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

TEST_F(TemplateCatalogueTest, UnreachableServerIsNamedWithItsReasonAndLoggedDuringScanJobs)
{
    qvtest::writeFile(templates() + "FaxTemplates.xml", fixture("FaxTemplates-v1.xml"));
    isIP = true;
    TTemplateCatalogue catalogue(env, ui);
    // Unreachable with messages off: no box, and the list holds only the two pseudo entries, not
    // the folder's rows.
    EXPECT_FALSE(catalogue.LoadTemplates(false));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(catalogue.TemplatesList().Count(), 2);

    scanJob = true;
    // With a scan job running and messages on, the failure shows one box and writes one level-2
    // line to the scan log.
    EXPECT_FALSE(catalogue.LoadTemplates(true));
    // the server, the connection's words and the next step
    EXPECT_EQ(ui.messages, QStringList{UnreachableFaxServerBox(port)});
    EXPECT_EQ(scanLog, QStringList{"2 LoadTemplates error: " +
                                   FaxServerUnreachable::LogLine(QStringLiteral("127.0.0.1"), port)});
    // The log line names address and port, followed by a colon and the reason.
    EXPECT_TRUE(scanLog.value(0).contains(QStringLiteral("127.0.0.1:%1: ").arg(port)));
    // The previous list stays on disk for the next refresh.
    EXPECT_TRUE(QFile::exists(templates() + "FaxTemplates.xml"));
}

TEST_F(TemplateCatalogueTest, ExtensionsDecideTiffSupport)
{
    const QString file = dir.path() + "/work/Extensions.xml";
    TTemplateCatalogue catalogue(env, ui);
    // No file and no IP: the list is empty and TIFF support stays on.
    catalogue.LoadExtensions();
    EXPECT_TRUE(catalogue.ExtensionsList().isEmpty());
    EXPECT_TRUE(catalogue.TiffSupport());

    // Without IsIP a file already lying in the work folder is read, then removed.
    qvtest::writeFile(file, fixture("Extensions.xml"));
    catalogue.LoadExtensions();
    // Entries are kept as written, with or without a leading dot.
    EXPECT_EQ(catalogue.ExtensionsList(), (QStringList{".doc", ".xlsx", "pdf"}));
    EXPECT_FALSE(catalogue.TiffSupport());
    EXPECT_FALSE(QFile::exists(file));

    FakeFaxServer server(dir.path() + "/replies");
    ASSERT_TRUE(server.IsRunning());
    server.SetReply("GETEXTENSIONXML", fixture("Extensions.xml"));
    isIP = true;
    port = server.Port();
    // With IP the list is fetched with GETEXTENSIONXML, and the work-folder file is again absent
    // afterwards.
    catalogue.LoadExtensions();
    EXPECT_EQ(catalogue.ExtensionsList().size(), 3);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(server.Received(1), QStringList{"GETEXTENSIONXML"});

    // A failed fetch: the client converts everything itself.
    port = ClosedPort();
    // A file left from before the failed fetch is removed and not used.
    qvtest::writeFile(file, fixture("Extensions.xml"));
    catalogue.LoadExtensions();
    EXPECT_TRUE(catalogue.ExtensionsList().isEmpty());
    EXPECT_TRUE(catalogue.TiffSupport());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(TemplateCatalogueTest, ServerVersionFromGreeting)
{
    // A 6.x version gives 2, exactly 5.0 or 4.1 gives 1, anything else gives -1. The name is
    // matched in any case for 5.0 and 4.1 but only as capitalised for 6.x. Words after 4.1 spoil
    // the match, and when both versions appear the 6.x match wins.
    const struct
    {
        const char *greeting;
        int version;
    } cases[] = {{"Quorvane 6.0", 2},
                 {"Quorvane 6.12", 2},
                 {"Server Quorvane 6.1 ready", 2},
                 {"Quorvane 5.0", 1},
                 {"quorvane 5.0", 1},
                 {"QUORVANE 4.1", 1},
                 {"Quorvane 4.1 beta", -1},
                 {"quorvane 6.0", -1},
                 {"Quorvane 5.1", -1},
                 {"", -1},
                 {"Quorvane 5.0 Quorvane 6.1", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(TFaxServerVersion::FromGreeting(c.greeting), c.version) << c.greeting;

    FakeFaxServer server(dir.path() + "/replies", {"--greeting", "200 Quorvane 5.0"});
    ASSERT_TRUE(server.IsRunning());
    port = server.Port();
    TTemplateCatalogue catalogue(env, ui);
    // -1 whenever the server cannot be asked: IP off, no owner or no connection.
    EXPECT_EQ(catalogue.GetServerVersion(), -1); // IsIP off
    isIP = true;
    EXPECT_EQ(catalogue.GetServerVersion(), 1);
    owner.clear();
    EXPECT_EQ(catalogue.GetServerVersion(), -1);
    owner = "user@example.org";
    port = ClosedPort();
    EXPECT_EQ(catalogue.GetServerVersion(), -1);
}
