/*
 * Tests for the Word add-in class, driven through fake host, process and UI objects. They cover
 * the version check that picks between ribbon and command bar, the ribbon XML returned to newer
 * hosts, the two buttons added to older hosts, and the texts shown when the two commands are
 * refused. Before each test the fixture loads a small language table and sets a fax printer name
 * padded with spaces; after each test it unloads the language. RecordingUi turns every message,
 * form opening and form closing into plain strings or a count, so the tests can compare lists.
 */
#include "addins/word/Quorvane_WordAddin_Class.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/addins/fakes/FakeWordHost.h"
#include "tests/common/PeerProcess.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace addintest;

namespace {

// Records message boxes as "caption: text", so one list checks both parts, and records each opened
// form as its field names joined by commas.
class RecordingUi : public IWordAddinUi
{
public:
    void ShowMessage(const QString &text) override { shown << text; }
    void ShowMessageBox(const QString &text, const QString &caption) override { shown << caption + ": " + text; }
    void OpenMailMergeForm(IWordHost &, const QStringList &fieldNames) override { opened << fieldNames.join(','); }
    void CloseMailMergeForm() override { ++closed; }
    QStringList shown;
    QStringList opened;
    int closed = 0;
};

// A language table of our own, so that labels and messages are told apart by number.
class WordAddinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Labels 66, 68, 69 and 79 contain &, <, > and quotes, so the ribbon XML's escaping can be
        // checked. The four 5005x entries read "text N", so each refusal shows up by its number;
        // for example, 50056 appears as "text 50056".
        QByteArray lines = "00066=Mass & fax\n00068=no source\n00069=Mass fax\n00079=Send <as> \"fax\"\n";
        for (int number : {50055, 50056, 50057, 50058})
            lines += QByteArray::number(number) + "=text " + QByteArray::number(number) + "\n";
        qvtest::writeFile(m_languages.filePath("Probe.lgx"), lines);
        // A fatal failure here stops the test body from running, so no test runs without the probe
        // table.
        ASSERT_TRUE(LoadLanguage("Probe", m_languages.path()));
        // The add-in's own load finds no such file and keeps the table.
        SetLanguage("NoSuchLanguage");
        // The old-host test expects printing on "Quorvane Fax", so the surrounding spaces are
        // dropped when the name is used.
        SetFaxprinter(" Quorvane Fax ");
    }
    void TearDown() override { UnloadLanguage(); }

    qvtest::Sandbox m_sandbox;
    QTemporaryDir m_languages;
    FakeProcesses processes;
    RecordingUi ui;
    FakeWordHost host;
};

} // namespace

TEST(WordVersion, OlderThanTheRibbonHostWithMissingPartsAsZero)
{
    const struct
    {
        const char *version;
        bool older;
    } rows[] = {{"11.0", true},    {"11.0.0.0", true}, {"12", false},        {"12.0.0.0", false},
                {"9.0.0.1", true}, {"16.0", false},    {"11.9.9.9.9", true}, {"12.0.0.0.1", false}};
    for (const auto &row : rows)
        EXPECT_EQ(TQuorvane_WordAddin_Class::IsOlderThanRibbonVersion(row.version), row.older) << row.version;
}

TEST_F(WordAddinTest, RibbonLabelsAreEscapedAndTheDocumentIsWellFormed)
{
    TQuorvane_WordAddin_Class addin(processes, ui);
    // The fake host's default version is a ribbon version, so no command-bar buttons are created.
    ASSERT_TRUE(addin.OnConnection(&host));
    EXPECT_FALSE(addin.IsOldWord());
    EXPECT_TRUE(host.bar.buttons.empty());
    const QString xml = addin.GetCustomUI("Microsoft.Word.Document");
    EXPECT_TRUE(xml.contains("label=\"Send &lt;as&gt; &quot;fax&quot;\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("label=\"Mass &amp; fax\"")) << xml.toStdString();
    // Exactly one CRLF splits the XML, with the send-as-fax button before it and the mass-fax
    // button after it.
    EXPECT_EQ(xml.count("\r\n"), 1);
    EXPECT_LT(xml.indexOf("SendAsFaxButton"), xml.indexOf("\r\n"));
    EXPECT_GT(xml.indexOf("SendMassFaxButton"), xml.indexOf("\r\n"));

    QProcess lint;
    // xmllint reads the document from stdin ("-"), and --noout limits its output to errors, so
    // exit code 0 means the XML is well-formed.
    lint.start("xmllint", {"--noout", "-"});
    ASSERT_TRUE(lint.waitForStarted()) << "xmllint (libxml2-utils) is missing";
    lint.write(xml.toUtf8());
    lint.closeWriteChannel();
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(WordAddinTest, OldHostGetsTwoButtonsOnceAndTheirClicksRunTheCommands)
{
    host.version = "11.0";
    TQuorvane_WordAddin_Class addin(processes, ui);
    ASSERT_TRUE(addin.OnConnection(&host));
    ASSERT_EQ(host.bar.buttons.size(), 2u);
    // The two buttons go to positions 11 and 13 of the standard bar.
    EXPECT_EQ(host.bar.positions, QList<int>({11, 13}));
    FakeButton &print = *host.bar.buttons[0];
    FakeButton &mass = *host.bar.buttons[1];
    EXPECT_EQ(print.tag, TQuorvane_WordAddin_Class::kSendAsFaxTag);
    EXPECT_EQ(print.tooltip, "Send <as> \"fax\"");
    EXPECT_EQ(print.picture, "sendasfaxico");
    EXPECT_EQ(mass.picture, "sendmassfaxico");
    EXPECT_EQ(print.style, 1);

    // A second connection finds the buttons by their tags.
    ASSERT_TRUE(addin.OnConnection(&host));
    EXPECT_EQ(host.bar.buttons.size(), 2u);
    // Still one sink after reconnecting, so a click is not handled twice.
    EXPECT_EQ(print.SinkCount(), 1);

    // Prints on the trimmed fax printer, then makes the user's printer, "Office Laser", the active
    // one again.
    print.click();
    EXPECT_EQ(host.printedOn, QStringList{"Quorvane Fax"});
    EXPECT_EQ(host.printer, "Office Laser");
    host.source.fields = {"Fax", "Name"};
    mass.click();
    EXPECT_EQ(ui.opened, QStringList{"Fax,Name"});

    // Disconnecting deletes both buttons, detaches the click sink and closes the mass-fax form
    // once.
    addin.OnDisconnection();
    EXPECT_TRUE(print.deleted);
    EXPECT_TRUE(mass.deleted);
    EXPECT_TRUE(print.SinkCount() == 0);
    EXPECT_EQ(ui.closed, 1);

    FakeWordHost barless;
    barless.version = "11.0";
    barless.hasStandardBar = false;
    // An old host without a standard bar cannot host the buttons, so the connection fails.
    EXPECT_FALSE(addin.OnConnection(&barless));
}

TEST_F(WordAddinTest, CommandsRefusedWithTheirTexts)
{
    struct Row
    {
        const char *name;
        bool connected;
        bool clientRunning;
        QString faxPrinter;
        bool printFails;
        bool hasSource;
        QStringList shown;
        QStringList printedOn;
        QStringList opened;
    };
    // Every row runs print first and then mass fax, so a refusal that hits both commands appears
    // twice. The caption-and-text entry joins label 69 with text 68.
    const Row rows[] = {
        {"no host", false, true, "Fax", false, true, {"text 50055", "text 50055"}, {}, {}},
        {"no client of this user", true, false, "Fax", false, true, {"text 50058", "text 50058"}, {}, {}},
        {"no fax printer", true, true, "  ", false, true, {"text 50056"}, {}, {"Fax"}},
        {"printing fails", true, true, "Fax", true, true, {"text 50057"}, {}, {"Fax"}},
        {"no data source", true, true, "Fax", false, false, {"Mass fax: no source"}, {"Fax"}, {}},
    };
    for (const Row &row : rows) {
        RecordingUi rowUi;
        FakeProcesses rowProcesses;
        rowProcesses.ownRunning = row.clientRunning;
        FakeWordHost rowHost;
        rowHost.printFails = row.printFails;
        rowHost.hasSource = row.hasSource;
        rowHost.source.fields = {"Fax"};
        // The fax printer setting is global, so each row sets its own; whitespace alone counts as
        // no printer.
        SetFaxprinter(row.faxPrinter);
        TQuorvane_WordAddin_Class addin(rowProcesses, rowUi);
        // Connection results are not checked; the "no host" row connects with nullptr.
        addin.OnConnection(row.connected ? &rowHost : nullptr);
        // Drops anything shown while connecting, so only the commands' texts are compared.
        rowUi.shown.clear();
        addin.PrintToFaxPrinter();
        addin.OpenMassFax();
        EXPECT_EQ(rowUi.shown, row.shown) << row.name;
        EXPECT_EQ(rowHost.printedOn, row.printedOn) << row.name;
        EXPECT_EQ(rowUi.opened, row.opened) << row.name;
        // The user's printer is the active one again, also after a failed print.
        EXPECT_EQ(rowHost.printer, "Office Laser") << row.name;
        // Neither command starts a process in any row.
        EXPECT_EQ(rowProcesses.starts, 0) << row.name;
    }
}
