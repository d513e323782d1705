// The Word add-in with LibreOffice Writer as its host: a headless Writer with a private profile,
// the bridge module serving one document, the real client program and a real SMTP server.
#include "addins/common/ClientProcesses.h"
#include "addins/word/MailMergeRun.h"
#include "addins/word/Quorvane_WordAddin_Class.h"
#include "addins/word/WordAddinUi.h"
#include "addins/word/gui/MailMergeForm.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/office/ConnectionPoint.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/writer/WriterHost.h"
#include "tests/addins/e2e/AddinClientFixture.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/common/DebPackage.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateCups.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>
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
    // Stops and continues every process of this Writer (its own process group), as a debugger or
    // a swapping machine would.
    void Pause() { ::kill(-pid_t(m_process.processId()), SIGSTOP); }
    void Resume() { ::kill(-pid_t(m_process.processId()), SIGCONT); }
    // Writer crashes; from any thread.
    void Crash() { ::kill(-m_group, SIGKILL); }
    bool WaitForEnd(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }
    // Writer still runs and answers.
    bool Answers() const { return m_process.state() == QProcess::Running && Fixture({"ready"}).exitCode == 0; }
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
        m_group = pid_t(m_process.processId());
        const ProgramRun ready = Fixture({"ready"}, 120000);
        return ready.exitCode == 0 ? QString() : QString::fromUtf8(ready.err);
    }
    // Documents may be open: Writer is ended, not asked to close them.
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Resume();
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
    // For the steps that can be asked again (making a document, listing the open ones): the
    // fixture's own UNO bridge has crashed or hung on a loaded machine (once in many full runs,
    // nothing on its error output).
    ProgramRun Repeatable(const QStringList &arguments) const
    {
        const ProgramRun run = Fixture(arguments);
        return run.crashed || !run.finished ? Fixture(arguments) : run;
    }
    // Chooses the extension's command: empty once Writer has it, else why not. Asked again only
    // when the fixture crashed or hung before that, so that no command runs twice.
    QString Dispatch(const QStringList &arguments) const
    {
        const QByteArray delivered = "dispatched\t" + arguments.first().toUtf8();
        ProgramRun run = Fixture(QStringList{"dispatch"} + arguments);
        if ((run.crashed || !run.finished) && !run.out.contains(delivered))
            run = Fixture(QStringList{"dispatch"} + arguments);
        return run.out.contains(delivered)
                   ? QString()
                   : QStringLiteral("exit %1: %2").arg(run.exitCode).arg(QString::fromUtf8(run.err));
    }

private:
    QString m_profile;
    QString m_pipe;
    QStringList m_options;
    QProcess m_process;
    std::atomic<pid_t> m_group{0};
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
        read(fileName);
    }
    QString MergedDocumentSuffix() const override { return m_inner->MergedDocumentSuffix(); }
    int RecordsPerMerge() const override { return m_inner->RecordsPerMerge(); }
    void MergeRecordsTo(const QList<int> &records, const QStringList &fileNames) override
    {
        if (m_beforeMerge)
            m_beforeMerge(fileNames);
        m_inner->MergeRecordsTo(records, fileNames);
        for (const QString &fileName : fileNames)
            read(fileName);
    }
    std::function<void(int merged, const QString &fileName)> m_afterMerge;
    std::function<void(const QStringList &fileNames)> m_beforeMerge;

private:
    void read(const QString &fileName)
    {
        m_read.append(qvtest::readFile(fileName));
        if (m_afterMerge)
            m_afterMerge(int(m_read.size()), fileName);
    }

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
        if (!source)
            return nullptr;
        auto reading = std::make_shared<ReadingDataSource>(source, merged);
        reading->m_afterMerge = afterMerge;
        reading->m_beforeMerge = beforeMerge;
        return reading;
    }
    QList<QByteArray> merged;
    // Called on the merging thread after each merged record, and before each merge of records.
    std::function<void(int merged, const QString &fileName)> afterMerge;
    std::function<void(const QStringList &fileNames)> beforeMerge;
};

// The text of a merged document: Writer writes the records as PDF.
QString documentText(const QByteArray &document)
{
    QTemporaryDir folder;
    qvtest::writeFile(folder.filePath("merged.pdf"), document);
    const ProgramRun text = runProgram("pdftotext", {folder.filePath("merged.pdf"), "-"}, 30000);
    return QString::fromUtf8(text.out);
}
bool documentHolds(const QByteArray &document, const QString &text) { return documentText(document).contains(text); }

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
    QString letter(int records, const QString &excluded = QString(), int offset = 0)
    {
        const QString folder = m_sandbox->path(QStringLiteral("letter%1").arg(++m_letters));
        const QString source = QStringLiteral("qvtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_letters);
        QStringList arguments{"letter", folder, source, "--records", QString::number(records)};
        if (!excluded.isEmpty())
            arguments << "--exclude" << excluded;
        if (offset > 0)
            arguments << "--offset" << QString::number(offset);
        const ProgramRun made = m_writer->Repeatable(arguments);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return folder + "/letter.odt";
    }
    // The recipients of a letter's data source: name, fax number and subject of each record.
    static QList<QStringList> recipientsOf(const QString &letterFile)
    {
        QList<QStringList> records;
        const QString csv = QString::fromUtf8(qvtest::readFile(QFileInfo(letterFile).path() + "/people.csv"));
        for (const QString &line : csv.split('\n', Qt::SkipEmptyParts).mid(1)) {
            QStringList values = line.split("\",\"");
            for (QString &value : values)
                value.remove('"');
            records << values;
        }
        return records;
    }
    QString plainDocument(int pages)
    {
        const QString file = m_sandbox->path(QStringLiteral("plain%1.odt").arg(pages));
        const ProgramRun made = m_writer->Repeatable({"plain", file, QString::number(pages)});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return file;
    }

    // The bridge serving `document` on a socket, and this process's host over it. The bridge
    // ends when the host and closeBridge() have let go of the connection.
    std::unique_ptr<ReadingWriterHost> openHost(const QString &document)
    {
        m_socket = m_sandbox->path(QStringLiteral("bridge%1").arg(++m_bridges));
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(kPython,
                       {bridgeModule(), "--uno", m_writer->Pipe(), "--document", document, "--socket", m_socket});
        const bool listening = process->waitForReadyRead(60000) && process->readLine().startsWith("listening");
        m_bridgeProcesses.push_back(std::move(process));
        if (!listening)
            return nullptr;
        m_bridge = std::make_shared<TWriterBridge>();
        QString error;
        if (!m_bridge->Connect(m_socket, &error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        m_hostBridges.push_back(m_bridge);
        return std::make_unique<ReadingWriterHost>(m_bridge);
    }
    // Lets go of the connections; each bridge ends when its connection is closed.
    void closeBridge()
    {
        m_bridge.reset();
        m_hostBridges.clear();
        for (const auto &process : m_bridgeProcesses)
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(20000))
                process->kill(), process->waitForFinished();
        m_bridgeProcesses.clear();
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
    // Merged documents anywhere in the work folder, also in runs' folders and half-written ones.
    QStringList mergedFiles() const
    {
        QStringList found;
        QDirIterator files(GetWorkTempFolder(), {"bmSerienfaxTemp*", ".bmSerienfaxTemp*"}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        return found;
    }
    QStringList recipients() const
    {
        QStringList to;
        for (int i = 0; i < deliveredMessages().size(); ++i)
            to << envelope(i)["rcpt_tos"].toArray().first().toString();
        to.sort();
        return to;
    }

    // The documents each delivered mail carries, by subject (the fax server converts, so the
    // merged documents themselves are attached).
    QMap<QString, QList<QByteArray>> attachmentsBySubject() const
    {
        QMap<QString, QList<QByteArray>> found;
        const QStringList mails = deliveredMessages();
        for (int i = 0; i < mails.size(); ++i) {
            const QString folder = m_sandbox->path(QStringLiteral("attachments%1").arg(++m_attachmentFolders));
            QDir().mkpath(folder);
            const ProgramRun run =
                runProgram(kPython, {qvtest::sourcePath("tests/peers/mail_inspect.py"), mails[i], folder}, 30000);
            const QString subject =
                QJsonDocument::fromJson(run.out).object()["headers"].toObject()["Subject"].toString();
            for (const QString &file : QDir(folder).entryList(QDir::Files))
                found[subject] << qvtest::readFile(folder + "/" + file);
        }
        return found;
    }
    // Merged documents a Writer bridge may still write: waits until every bridge has ended.
    void waitForBridges()
    {
        for (const auto &process : m_bridgeProcesses) {
            if (process->state() != QProcess::NotRunning) {
                EXPECT_TRUE(process->waitForFinished(120000));
            }
        }
    }

    // One round of two mass faxes from two new letters, the second started `apartMs` after the first.
    void roundOfTwoMassFaxes(int apartMs, const QStringList &fields, const QStringList &names)
    {
        const auto first = openHost(letter(5));
        ASSERT_TRUE(first);
        const auto second = openHost(letter(3, QString(), 5));
        ASSERT_TRUE(second);
        TMailMergeForm formA(*first);
        TMailMergeForm formB(*second);
        for (TMailMergeForm *form : {&formA, &formB}) {
            form->SetFieldNames(fields);
            form->FormShow();
            form->show();
        }
        formA.Ui().SendAction->trigger();
        QTest::qWait(apartMs);
        formB.Ui().SendAction->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !formA.IsSending() && !formB.IsSending(); }, 240000));
        QTest::qWait(50);
        ASSERT_TRUE(m_writer->Answers()) << "Writer has ended";
        EXPECT_EQ(formA.Ui().LblStatus->text(), QString("5 ") + GetLanguageText(70));
        EXPECT_EQ(formB.Ui().LblStatus->text(), QString("3 ") + GetLanguageText(70));
        EXPECT_TRUE(dialogs.shown.isEmpty());

        ASSERT_EQ(deliveredMessages().size(), 8);
        EXPECT_EQ(recipients(), QStringList({"0301111@fax.example", "0302222@fax.example", "0303333@fax.example",
                                             "0304444@fax.example", "0305555@fax.example", "0306666@fax.example",
                                             "0307777@fax.example", "0308888@fax.example"}));
        const QMap<QString, QList<QByteArray>> letters = attachmentsBySubject();
        for (const QString &name : names) {
            const QString subject = "Offer for " + name.section(' ', 0, 0);
            ASSERT_EQ(letters.value(subject).size(), 1) << subject.toStdString();
            const QString page = documentText(letters.value(subject).first());
            EXPECT_TRUE(page.contains(name)) << subject.toStdString();
            for (const QString &other : names) {
                if (other != name) {
                    EXPECT_FALSE(page.contains(other)) << subject.toStdString() << " holds " << other.toStdString();
                }
            }
        }
        EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
        EXPECT_TRUE(QDir(GetWorkTempFolder()).entryList({"FaxEx*", "bmSerienfax*"}, QDir::AllEntries).isEmpty());
        // The next round counts its own mails.
        for (const QString &mail : deliveredMessages()) {
            QFile::remove(mail);
            QFile::remove(QString(mail).replace(".eml", ".json"));
        }
    }

    HeadlessWriter *m_writer = nullptr;
    std::unique_ptr<FakeFaxServer> m_faxServer;
    std::vector<std::unique_ptr<QProcess>> m_bridgeProcesses;
    std::vector<std::shared_ptr<TWriterBridge>> m_hostBridges;
    std::shared_ptr<TWriterBridge> m_bridge;
    QString m_socket;
    qvtest::FakeDialogPresenter dialogs;
    QString header;
    int m_letters = 0;
    int m_bridges = 0;
    mutable int m_attachmentFolders = 0;
};

// The add-in's boxes, noted.
class NotedUi : public IWordAddinUi
{
public:
    void ShowMessage(const QString &text) override { shown << text; }
    void ShowMessageBox(const QString &text, const QString &) override { shown << text; }
    void OpenMailMergeForm(IWordHost &, const QStringList &) override {}
    void CloseMailMergeForm() override {}
    QStringList shown;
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

// Two mass faxes from two documents in one Writer (5 and 3 recipients), started 0 and 0.5 s apart,
// each run merging and handing over beside the other: Writer goes on, each run ends with all its
// faxes, and every recipient gets one mail with their own letter.
TEST_F(WriterAddinTest, TwoMassFaxesAtOnceGiveEveryRecipientTheirOwnLetter)
{
    startClient();
    const TScopedDialogPresenter presenter(&dialogs);
    const QStringList fields{"ReceiverName", "ReceiverFax", "Subject"};
    const QStringList names{"Anna Alpha",   "Bert Beta", "Carl Gamma",    "Dora Delta",
                            "Emil Epsilon", "Zora Zeta", "Yusuf Ypsilon", "Xaver Xi"};
    for (const int apartMs : {0, 500}) {
        SCOPED_TRACE(apartMs);
        roundOfTwoMassFaxes(apartMs, fields, names);
        closeBridge();
        if (HasFatalFailure())
            return;
    }
}

// While a mass fax of twelve records runs, the user makes new documents and types into them and
// opens files, again and again: all of them are still open with their text afterwards, and the
// letter is as it was.
TEST_F(WriterAddinTest, DocumentsTheUserMakesDuringAMassFaxStayOpen)
{
    startClient();
    const QString document = letter(12);
    const auto host = openHost(document);
    ASSERT_TRUE(host);
    const QString stop = m_sandbox->path("user-stops");
    QProcess user;
    user.start(kPython, {fixtureScript(), "--uno", m_writer->Pipe(), "busy", m_sandbox->path("user"), stop});
    ASSERT_TRUE(user.waitForReadyRead(120000) && user.readLine().startsWith("busy"))
        << user.readAllStandardError().toStdString();
    const TScopedDialogPresenter presenter(&dialogs);
    const QString status = sendFromTheWindow(*host, {"ReceiverName", "ReceiverFax", "Subject"});
    qvtest::writeFile(stop, "");
    ASSERT_TRUE(user.waitForFinished(120000));
    EXPECT_EQ(status, QString("12 ") + GetLanguageText(70));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    const QStringList said = QString::fromUtf8(user.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString() << user.readAllStandardError().toStdString();
    const int made = said[0].section(' ', 1).toInt();
    EXPECT_GE(made, 10) << "the user was not busy during the run";
    EXPECT_EQ(said[1], QStringLiteral("kept %1").arg(made));
    const ProgramRun open = m_writer->Repeatable({"documents"});
    ASSERT_EQ(open.exitCode, 0) << open.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(open.out).split('\n', Qt::SkipEmptyParts),
              QStringList{QUrl::fromLocalFile(document).toString()});
    EXPECT_EQ(recipients().size(), 12);
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
}

// Writer ends under a run: the window says so, that no fax was handed over and that the command
// is to be started again from Writer, and offers no Send that could only fail. Nothing merged stays.
TEST_F(WriterAddinTest, WriterEndingUnderARunIsToldAndSendIsOff)
{
    QTemporaryDir profile;
    HeadlessWriter writer(profile.filePath("profile"),
                          QStringLiteral("qvtest-ends-%1").arg(QCoreApplication::applicationPid()));
    const QString notStarted = writer.Start();
    ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
    m_writer = &writer;
    startClient();
    {
        // Writer merges the first ten records at once, then ends.
        const auto host = openHost(letter(12));
        ASSERT_TRUE(host);
        host->afterMerge = [&writer](int merged, const QString &) {
            if (merged == 2)
                writer.Crash();
        };
        const TScopedDialogPresenter presenter(&dialogs);
        TMailMergeForm form(*host);
        form.SetFieldNames({"ReceiverName", "ReceiverFax", "Subject"});
        form.FormShow();
        form.show();
        form.Ui().SendAction->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsSending(); }, 120000));
        const QString told = GetLanguageText(90705) + " " + FormatText(GetLanguageText(90707), {0});
        EXPECT_EQ(form.Ui().LblStatus->text(), told);
        EXPECT_FALSE(form.Ui().SendAction->isEnabled());
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, told);
    }
    closeBridge();
    m_writer = nullptr;
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(deliveredMessages().isEmpty());
}

// The bridge serves one client: a second connection is refused at once. Runs close the hidden
// document Writer's merge leaves open, and a merge that answers after its deadline leaves no
// document: the bridge drops it when its caller has gone.
TEST_F(WriterAddinTest, BridgeServesOneClientAndLeavesNothingBehind)
{
    const QString document = letter(3);
    const auto host = openHost(document);
    ASSERT_TRUE(host);
    {
        QElapsedTimer refused;
        refused.start();
        TWriterBridge second;
        if (second.Connect(m_socket)) {
            EXPECT_THROW(second.Call("activePrinter"), THostError);
        }
        EXPECT_LT(refused.elapsed(), 3000);
    }
    EXPECT_NO_THROW(host->ActivePrinter()) << "the first client is still served";

    const QString work = GetWorkTempFolder();
    for (int run = 0; run < 10; ++run) {
        const std::shared_ptr<IMailMergeDataSource> source = host->MailMergeDataSource();
        ASSERT_TRUE(source);
        source->SetActiveRecord(1 + run % 3);
        source->MergeActiveRecordTo(work + "run.doc");
        ASSERT_TRUE(QFile::remove(work + "run.doc"));
    }
    const ProgramRun open = m_writer->Repeatable({"documents"});
    ASSERT_EQ(open.exitCode, 0) << open.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(open.out).split('\n', Qt::SkipEmptyParts),
              QStringList{QUrl::fromLocalFile(document).toString()});

    // Writer stops while it merges one record, or several at once; the caller gives up after its
    // deadline.
    const struct
    {
        const char *what;
        bool several;
    } merges[] = {{"one record", false}, {"several records", true}};
    for (const auto &merge : merges) {
        SCOPED_TRACE(merge.what);
        const auto late = openHost(document);
        ASSERT_TRUE(late);
        m_bridge->SetLongCallTimeoutMs(3000);
        const std::shared_ptr<IMailMergeDataSource> source = late->MailMergeDataSource();
        ASSERT_TRUE(source);
        const QStringList files{work + TMailMergeRun::MergedDocumentName("", 1, "pdf"),
                                work + TMailMergeRun::MergedDocumentName("", 2, "pdf")};
        m_writer->Pause();
        try {
            if (merge.several) {
                source->MergeRecordsTo({2, 3}, files);
            } else {
                source->SetActiveRecord(2);
                source->MergeActiveRecordTo(files.first());
            }
            ADD_FAILURE() << "a stopped Writer answered";
        } catch (const THostError &error) {
            EXPECT_EQ(error.Reason(), THostError::NoAnswer) << error.what();
        }
        m_writer->Resume();
        // The call given up closed the connection: its bridge ends once Writer is done with it.
        EXPECT_TRUE(m_bridgeProcesses.back()->waitForFinished(120000));
        for (const QString &file : files)
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    }
}

// Writer stops after the first ten records: the window still moves, repaints and takes Cancel,
// which breaks the run off at once; no merged document stays, also once Writer goes on.
TEST_F(WriterAddinTest, WindowAnswersWhileWriterIsPausedAndCancelLeavesNoMergedFile)
{
    startClient();
    const auto host = openHost(letter(12));
    ASSERT_TRUE(host);
    std::atomic<bool> paused{false};
    HeadlessWriter *writer = m_writer;
    host->afterMerge = [&paused, writer](int merged, const QString &) {
        if (merged == 2) {
            writer->Pause();
            paused = true;
        }
    };
    // However the run goes, Writer goes on after a while, or when the test is done with it.
    struct Resumer
    {
        std::atomic<bool> now{false};
        std::thread thread;
        ~Resumer()
        {
            now = true;
            if (thread.joinable())
                thread.join();
        }
    } resume;
    resume.thread = std::thread([&paused, &resume, writer] {
        for (int waited = 0; waited < 120000 && !paused && !resume.now; waited += 50)
            QThread::msleep(50);
        for (int waited = 0; waited < 15000 && !resume.now; waited += 50)
            QThread::msleep(50);
        writer->Resume();
    });
    const TScopedDialogPresenter presenter(&dialogs);
    TMailMergeForm form(*host);
    form.SetFieldNames({"ReceiverName", "ReceiverFax", "Subject"});
    form.FormShow();
    form.show();
    QElapsedTimer clock;
    clock.start();
    form.Ui().SendAction->trigger();
    EXPECT_LT(clock.elapsed(), 2000) << "the window waited for Writer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(paused); }, 60000));
    clock.restart();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);
    QTest::qWait(1000);
    EXPECT_GE(ticks, 5) << "events were not handled while Writer was stopped";
    const QPoint moved = form.pos() + QPoint(40, 30);
    form.move(moved);
    QTest::qWait(100);
    EXPECT_EQ(form.pos(), moved);
    EXPECT_FALSE(form.grab().isNull());
    EXPECT_TRUE(form.IsSending());
    form.Ui().CancelAction->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.IsSending(); }, 5000));
    EXPECT_LT(clock.elapsed(), 8000) << "Cancel waited for Writer";
    EXPECT_EQ(form.Ui().LblStatus->text(), GetLanguageText(90704));
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    resume.now = true;
    resume.thread.join();
    waitForBridges();
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(deliveredMessages().isEmpty());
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
        const auto host = openHost(letter(12));
        ASSERT_TRUE(host);
        // Writer cannot write the eleventh merged document where it belongs, after the first ten.
        host->beforeMerge = [](const QStringList &files) {
            if (files.first().endsWith("/bmSerienfaxTemp10.pdf"))
                QDir().mkpath(files.first());
        };
        const QString status = sendFromTheWindow(*host, {"ReceiverName", "ReceiverFax", "Subject"});
        EXPECT_EQ(host->merged.size(), 10);
        EXPECT_TRUE(status.contains("bmSerienfaxTemp10.pdf")) << status.toStdString();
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.IsSending(); }, 30000));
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
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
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
    // The fax lies in the folder of the job that made it, in the work folder.
    QStringList pages;
    QDirIterator faxes(GetWorkTempFolder(), {"*.tif"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (faxes.hasNext())
        pages << faxes.next();
    ASSERT_EQ(pages.size(), 1) << pages.join(',').toStdString();
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(pages.first()), 2);

    // The add-in's send as fax over the open, unchanged document leaves it unchanged and on its
    // own printer.
    {
        const auto host = openHost(document);
        ASSERT_TRUE(host);
        const QString printer = host->ActivePrinter();
        TClientProcesses processes;
        NotedUi ui;
        TQuorvane_WordAddin_Class addin(processes, ui);
        addin.OnConnection(host.get());
        addin.SendAsFaxRibbonClick();
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join('\n').toStdString();
        EXPECT_EQ(host->ActivePrinter(), printer);
        const ProgramRun open = m_writer->Repeatable({"documents"});
        ASSERT_EQ(open.exitCode, 0) << open.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(open.out).split('\n', Qt::SkipEmptyParts),
                  QStringList{QUrl::fromLocalFile(document).toString()});
        addin.OnDisconnection();
    }
    closeBridge();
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

    const QString notChosen = writer.Dispatch({"MassFax"});
    ASSERT_TRUE(notChosen.isEmpty()) << notChosen.toStdString();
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
// are there for a profile that never ran unopkg; its tool bar carries the program's name and the
// commands their pictures. Without the add-in's program both commands tell the user in Writer
// what is missing. When Writer ends while a command runs, the bridge's private folder goes too.
TEST_F(WriterAddinTest, BundledExtensionNeedsNoUnopkgTellsTheUserAndCleansUp)
{
    QTemporaryDir folder;
    const QString bundled = folder.filePath("extensions");
    QDir().mkpath(bundled);
    const QString extension = bundled + "/quorvane-writer";
    ASSERT_EQ(runProgram("cp", {"-r", qvtest::binaryPath("addins/writer-extension"), extension}, 30000).exitCode, 0);
    // The installed program's place is one of this test, where nothing is yet; nor on the path.
    const QString program = m_sandbox->path("installed/quorvane-writer-addin");
    qvtest::writeFile(extension + "/pythonpath/quorvane_writer_config.py", "PROGRAM = \"" + program.toUtf8() + "\"\n");
    m_sandbox->setEnv("QUORVANE_WRITER_ADDIN", QString());
    // The package that the install suite installs meanwhile (as root) would put the program on the
    // path.
    std::unique_ptr<QLockFile> notInstalled;
    if (geteuid() == 0) {
        ASSERT_TRUE(qvtest::lockMachinePackage(notInstalled));
    }
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("quorvane-writer-addin")).isEmpty())
        << "quorvane-writer-addin is installed on this machine: the test needs it absent";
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
    EXPECT_TRUE(menu.out.contains(
        "toolbar\tprivate:resource/toolbar/addon_com.dravik.quorvane.writer.toolbar\tQuorvane Client\n"))
        << menu.out.toStdString();
    for (const char *command : {"SendAsFax", "MassFax"})
        for (const char *size : {"ImageSmallURL", "ImageBigURL"})
            EXPECT_TRUE(menu.out.contains(
                QStringLiteral("image\tcom.dravik.quorvane.writer:%1\t%2\texists\n").arg(command, size).toUtf8()))
                << command << " " << size << "\n"
                << menu.out.toStdString();

    // No program: a box in Writer for each command.
    const QString shown = m_boxes + "/writer-shown";
    for (const char *command : {"SendAsFax", "MassFax"}) {
        const QString notChosen = writer.Dispatch({command});
        EXPECT_TRUE(notChosen.isEmpty()) << notChosen.toStdString();
    }
    // A dispatch returns before Writer has shown its box, and the command asks Writer for its
    // language first, which waits while Writer's main thread is busy: on a loaded machine the first
    // start of a fresh profile with bundled extensions keeps it busy for long.
    const auto shownBoxes = [&] { return QString::fromUtf8(qvtest::readFile(shown)).split('\n', Qt::SkipEmptyParts); };
    (void)QTest::qWaitFor([&] { return shownBoxes().size() >= 2; }, 120000); // the count is checked below
    const QStringList boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 2) << boxes.join('\n').toStdString();
    for (const QString &box : boxes) {
        EXPECT_TRUE(box.startsWith("Quorvane Client: ")) << box.toStdString();
        EXPECT_TRUE(box.contains("quorvane-writer-addin") && box.contains(program) && box.contains("PATH"))
            << box.toStdString();
    }

    // The program in place: mass fax over a letter, and Writer ends while its window is open.
    const QString started = m_sandbox->path("started");
    QDir().mkpath(QFileInfo(program).path());
    qvtest::writeFile(program, "#!/bin/sh\necho $$ > '" + started.toUtf8() + "'\nexec '" +
                                   qvtest::binaryPath("bin/quorvane-writer-addin").toUtf8() + "' \"$@\"\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    startClient();
    const QString source = QStringLiteral("qvtest_%1_bundled").arg(QCoreApplication::applicationPid());
    const ProgramRun made = writer.Fixture({"letter", m_sandbox->path("bundled"), source, "--records", "2"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString notChosen = writer.Dispatch({"MassFax", m_sandbox->path("bundled/letter.odt")});
    ASSERT_TRUE(notChosen.isEmpty()) << notChosen.toStdString();
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const auto bridgeFolders = [&runtime] { return runtime.entryList({"quorvane-writer-*"}, QDir::Dirs); };
    for (int waited = 0; waited < 60000 && (!QFileInfo::exists(started) || bridgeFolders().isEmpty()); waited += 100)
        QThread::msleep(100);
    ASSERT_EQ(bridgeFolders().size(), 1);
    const pid_t addin = pid_t(qvtest::readFile(started).trimmed().toInt());
    QThread::msleep(3000); // the window opens over the data source
    writer.Fixture({"terminate"});
    EXPECT_TRUE(writer.WaitForEnd(60000));
    EXPECT_TRUE(bridgeFolders().isEmpty()) << bridgeFolders().join(',').toStdString();
    if (addin > 0)
        ::kill(addin, SIGKILL);
}

// Thirty records from Writer, whose fax pages the client makes itself (the fax server converts
// nothing): every recipient's fax carries one page, of their own letter, and the client starts no
// office program for them (it started one per record while the records came as Word documents).
TEST_F(WriterAddinTest, ThirtyRecordsBecomeFaxPagesWithoutAnOfficeProgram)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    SetFaxprinter("QuorvaneClientPrinter");
    m_faxServer->SetReply("GETEXTENSIONXML",
                          "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS/></METADATA><ROWDATA/></DATAPACKET>");
    // Every office program the client could start notes its start.
    const QString officeStarts = m_sandbox->path("office-starts");
    const QString officeFolder = m_sandbox->path("office");
    QDir().mkpath(officeFolder);
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString script = officeFolder + "/" + name;
        qvtest::writeFile(script, "#!/bin/sh\necho \"$0 $@\" >> '" + officeStarts.toUtf8() + "'\nexec '" +
                                      QByteArray(kSoffice) + "' \"$@\"\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    m_sandbox->setEnv("PATH", officeFolder + ":" + qEnvironmentVariable("PATH"));
    startClient();
    const QString document = letter(30);
    const QList<QStringList> people = recipientsOf(document);
    ASSERT_EQ(people.size(), 30);
    const auto host = openHost(document);
    ASSERT_TRUE(host);
    const TScopedDialogPresenter presenter(&dialogs);
    const QString status = sendFromTheWindow(*host, {"ReceiverName", "ReceiverFax", "Subject"});
    EXPECT_EQ(status, QString("30 ") + GetLanguageText(70));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(officeStarts)) << qvtest::readFile(officeStarts).toStdString();

    // Writer merged each record into a letter of its own...
    ASSERT_EQ(host->merged.size(), 30);
    for (int j = 0; j < 30; ++j) {
        const QString text = documentText(host->merged[j]);
        for (int other = 0; other < 30; ++other)
            EXPECT_EQ(text.contains(people[other][0]), other == j) << j << " " << people[other][0].toStdString();
    }
    // ... and each recipient's fax carries one page, like no other fax's page.
    QStringList numbers;
    for (const QStringList &person : people)
        numbers << person[1] + "@fax.example";
    numbers.sort();
    EXPECT_EQ(recipients(), numbers);
    const QMap<QString, QList<QByteArray>> faxes = attachmentsBySubject();
    QSet<size_t> pages;
    for (const QStringList &person : people) {
        const QList<QByteArray> attached = faxes.value(person[2]);
        ASSERT_EQ(attached.size(), 1) << person[2].toStdString();
        const QString tiff = m_sandbox->path("fax.tif");
        qvtest::writeFile(tiff, attached.first());
        EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), 1) << person[2].toStdString();
        const QImage page = TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1);
        ASSERT_FALSE(page.isNull()) << person[2].toStdString();
        pages.insert(qHash(QByteArrayView(page.constBits(), page.sizeInBytes())));
    }
    EXPECT_EQ(pages.size(), 30);
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
}

// The add-in's program gets a signal in the middle of a mass fax of thirty records. SIGTERM ends
// the run as Cancel does, whether Writer merges or the jobs go to the client: the program ends by
// itself, no further fax goes, and nothing of the run is left. SIGKILL leaves the run's letters
// behind, which the next run removes.
TEST_F(WriterAddinTest, SignalEndsARunAsCancelAndTheNextRunRemovesWhatAKilledOneLeft)
{
    startClient();
    const QString document = letter(30);
    // The program as Writer starts it, noting its process.
    const QString started = m_sandbox->path("addin-pid");
    const QString program = m_sandbox->path("quorvane-writer-addin");
    qvtest::writeFile(program, "#!/bin/sh\necho $$ > '" + started.toUtf8() + "'\nexec '" +
                                   qvtest::binaryPath("bin/quorvane-writer-addin").toUtf8() + "' \"$@\"\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    m_sandbox->setEnv("QUORVANE_TEST_SEND", "1");
    const QDir work(GetWorkTempFolder());
    const auto runsLeft = [&work] {
        return work.entryList({"bmSerienfax-*", "FaxEx*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const struct
    {
        const char *what;
        int signal;
        bool handingOver;
    } cases[] = {
        {"SIGTERM while Writer merges", SIGTERM, false},
        {"SIGTERM while the jobs go to the client", SIGTERM, true},
        {"SIGKILL while the jobs go to the client", SIGKILL, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(started);
        const qsizetype before = deliveredMessages().size();
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(kPython,
                  {bridgeModule(), "--uno", m_writer->Pipe(), "--document", document, "--run", program, "mass-fax"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !qvtest::readFile(started).trimmed().isEmpty(); }, 60000));
        const pid_t pid = pid_t(qvtest::readFile(started).trimmed().toInt());
        ASSERT_GT(pid, 0);
        if (c.handingOver) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredMessages().size() >= before + 2; }, 180000));
        } else {
            // The run has begun: its folder is there, and no job has gone yet.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !work.entryList({"bmSerienfax-*"}, QDir::Dirs).isEmpty(); }, 120000));
            EXPECT_EQ(deliveredMessages().size(), before);
        }
        ASSERT_EQ(::kill(pid, c.signal), 0);
        ASSERT_TRUE(run.waitForFinished(180000));
        const qsizetype delivered = deliveredMessages().size() - before;
        EXPECT_LT(delivered, 30);
        if (c.signal == SIGKILL) {
            EXPECT_FALSE(work.entryList({"bmSerienfax-*"}, QDir::Dirs).isEmpty()) << "a killed run leaves its letters";
            continue;
        }
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << "the program did not end by itself";
        EXPECT_TRUE(runsLeft().isEmpty()) << runsLeft().join(',').toStdString();
        EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
        QTest::qWait(1000);
        EXPECT_EQ(deliveredMessages().size() - before, delivered) << "faxes went on after the run ended";
    }

    // The next run, of two other recipients, goes to its end and leaves nothing of the killed one.
    m_sandbox->setEnv("QUORVANE_TEST_SEND", QString());
    const auto host = openHost(letter(2, QString(), 12));
    ASSERT_TRUE(host);
    const TScopedDialogPresenter presenter(&dialogs);
    EXPECT_EQ(sendFromTheWindow(*host, {"ReceiverName", "ReceiverFax", "Subject"}),
              QString("2 ") + GetLanguageText(70));
    EXPECT_TRUE(runsLeft().isEmpty()) << runsLeft().join(',').toStdString();
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
}
