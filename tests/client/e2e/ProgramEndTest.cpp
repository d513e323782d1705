#include "client/capture/ClientCapture.h"
#include "client/compose/InDoubtNotice.h"
#include "client/compose/KeptFaxStore.h"
#include "client/core/MassFaxJobRecord.h"
#include "client/gui/tray/InputRemote.h"
#include "client/gui/tray/ModalBoxRemote.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/client/e2e/RunningClient.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestPdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// The program ended from outside at awkward moments: killed during a send, or at the end of the
// desktop session with a fax still open. The mail server can hold its answer to a mail ("data":
// the mail is not taken yet) or to the end of the session after it ("quit": the mail is taken).
class ProgramEndTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        m_hold = m_sandbox->path("hold");
        ASSERT_TRUE(QDir().mkpath(m_hold));
        startPeerForClient("<TO>@fax.example", {"--hold", m_hold});
        SetNewFaxOption(1);
        ASSERT_TRUE(LoadEnglishTexts());
        m_boxes = m_sandbox->path("boxes");
        ASSERT_TRUE(QDir().mkpath(m_boxes));
        m_sandbox->setEnv(TModalBoxRemote::kEnvironmentName, m_boxes);
    }

    // A number of this run: jobs other runs left in the user's real capture folders are not its own.
    static QString newNumber()
    {
        return QStringLiteral("0308%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    }

    int mailsTo(const QString &number) const { return deliveredTo(number + "@fax.example"); }

    void holdAnswer(const QString &step) { ASSERT_TRUE(qvtest::writeFile(m_hold + "/" + step, {})); }
    bool answerHeld(const QString &step) const { return QFile::exists(m_hold + "/" + step + ".held"); }
    void releaseAnswers()
    {
        for (const QString &file : QDir(m_hold).entryList(QDir::Files))
            QFile::remove(m_hold + "/" + file);
    }

    // The folders of jobs a client has in hand (the printed pages moved there).
    static QStringList jobFolders()
    {
        QStringList folders;
        for (const QString &capture : UserFolders::CaptureFolders())
            for (const QFileInfo &job :
                 QDir(capture + "Printer").entryInfoList({".job-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
                folders << job.absoluteFilePath();
        return folders;
    }

    // Once the jobs the killed client left have been handled again.
    bool leftJobsHandled() const
    {
        return std::none_of(m_left.cbegin(), m_left.cend(), [](const QString &job) { return QFileInfo::exists(job); });
    }

    // The notices and boxes the running client showed, and its visible windows.
    QString shownBoxes() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/shown")); }
    // The window the last box stays above.
    QString boxAbove() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/above")); }
    QStringList windows() const
    {
        return QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).split('\n', Qt::SkipEmptyParts);
    }
    void forgetBoxes() const
    {
        QFile::remove(m_boxes + "/shown");
        QFile::remove(m_boxes + "/above");
        QFile::remove(m_boxes + "/windows");
    }
    // The fixed start of a language text whose first placeholder comes later.
    static QString textStart(int id) { return GetLanguageText(id).section("%s", 0, 0); }
    // The next client shows a print in doubt: the notice, and the fax open for the user.
    bool printOfferedInDoubt() const
    {
        return QTest::qWaitFor(
            [&] {
                // a warning under its own caption, not an error, above the fax it is about
                return shownBoxes().contains(InDoubtNotice::Caption() + '\n' +
                                             textStart(InDoubtNotice::kMayHaveBeenSent)) &&
                       boxAbove() == "FaxForm" && windows().contains("FaxForm");
            },
            8000);
    }
    QString scanLog() const { return QString::fromUtf8(qvtest::readFile(m_scanErrors + "ScanEngineLog.txt")); }
    // The user lets go of the faxes an earlier try left to them (offered in doubt, they stay kept
    // until then), so that the next start offers only what the next try leaves.
    static void discardKeptFaxes()
    {
        TKeptFaxStore store;
        for (const QString &id : store.Ids())
            store.Forget(id);
    }

    // The ways the program is told to end that ask nobody: a signal, another program's terminate
    // command or message.
    struct TQuitRoute
    {
        const char *name;
        std::function<void(qint64 pid)> end;
    };
    static std::vector<TQuitRoute> quitRoutes()
    {
        const auto send = [](const QStringList &arguments) {
            EXPECT_EQ(qvtest::runProgram(qvtest::programPath("quorvane-send"), arguments, 60000).exitCode, 0);
        };
        return {{"SIGTERM", [](qint64 pid) { ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0); }},
                {"terminate command",
                 [send](qint64) {
                     send({"pipe", "QuorvaneTerminate"});
                 }},
                {"terminate message", [send](qint64) {
                     send({"message", "WM_QUORVANE_TERMINATE"});
                 }}};
    }

    // Starts the client, waits until `held` says the moment has come, and kills it.
    void killWhen(const std::function<void()> &begin, const QString &heldStep)
    {
        RunningClient killed;
        ASSERT_TRUE(killed.waitUntilAnswering());
        begin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answerHeld(heldStep); }, 180000))
            << journal().join(" | ").toStdString();
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
        m_left = jobFolders();
    }

    QString m_hold;
    QString m_boxes;
    QStringList m_left;
};

// The server holds its answer to a step of the mail while the client is killed. Once the end of
// the mail has gone and its answer has not come, the fax may have arrived or not: the next start
// shows it instead of sending it again (the server here never took it).
const struct
{
    const char *name;
    const char *heldStep;
    bool inDoubt;
} kKillMoments[] = {{"killed before the end of the mail went to the server", "rcpt", false},
                    {"killed after the end of the mail went, before the server answered", "data", true},
                    {"killed just after the server took the mail", "quit", false}};

TEST_F(ProgramEndTest, AScanJobKilledMidSendGoesOutOnceAfterTheNextStart)
{
    useScanFolder();
    const QString &scan = m_scan;
    const QString &errors = m_scanErrors;
    for (const auto &moment : kKillMoments) {
        SCOPED_TRACE(moment.name);
        const QString number = newNumber();
        holdAnswer(moment.heldStep);
        killWhen(
            [&] {
                ASSERT_TRUE(
                    qvtest::writeTextPdf(scan + "order.pdf", {QString("@@fn %1@@ @@ss@@ scanned").arg(number)}));
            },
            moment.heldStep);
        ASSERT_FALSE(HasFatalFailure());
        releaseAnswers();
        ASSERT_TRUE(QFile::exists(scan + "order.pdf"));

        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(scan + "order.pdf") && leftJobsHandled(); }, 120000))
            << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        // Later passes of the engine and the start's look at what was left send nothing more.
        QTest::qWait(6000);
        EXPECT_EQ(mailsTo(number), moment.inDoubt ? 0 : 1) << scanLog().toStdString();
        EXPECT_EQ(QFile::exists(errors + "order.pdf"), moment.inDoubt);
        EXPECT_EQ(scanLog().contains(textStart(InDoubtNotice::kScanFileLogLine)), moment.inDoubt)
            << scanLog().toStdString();
        QFile::remove(errors + "order.pdf");
        QFile::remove(errors + "ScanEngineLog.txt");
    }
}

// A fax is in doubt from the moment the end of its mail goes to the server and sent once the
// server's answer is read: a client killed a few milliseconds after the server took the mail (the
// server itself kills it, timed from its answer) never sends it again at its next start. It finds
// the fax sent, or in doubt and shows it: a scan file in the error folder with its log line, a
// print opened for the user with a notice. QV_KILL_DELAYS="0,1,2" measures other moments by hand.
TEST_F(ProgramEndTest, AScanJobKilledMillisecondsAfterTheServerTookTheMailGoesOutOnce)
{
    useScanFolder();
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const QString &scan = m_scan;
    const QString &errors = m_scanErrors;
    QList<int> delays{0, 10, 100};
    if (const QString asked = qEnvironmentVariable("QV_KILL_DELAYS"); !asked.isEmpty()) {
        delays.clear();
        for (const QString &delay : asked.split(','))
            delays << delay.toInt();
    }
    const struct
    {
        const char *name;
        bool print;
    } kinds[] = {{"scan file", false}, {"print", true}};
    // QV_KILL_KINDS="scan file" or "print" measures one kind alone.
    const QString onlyKind = qEnvironmentVariable("QV_KILL_KINDS");
    for (const auto &kind : kinds) {
        if (!onlyKind.isEmpty() && onlyKind != QLatin1String(kind.name))
            continue;
        int sent = 0;
        int inDoubt = 0;
        int twice = 0;
        for (const int afterMs : delays) {
            SCOPED_TRACE(QStringLiteral("%1 killed %2 ms after the server took the mail")
                             .arg(kind.name)
                             .arg(afterMs)
                             .toStdString());
            discardKeptFaxes();
            const QString number = newNumber();
            const QString pdf = m_sandbox->path("Order.pdf");
            ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QString("@@fn %1@@ @@ss@@ ordered").arg(number)}));
            holdAnswer("data");
            {
                RunningClient killed;
                ASSERT_TRUE(killed.waitUntilAnswering());
                if (kind.print) {
                    const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
                    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
                } else {
                    ASSERT_TRUE(QFile::copy(pdf, scan + "order.pdf"));
                }
                ASSERT_TRUE(QTest::qWaitFor([&] { return answerHeld("data"); }, 180000))
                    << journal().join(" | ").toStdString() << cups.ErrorLog().constData();
                ASSERT_TRUE(
                    qvtest::writeFile(m_hold + "/kill-after-accept", QByteArray::number(killed.process.processId()) +
                                                                         ' ' + QByteArray::number(afterMs)));
                QFile::remove(m_hold + "/data");
                ASSERT_TRUE(killed.process.waitForFinished(60000));
                ASSERT_EQ(killed.process.exitStatus(), QProcess::CrashExit);
                m_left = jobFolders();
            }
            releaseAnswers();
            ASSERT_EQ(mailsTo(number), 1);

            forgetBoxes();
            RunningClient next;
            ASSERT_TRUE(next.waitUntilAnswering());
            bool doubted = false;
            if (kind.print) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return leftJobsHandled(); }, 120000))
                    << m_left.join(' ').toStdString();
                doubted = printOfferedInDoubt();
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(scan + "order.pdf"); }, 120000))
                    << scanLog().toStdString();
                doubted = QFile::exists(errors + "order.pdf");
                EXPECT_EQ(scanLog().contains(textStart(InDoubtNotice::kScanFileLogLine)), doubted)
                    << scanLog().toStdString();
                QFile::remove(errors + "order.pdf");
                QFile::remove(errors + "ScanEngineLog.txt");
                // Later passes of the engine send nothing more.
                QTest::qWait(5000);
            }
            EXPECT_EQ(mailsTo(number), 1) << journal().join(" | ").toStdString();
            twice += mailsTo(number) > 1 ? 1 : 0;
            ++(doubted ? inDoubt : sent);
        }
        std::printf("[ figures  ] %s killed 0-100 ms after the server took it, %lld tries: %d found sent, %d shown "
                    "in doubt, %d sent twice\n",
                    kind.name, static_cast<long long>(delays.size()), sent, inDoubt, twice);
    }
}

TEST_F(ProgramEndTest, ALongPrintKilledMidSendGoesOutOnceAfterTheNextStart)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    for (const auto &moment : kKillMoments) {
        SCOPED_TRACE(moment.name);
        discardKeptFaxes();
        const QString number = newNumber();
        const QString pdf = m_sandbox->path("Long.pdf");
        QStringList pages{QString("@@fn %1@@ @@ss@@ page 1").arg(number)};
        for (int page = 2; page <= 60; ++page)
            pages << QStringLiteral("page %1").arg(page);
        ASSERT_TRUE(qvtest::writeTextPdf(pdf, pages));
        holdAnswer(moment.heldStep);
        killWhen(
            [&] {
                const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
                ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
            },
            moment.heldStep);
        ASSERT_FALSE(HasFatalFailure()) << cups.ErrorLog().constData();
        releaseAnswers();

        forgetBoxes();
        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        EXPECT_FALSE(m_left.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return leftJobsHandled(); }, 180000)) << m_left.join(' ').toStdString();
        EXPECT_EQ(printOfferedInDoubt(), moment.inDoubt) << shownBoxes().toStdString();
        EXPECT_EQ(mailsTo(number), moment.inDoubt ? 0 : 1) << journal().join(" | ").toStdString();
    }
}

// A document another program hands over the pipe has no other copy here: a quit while its pages
// are drawn leaves it for the next start, which sends it once. The caller is not told it is done.
TEST_F(ProgramEndTest, APipePrintCutShortByAQuitGoesOutOnceAfterTheNextStart)
{
    const auto drawing = [] {
        for (const QString &capture : UserFolders::CaptureFolders())
            if (!QDir(capture + "Printer").entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty())
                return true;
        return false;
    };
    for (const auto &quit : quitRoutes()) {
        SCOPED_TRACE(quit.name);
        const QString number = newNumber();
        const QString pdf = m_sandbox->path("Handed.pdf");
        QStringList pages{QString("@@fn %1@@ @@ss@@ page 1").arg(number)};
        for (int page = 2; page <= 200; ++page)
            pages << QStringLiteral("page %1").arg(page);
        ASSERT_TRUE(qvtest::writeTextPdf(pdf, pages));
        {
            RunningClient ending;
            ASSERT_TRUE(ending.waitUntilAnswering());
            QProcess caller;
            caller.start(qvtest::programPath("quorvane-send"), {"pipe", "PrintFile", "PrintFile_FileName=" + pdf});
            ASSERT_TRUE(QTest::qWaitFor(drawing, 60000));
            quit.end(ending.process.processId());
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(ending.process.waitForFinished(30000));
            EXPECT_EQ(ending.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(ending.process.exitCode(), 0);
            ASSERT_TRUE(caller.waitForFinished(30000));
            EXPECT_FALSE(caller.readAllStandardOutput().contains(kPipeStatusComplete.toUtf8()));
        }
        EXPECT_EQ(mailsTo(number), 0);
        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        ASSERT_TRUE(QTest::qWaitFor([&] { return mailsTo(number) > 0 && jobFolders().isEmpty(); }, 180000))
            << journal().join(" | ").toStdString() << jobFolders().join(' ').toStdString();
        EXPECT_EQ(mailsTo(number), 1);
    }
}

// Settings the user may only read ("Your settings cannot be saved") do not end the program: the
// printer's setting-up after the start, which notes what it found, keeps that for this run, the
// pipe goes on serving and prints arrive.
TEST_F(ProgramEndTest, SettingsThatCannotBeSavedDoNotEndTheProgram)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes any file: runs in the ordinary user's end-to-end pass";
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const QString settings = m_sandbox->userRegistryFile();
    ASSERT_TRUE(QFile::setPermissions(settings, QFileDevice::ReadOwner));
    const QString number = newNumber();
    const QString pdf = m_sandbox->path("Order.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QString("@@fn %1@@ @@ss@@ order").arg(number)}));
    {
        RunningClient client;
        ASSERT_TRUE(client.waitUntilAnswering());
        const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
        ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mailsTo(number) == 1; }, 120000))
            << journal().join(" | ").toStdString() << cups.ErrorLog().constData();
        EXPECT_TRUE(client.waitUntilAnswering());
        EXPECT_EQ(
            qvtest::runProgram(qvtest::programPath("quorvane-send"), {"pipe", "QuorvaneTerminate"}, 60000).exitCode, 0);
        ASSERT_TRUE(client.process.waitForFinished(30000));
        EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.process.exitCode(), 0);
    }
    QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Mass-fax job files announced to a client that was killed before it read them: their callers were
// told the jobs failed when it went, so the next start sends none of them and removes them.
TEST_F(ProgramEndTest, JobFilesAKilledClientHadNotReadAreAnsweredForAtTheNextStart)
{
    const QString work = GetWorkTempFolder();
    ASSERT_FALSE(work.isEmpty());
    QStringList numbers;
    QStringList jobFiles;
    holdAnswer("data");
    std::vector<std::unique_ptr<QProcess>> callers;
    {
        RunningClient killed;
        ASSERT_TRUE(killed.waitUntilAnswering());
        for (int job = 1; job <= 4; ++job) {
            const QString number = newNumber();
            TFaxEx faxEx;
            faxEx.FaxNumbers = number;
            faxEx.Subject = "Offer";
            const QString name = QStringLiteral("FaxEx-killed%1.xml").arg(job);
            ASSERT_TRUE(faxEx.SaveFaxExToFile(work + name));
            numbers << number;
            jobFiles << work + name;
            auto &caller = callers.emplace_back(std::make_unique<QProcess>());
            caller->start(qvtest::programPath("quorvane-send"),
                          {"--timeout", "300000", "message", "WM_QUORVANE_SEND_FAX_EX", "--data", name});
            ASSERT_TRUE(caller->waitForStarted());
        }
        // The first job's mail waits for the server's answer; the others wait behind it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answerHeld("data"); }, 180000)) << journal().join(" | ").toStdString();
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
    }
    releaseAnswers();
    for (const auto &caller : callers) {
        ASSERT_TRUE(caller->waitForFinished(30000));
        EXPECT_NE(caller->readAllStandardOutput().trimmed(), "1"); // none was told its job went
    }
    const auto left = [&] {
        return std::count_if(jobFiles.cbegin(), jobFiles.cend(), [](const QString &f) { return QFile::exists(f); });
    };
    ASSERT_GT(left(), 0); // the jobs the killed client had not read yet

    RunningClient next;
    ASSERT_TRUE(next.waitUntilAnswering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return left() == 0; }, 30000));
    QTest::qWait(3000);
    for (const QString &number : numbers)
        EXPECT_EQ(mailsTo(number), 0) << number.toStdString();
}

// A job file's fax under way when the client is killed: its caller hears nothing back, and the next
// start lists the job with what its record says (not sent, may have been sent, sent) in one notice
// and sends it no second time.
TEST_F(ProgramEndTest, AJobFileKilledMidSendIsListedAtTheNextStartAndNotSentAgain)
{
    const QString work = GetWorkTempFolder();
    ASSERT_FALSE(work.isEmpty());
    const QString name = QStringLiteral("FaxEx-underway.xml");
    for (const auto &moment : kKillMoments) {
        SCOPED_TRACE(moment.name);
        const QString number = newNumber();
        TFaxEx faxEx;
        faxEx.FaxNumbers = number;
        faxEx.Subject = "Offer";
        QProcess caller;
        holdAnswer(moment.heldStep);
        killWhen(
            [&] {
                ASSERT_TRUE(faxEx.SaveFaxExToFile(work + name));
                caller.start(qvtest::programPath("quorvane-send"),
                             {"--timeout", "300000", "message", "WM_QUORVANE_SEND_FAX_EX", "--data", name});
                ASSERT_TRUE(caller.waitForStarted());
            },
            moment.heldStep);
        ASSERT_FALSE(HasFatalFailure());
        releaseAnswers();
        ASSERT_TRUE(caller.waitForFinished(30000));
        EXPECT_NE(caller.readAllStandardOutput().trimmed(), "1");
        const bool taken = QString(moment.heldStep) == "quit";
        EXPECT_EQ(mailsTo(number), taken ? 1 : 0);

        forgetBoxes();
        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        const int line = taken            ? MassFaxJobRecord::LeftSentText
                         : moment.inDoubt ? MassFaxJobRecord::LeftInDoubtText
                                          : MassFaxJobRecord::LeftNotSentText;
        const QString expected = FormatText(GetLanguageText(line), {name, number, "", ""});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return shownBoxes().contains(GetLanguageText(MassFaxJobRecord::LeftBehindText)) &&
                       shownBoxes().contains(expected.section(" at ", 0, 0));
            },
            30000))
            << shownBoxes().toStdString();
        QTest::qWait(3000); // the start's other looks send nothing either
        EXPECT_EQ(mailsTo(number), taken ? 1 : 0);
    }
}

// A new fax sent from its own window, the program killed once the end of its mail went and before
// the server answered: the fax may have arrived, so the next start opens it as in doubt, with the
// Message-ID it went with, and sends nothing by itself.
TEST_F(ProgramEndTest, ANewFaxKilledWhileItsMailAwaitsTheAnswerIsOfferedInDoubt)
{
    InputRemoteClient remote(m_sandbox->path("input"));
    m_sandbox->setEnv(TInputRemote::kEnvironmentName, remote.path());
    const QString number = newNumber();
    holdAnswer("data");
    {
        RunningClient killed;
        ASSERT_TRUE(killed.process.waitForStarted());
        ASSERT_TRUE(remote.accept([&] { return killed.process.state() == QProcess::Running; }, 60000));
        ASSERT_TRUE(killed.waitUntilAnswering());
        ASSERT_EQ(qvtest::runProgram(qvtest::programPath("quorvane-send"), {"pipe", "NewFax"}, 60000).exitCode, 0);
        ASSERT_TRUE(InputRemoteClient::waitFor([&] { return remote.get("FaxForm").value("visible").toBool(); }, 30000));
        remote.keys("FaxForm/txtFaxNr", number);
        remote.keys("FaxForm/TxtSubject", "Order 4712");
        // Without a cover sheet in the program's language none is chosen; the user takes the next.
        if (!remote.get("FaxForm/btnSend").value("enabled").toBool())
            remote.key("FaxForm/cmbTemplate", "Down");
        remote.click("FaxForm/btnSend");
        ASSERT_TRUE(QTest::qWaitFor([&] { return answerHeld("data"); }, 180000)) << journal().join(" | ").toStdString();
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
    }
    releaseAnswers();

    forgetBoxes();
    {
        RunningClient next;
        ASSERT_TRUE(next.process.waitForStarted());
        ASSERT_TRUE(remote.accept([&] { return next.process.state() == QProcess::Running; }, 60000));
        ASSERT_TRUE(next.waitUntilAnswering());
        EXPECT_TRUE(printOfferedInDoubt()) << shownBoxes().toStdString();
        QTest::qWait(3000); // the start's other looks send nothing either
    }
    EXPECT_EQ(mailsTo(number), 0);
    // kept for the user as in doubt, with the Message-ID it went with
    TKeptFaxStore store;
    ASSERT_EQ(store.Ids().size(), 1);
    TKeptFax kept;
    ASSERT_TRUE(store.Load(store.Ids().value(0), kept));
    EXPECT_EQ(kept.subject, "Order 4712");
    EXPECT_TRUE(kept.inDoubtSince.isValid());
    EXPECT_FALSE(kept.inDoubtMessageId.isEmpty());
    discardKeptFaxes();
}

// At the end of the desktop session nobody can be asked about an open fax, and another program's
// terminate command or message asks nobody either: the fax is kept and opened again at the next
// start, with its recipients, texts and pages.
TEST_F(ProgramEndTest, TheEndOfASessionKeepsTheOpenFaxForTheNextStart)
{
    SetNewFaxOption(0); // printed pages go into the open fax
    InputRemoteClient remote(m_sandbox->path("input"));
    m_sandbox->setEnv(TInputRemote::kEnvironmentName, remote.path());
    const QString document = m_sandbox->path("Terms.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(document, {"terms and conditions"}));
    const auto field = [&](const QString &path) { return remote.get(path).value("text").toString(); };
    const auto rows = [&](const QString &path) {
        QStringList texts;
        for (const QJsonValue &row : remote.get(path).value("rows").toArray())
            texts << row.toString();
        return texts;
    };
    const auto send = [](const QStringList &arguments) {
        return qvtest::runProgram(qvtest::programPath("quorvane-send"), arguments, 60000).exitCode;
    };
    for (const auto &end : quitRoutes()) {
        SCOPED_TRACE(end.name);
        {
            RunningClient ending;
            ASSERT_TRUE(ending.process.waitForStarted());
            ASSERT_TRUE(remote.accept([&] { return ending.process.state() == QProcess::Running; }, 60000));
            ASSERT_TRUE(ending.waitUntilAnswering());
            EXPECT_EQ(send({"pipe", "NewFax"}), 0);
            ASSERT_TRUE(
                InputRemoteClient::waitFor([&] { return remote.get("FaxForm").value("visible").toBool(); }, 30000));
            remote.keys("FaxForm/txtFaxNr", "0310001");
            remote.key("FaxForm/txtFaxNr", "Return");
            remote.keys("FaxForm/TxtSubject", "Order 4711");
            remote.keys("FaxForm/UmTxtFax", "Please deliver by Friday.");
            EXPECT_EQ(send({"pipe", "PrintFile", "PrintFile_FileName=" + document}), 0);
            ASSERT_TRUE(InputRemoteClient::waitFor([&] { return rows("FaxForm/lvAttachments").size() == 1; }, 60000))
                << rows("FaxForm/lvAttachments").join(", ").toStdString();
            end.end(ending.process.processId());
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(ending.process.waitForFinished(30000));
            EXPECT_EQ(ending.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(ending.process.exitCode(), 0);
        }
        TKeptFaxStore store;
        ASSERT_EQ(store.Ids().size(), 1);
        EXPECT_EQ(QFileInfo(store.Folder()).permissions() & 0x0077, 0);
        {
            RunningClient next;
            ASSERT_TRUE(next.process.waitForStarted());
            ASSERT_TRUE(remote.accept([&] { return next.process.state() == QProcess::Running; }, 60000));
            ASSERT_TRUE(next.waitUntilAnswering());
            ASSERT_TRUE(
                InputRemoteClient::waitFor([&] { return remote.get("FaxForm").value("visible").toBool(); }, 30000));
            EXPECT_TRUE((rows("FaxForm/lstFaxNr").join(";") + field("FaxForm/txtFaxNr")).contains("0310001"))
                << rows("FaxForm/lstFaxNr").join(";").toStdString() << field("FaxForm/txtFaxNr").toStdString();
            EXPECT_EQ(field("FaxForm/TxtSubject"), "Order 4711");
            EXPECT_EQ(field("FaxForm/UmTxtFax"), "Please deliver by Friday.");
            const QStringList documents = rows("FaxForm/lvAttachments");
            ASSERT_EQ(documents.size(), 1);
            EXPECT_TRUE(documents.first().startsWith("Terms")) << documents.first().toStdString();
            // The kept pages are opened where they are kept: no copy of them piles up in the work folder.
            EXPECT_TRUE(QDir(GetWorkTempFolder()).entryList({"Terms*"}, QDir::Files).isEmpty())
                << QDir(GetWorkTempFolder()).entryList(QDir::Files).join(' ').toStdString();
            TKeptFax kept;
            ASSERT_TRUE(store.Load(store.Ids().value(0), kept));
            ASSERT_EQ(kept.pages.size(), 1);
            EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(kept.pages.first()), 1);
        }
        // The next round starts without it.
        store.Forget(store.Ids().value(0));
    }
}

} // namespace
