// The Word add-in with LibreOffice Writer as its host: a headless Writer with a private profile,
// the bridge module serving one document, the real client program and a real SMTP server.
#include "addins/word/MailMergeRun.h"
#include "addins/word/gui/MailMergeForm.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/office/ConnectionPoint.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/writer/WriterHost.h"
#include "tests/addins/e2e/AddinClientFixture.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateCups.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

using addintest::AddinClientTest;
using addintest::ProgramRun;
using addintest::runProgram;

namespace {

const char *kPython = "/usr/bin/python3";
const char *kSoffice = "/usr/lib/libreoffice/program/soffice";

QString bridgeModule() { return qvtest::sourcePath("addins/writer-extension/pythonpath/quorvane_writer_bridge.py"); }
QString fixtureScript() { return qvtest::sourcePath("tests/addins/e2e/writer_fixture.py"); }

// A headless Writer with a private profile, accepting UNO connections on a pipe of its own.
// Started once per test program and ended with it; the first start of a fresh profile is slow.
class HeadlessWriter
{
public:
    HeadlessWriter(const QString &profile, const QString &pipe, const QStringList &options = {})
        : m_profile(profile), m_pipe(pipe), m_options(options)
    {
    }
    ~HeadlessWriter() { Stop(); }

    // Empty when Writer answers; else why not.
    QString Start()
    {
        if (!QFileInfo::exists(kSoffice))
            return QStringLiteral("LibreOffice is not installed");
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // A group of its own: the launcher starts the office program as its child.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(kSoffice, QStringList{"--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                                              "-env:UserInstallation=" + QUrl::fromLocalFile(m_profile).toString(),
                                              "--accept=pipe,name=" + m_pipe + ";urp;"} +
                                      m_options);
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("soffice does not start");
        const ProgramRun ready = Fixture({"ready"}, 120000);
        return ready.exitCode == 0 ? QString() : QString::fromUtf8(ready.err);
    }
    // Documents may be open: Writer is ended, not asked to close them.
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_process.processId()), SIGKILL);
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QString Pipe() const { return m_pipe; }
    ProgramRun Fixture(const QStringList &arguments, int timeoutMs = 60000) const
    {
        return runProgram(kPython, QStringList{fixtureScript(), "--uno", m_pipe} + arguments, timeoutMs);
    }
    // For the steps that only make a document, which can be made again: the fixture's own UNO
    // bridge has crashed on a loaded machine (once in many full runs, nothing on its error output).
    ProgramRun MakeDocument(const QStringList &arguments) const
    {
        const ProgramRun run = Fixture(arguments);
        return run.crashed ? Fixture(arguments) : run;
    }

private:
    QString m_profile;
    QString m_pipe;
    QStringList m_options;
    QProcess m_process;
};

// The test program's one Writer.
HeadlessWriter &sharedWriter(QString &why)
{
    static QTemporaryDir profile;
    static HeadlessWriter writer(profile.filePath("profile"),
                                 QStringLiteral("qvtest-writer-%1").arg(QCoreApplication::applicationPid()));
    static const QString started = writer.Start();
    why = started;
    return writer;
}

// Reads each merged document as soon as Writer has written it, before the client sends it.
class ReadingDataSource : public IMailMergeDataSource
{
public:
    ReadingDataSource(std::shared_ptr<IMailMergeDataSource> inner, QList<QByteArray> &read)
        : m_inner(std::move(inner)), m_read(read)
    {
    }
    QString Name() const override { return m_inner->Name(); }
    QStringList FieldNames() const override { return m_inner->FieldNames(); }
    int RecordCount() const override { return m_inner->RecordCount(); }
    int ActiveRecord() const override { return m_inner->ActiveRecord(); }
    void SetActiveRecord(int record) override { m_inner->SetActiveRecord(record); }
    bool Included() const override { return m_inner->Included(); }
    QString FieldValue(int index) const override { return m_inner->FieldValue(index); }
    void MergeActiveRecordTo(const QString &fileName) override
    {
        m_inner->MergeActiveRecordTo(fileName);
        m_read.append(qvtest::readFile(fileName));
    }

private:
    std::shared_ptr<IMailMergeDataSource> m_inner;
    QList<QByteArray> &m_read;
};

class ReadingWriterHost : public TWriterHost
{
public:
    using TWriterHost::TWriterHost;
    std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() override
    {
        const std::shared_ptr<IMailMergeDataSource> source = TWriterHost::MailMergeDataSource();
        return source ? std::make_shared<ReadingDataSource>(source, merged) : nullptr;
    }
    QList<QByteArray> merged;
};

// A Word 97 document keeps its text as UTF-16.
bool documentHolds(const QByteArray &document, const QString &text)
{
    return document.contains(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
}

class WriterAddinTest : public AddinClientTest
{
protected:
    void SetUp() override
    {
        QString why;
        m_writer = &sharedWriter(why);
        if (!QFileInfo::exists(kSoffice))
            GTEST_SKIP() << "LibreOffice is not installed";
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        AddinClientTest::SetUp();
        m_faxServer = std::make_unique<FakeFaxServer>(m_sandbox->path("replies"));
        ASSERT_TRUE(m_faxServer->IsRunning());
        m_faxServer->SetReply("GETEXTENSIONXML",
                              qvtest::readFile(qvtest::sourcePath("tests/client/fixtures/Extensions.xml")));
        m_faxServer->SetReply("GETTEMPLATEXML",
                              qvtest::readFile(qvtest::sourcePath("tests/client/fixtures/FaxTemplates-v1.xml")));
        SetIsIP(true);
        SetServerIP(m_faxServer->Host());
        SetServerPort(m_faxServer->Port());
        SetFaxprinter("Quorvane Fax");
        ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
        m_sandbox->setEnv("QUORVANE_WRITER_ADDIN", qvtest::binaryPath("bin/quorvane-writer-addin"));
    }
    void TearDown() override
    {
        closeBridge();
        UnloadLanguage();
        if (m_sandbox)
            AddinClientTest::TearDown();
    }

    // A letter with a merge field for each column over a CSV of `records` recipients, registered
    // in Writer under a name of this test; `excluded` is kept out by the data source's filter.
    QString letter(int records, const QString &excluded = QString())
    {
        const QString folder = m_sandbox->path(QStringLiteral("letter%1").arg(++m_letters));
        const QString source = QStringLiteral("qvtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_letters);
        QStringList arguments{"letter", folder, source, "--records", QString::number(records)};
        if (!excluded.isEmpty())
            arguments << "--exclude" << excluded;
        const ProgramRun made = m_writer->MakeDocument(arguments);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return folder + "/letter.odt";
    }
    QString plainDocument(int pages)
    {
        const QString file = m_sandbox->path(QStringLiteral("plain%1.odt").arg(pages));
        const ProgramRun made = m_writer->MakeDocument({"plain", file, QString::number(pages)});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return file;
    }

    // The bridge serving `document` on a socket, and this process's host over it. The bridge
    // ends when the host and closeBridge() have let go of the connection.
    std::unique_ptr<ReadingWriterHost> openHost(const QString &document)
    {
        const QString socket = m_sandbox->path(QStringLiteral("bridge%1").arg(++m_bridges));
        m_bridgeProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_bridgeProcess.start(kPython,
                              {bridgeModule(), "--uno", m_writer->Pipe(), "--document", document, "--socket", socket});
        if (!m_bridgeProcess.waitForReadyRead(60000) || !m_bridgeProcess.readLine().startsWith("listening"))
            return nullptr;
        m_bridge = std::make_shared<TWriterBridge>();
        QString error;
        if (!m_bridge->Connect(socket, &error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        return std::make_unique<ReadingWriterHost>(m_bridge);
    }
    void closeBridge()
    {
        m_bridge.reset();
        if (m_bridgeProcess.state() != QProcess::NotRunning && !m_bridgeProcess.waitForFinished(20000))
            m_bridgeProcess.kill(), m_bridgeProcess.waitForFinished();
    }

    // The add-in's program for one command, started by the bridge as the extension does.
    ProgramRun runCommand(const QString &document, const QString &command)
    {
        return runProgram(kPython,
                          {bridgeModule(), "--uno", m_writer->Pipe(), "--document", document, "--run",
                           qvtest::binaryPath("bin/quorvane-writer-addin"), command},
                          120000);
    }

    // Sends from the mail-merge window over `host` and waits until its run has ended.
    QString sendFromTheWindow(IWordHost &host, const QStringList &fields)
    {
        TMailMergeForm form(host);
        form.SetFieldNames(fields);
        form.FormShow();
        form.show();
        form.Ui().SendAction->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.IsSending(); }, 120000));
        QTest::qWait(50); // the run's last signals
        header = form.Ui().LblHeader->text();
        return form.Ui().LblStatus->text();
    }
    QStringList mergedFiles() const { return QDir(GetWorkTempFolder()).entryList({"bmSerienfaxTemp*"}, QDir::Files); }
    QStringList recipients() const
    {
        QStringList to;
        for (int i = 0; i < deliveredMessages().size(); ++i)
            to << envelope(i)["rcpt_tos"].toArray().first().toString();
        to.sort();
        return to;
    }

    HeadlessWriter *m_writer = nullptr;
    std::unique_ptr<FakeFaxServer> m_faxServer;
    QProcess m_bridgeProcess;
    std::shared_ptr<TWriterBridge> m_bridge;
    qvtest::FakeDialogPresenter dialogs;
    QString header;
    int m_letters = 0;
    int m_bridges = 0;
};

} // namespace

TEST_F(WriterAddinTest, MassFaxOfThreeRecordsWithOneExcludedSendsTwoFaxes)
{
    startClient();
    const auto host = openHost(letter(3, "Bert Beta"));
    ASSERT_TRUE(host);
    const std::shared_ptr<IMailMergeDataSource> source = host->MailMergeDataSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->FieldNames(), QStringList({"ReceiverName", "ReceiverFax", "Subject"}));
    EXPECT_EQ(source->RecordCount(), 3);

    const TScopedDialogPresenter presenter(&dialogs);
    const QString status = sendFromTheWindow(*host, source->FieldNames());
    EXPECT_EQ(status, QString("2 ") + GetLanguageText(70));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Each merged document held its recipient's name when the client got it.
    ASSERT_EQ(host->merged.size(), 2);
    EXPECT_TRUE(documentHolds(host->merged[0], "Anna Alpha"));
    EXPECT_FALSE(documentHolds(host->merged[0], "Carl Gamma"));
    EXPECT_TRUE(documentHolds(host->merged[1], "Carl Gamma"));
    EXPECT_FALSE(documentHolds(host->merged[1], "Bert Beta"));
    // The leading zeros of the numbers survive the data source.
    EXPECT_EQ(recipients(), QStringList({"0301111@fax.example", "0303333@fax.example"}));
    QStringList subjects;
    for (const QString &mail : deliveredMessages())
        subjects << inspect(mail)["headers"].toObject()["Subject"].toString();
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({"Offer for Anna", "Offer for Carl"}));
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
}

// A data source without records, and Writer failing to merge the second record: nothing reaches
// the client and no merged document stays behind.
TEST_F(WriterAddinTest, EmptySourceOrFailingMergeSendsNothingAndLeavesNoFiles)
{
    startClient();
    const TScopedDialogPresenter presenter(&dialogs);
    {
        const auto host = openHost(letter(0));
        ASSERT_TRUE(host);
        const QString status = sendFromTheWindow(*host, {"ReceiverName", "ReceiverFax", "Subject"});
        EXPECT_TRUE(host->merged.isEmpty());
        EXPECT_NE(status, QString("0 ") + GetLanguageText(70)) << "no run starts without records";
    }
    closeBridge();
    {
        const auto host = openHost(letter(3));
        ASSERT_TRUE(host);
        // Writer cannot write the second merged document where it belongs.
        QDir().mkpath(TMailMergeRun::MergedDocumentName(GetWorkTempFolder(), 1));
        const QString status = sendFromTheWindow(*host, {"ReceiverName", "ReceiverFax", "Subject"});
        EXPECT_EQ(host->merged.size(), 1);
        EXPECT_TRUE(status.contains("bmSerienfaxTemp1.doc")) << status.toStdString();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, status);
    }
    closeBridge();
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(deliveredMessages().isEmpty());
}

// The document is closed in Writer while the mail-merge window is open: the window says so and
// nothing is merged or sent.
TEST_F(WriterAddinTest, DocumentClosedDuringTheCommandIsAHostError)
{
    startClient();
    const QString document = letter(3);
    const auto host = openHost(document);
    ASSERT_TRUE(host);
    TMailMergeForm form(*host);
    form.SetFieldNames({"ReceiverName", "ReceiverFax", "Subject"});
    form.FormShow();
    const ProgramRun closed = m_writer->Fixture({"close", document});
    ASSERT_EQ(closed.exitCode, 0) << closed.err.toStdString();
    EXPECT_THROW(host->ActivePrinter(), THostError);
    form.Ui().SendAction->trigger();
    EXPECT_FALSE(form.IsSending());
    EXPECT_EQ(form.Ui().LblHeader->text(), "The document was closed in Writer");
    EXPECT_TRUE(host->merged.isEmpty());
    EXPECT_TRUE(mergedFiles().isEmpty());
}

// The add-in's program as the extension starts it, refusing with the add-in's own texts.
TEST_F(WriterAddinTest, CommandsRefuseWithTheAddinsTexts)
{
    const QString withoutSource = plainDocument(1);
    // No client of this user runs: the add-in never starts one.
    ProgramRun run = runCommand(withoutSource, "send-as-fax");
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetLanguageText(50058).toUtf8())) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ClientInstanceLockPath()));

    startClient();
    run = runCommand(withoutSource, "mass-fax");
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains((GetLanguageText(69) + ": " + GetLanguageText(68)).toUtf8())) << run.err.toStdString();

    // No Writer behind the socket.
    run = runProgram(qvtest::binaryPath("bin/quorvane-writer-addin"),
                     {"--bridge", m_sandbox->path("no-bridge"), "send-as-fax"});
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetLanguageText(50055).toUtf8())) << run.err.toStdString();
    EXPECT_TRUE(mergedFiles().isEmpty());
}

// Send as fax prints the document through the fax printer's queue; the client captures the
// pages and opens a compose window with both of them.
TEST_F(WriterAddinTest, SendAsFaxOfTwoPagesOpensAComposeFormWithTwoPages)
{
    qvtest::PrivateCups cups(*m_sandbox);
    const QString why = cups.Start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QString error;
    ASSERT_TRUE(cups.InstallFaxQueue(error)) << error.toStdString();
    SetFaxprinter("QuorvaneClientPrinter");
    // A Writer of its own, which finds the private scheduler's queues when it starts.
    QTemporaryDir profile;
    HeadlessWriter writer(profile.filePath("profile"),
                          QStringLiteral("qvtest-print-%1").arg(QCoreApplication::applicationPid()));
    const QString notStarted = writer.Start();
    ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
    m_writer = &writer;
    const QString document = plainDocument(2);
    startClient();

    const ProgramRun run = runCommand(document, "send-as-fax");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(waitForWindow("FaxForm", 60000)) << windows().join(',').toStdString() << cups.ErrorLog().constData();
    const QStringList pages = QDir(GetWorkTempFolder()).entryList({"*.tif"}, QDir::Files);
    ASSERT_EQ(pages.size(), 1) << pages.join(',').toStdString();
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(GetWorkTempFolder() + pages.first()), 2);
    m_writer = nullptr;
}

// The extension installs into a fresh profile and Writer lists its menu and tool bar entries.
// Choosing one in Writer starts the add-in's program with the bridge inside Writer, which answers
// its calls: mass fax over a document without data source ends with the add-in's box.
TEST_F(WriterAddinTest, ExtensionInstallsIntoAFreshProfileAndRunsItsCommands)
{
    // Outside the sandbox, whose folders only root may enter.
    QTemporaryDir folder("/tmp/qvtest-oxt-XXXXXX");
    const QString profile = QUrl::fromLocalFile(folder.filePath("profile")).toString();
    const QString oxt = folder.filePath("quorvane-writer.oxt");
    ASSERT_TRUE(QFile::copy(qvtest::binaryPath("addins/quorvane-writer.oxt"), oxt));
    // unopkg refuses root for a user's profile: as root, a user without privileges installs it.
    QString program = "/usr/bin/unopkg";
    QStringList arguments{"add", "-env:UserInstallation=" + profile, oxt};
    if (::geteuid() == 0) {
        ASSERT_EQ(runProgram("chown", {"-R", "nobody", folder.path()}).exitCode, 0);
        // Only its own folder: the test's folders are root's.
        arguments =
            QStringList{"-u", "nobody", "--", "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder.path(), program} +
            arguments;
        program = "runuser";
    }
    // unopkg changes back into the folder it started in, which that user must be able to enter:
    // the test's own folder may lie below one only root enters.
    const ProgramRun added = runProgram(program, arguments, 180000, folder.path());
    ASSERT_EQ(added.exitCode, 0) << added.out.toStdString() << added.err.toStdString();
    // Writer runs the add-in's program through a script that notes how it was started and keeps
    // what it says.
    const QString started = m_sandbox->path("started");
    const QString said = m_sandbox->path("said");
    const QString standIn = m_sandbox->path("quorvane-writer-addin");
    qvtest::writeFile(standIn, "#!/bin/sh\necho \"$@\" > '" + started.toUtf8() + "'\nexec '" +
                                   qvtest::binaryPath("bin/quorvane-writer-addin").toUtf8() + "' \"$@\" 2> '" +
                                   said.toUtf8() + "'\n");
    QFile::setPermissions(standIn, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    m_sandbox->setEnv("QUORVANE_WRITER_ADDIN", standIn);
    startClient();
    HeadlessWriter writer(folder.filePath("profile"),
                          QStringLiteral("qvtest-oxt-%1").arg(QCoreApplication::applicationPid()));
    const QString why = writer.Start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const ProgramRun menu = writer.Fixture({"menu"});
    ASSERT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    const QStringList lines = QString::fromUtf8(menu.out).split('\n', Qt::SkipEmptyParts);
    for (const char *expected : {"OfficeMenuBar\tSend as fax\tcom.dravik.quorvane.writer:SendAsFax",
                                 "OfficeMenuBar\tMass fax\tcom.dravik.quorvane.writer:MassFax",
                                 "OfficeToolBar\tSend as fax\tcom.dravik.quorvane.writer:SendAsFax",
                                 "OfficeToolBar\tMass fax\tcom.dravik.quorvane.writer:MassFax",
                                 "dispatch\tSendAsFax\tyes", "dispatch\tMassFax\tyes"})
        EXPECT_TRUE(lines.contains(expected)) << expected << "\n" << menu.out.toStdString();

    const ProgramRun chosen = writer.Fixture({"dispatch", "MassFax"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
    for (int waited = 0; waited < 30000 && !QFileInfo::exists(started); waited += 100)
        QThread::msleep(100);
    const QStringList startedWith = QString::fromUtf8(qvtest::readFile(started)).trimmed().split(' ');
    ASSERT_EQ(startedWith.size(), 3) << startedWith.join(' ').toStdString();
    EXPECT_EQ(startedWith[0], "--bridge");
    EXPECT_EQ(startedWith[2], "mass-fax");
    const QByteArray box = (GetLanguageText(69) + ": " + GetLanguageText(68)).toUtf8();
    for (int waited = 0; waited < 30000 && !qvtest::readFile(said).contains(box); waited += 100)
        QThread::msleep(100);
    EXPECT_TRUE(qvtest::readFile(said).contains(box)) << qvtest::readFile(said).toStdString();
}

// Unpacked among Writer's bundled extensions, as the package installs it, the extension's entries
// are there for a profile that never ran unopkg.
TEST_F(WriterAddinTest, BundledExtensionNeedsNoUnopkg)
{
    QTemporaryDir folder;
    const QString bundled = folder.filePath("extensions");
    QDir().mkpath(bundled);
    ASSERT_EQ(
        runProgram("cp", {"-r", qvtest::binaryPath("addins/writer-extension"), bundled + "/quorvane-writer"}, 30000)
            .exitCode,
        0);
    HeadlessWriter writer(folder.filePath("profile"),
                          QStringLiteral("qvtest-bundled-%1").arg(QCoreApplication::applicationPid()),
                          {"-env:BUNDLED_EXTENSIONS=" + QUrl::fromLocalFile(bundled).toString()});
    const QString why = writer.Start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const ProgramRun menu = writer.Fixture({"menu"});
    ASSERT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    EXPECT_TRUE(menu.out.contains("OfficeMenuBar\tMass fax\tcom.dravik.quorvane.writer:MassFax\n"))
        << menu.out.toStdString();
    EXPECT_TRUE(menu.out.contains("dispatch\tMassFax\tyes\n")) << menu.out.toStdString();
}
