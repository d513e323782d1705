#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"
#include "tests/client/e2e/RunningClient.h"
#include "tests/client/e2e/SameNamedRound.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestPdf.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Many jobs at once on the real program: prints through the queue, the pipe's prints and mass-fax
// job files are each served in turn, none waits inside another's wait, and a box about one of them
// holds no other back.
class JobsSideBySideTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        m_boxes = m_sandbox->path("boxes");
        ASSERT_TRUE(QDir().mkpath(m_boxes));
        m_sandbox->setEnv("QUORVANE_TEST_BOXES", m_boxes);
        SetNewFaxOption(0); // as installed: pages join an open fax
    }

    // A number of this run: jobs other runs left in the user's real capture folders are not its own.
    static QString newNumber()
    {
        return QStringLiteral("0317%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    }

    int mailsTo(const QString &number) const { return deliveredTo(number + "@fax.example"); }

    // What the jobs left: folders of jobs in the spool folders and in the work folder, and faxes.
    static QStringList leftBehind()
    {
        QStringList left;
        for (const QString &capture : UserFolders::CaptureFolders())
            left << QDir(capture + "Printer").entryList({".job-*"}, QDir::Dirs | QDir::Hidden);
        QDirIterator it(GetWorkTempFolder(), {".fax-*", "*.tif"}, QDir::AllEntries | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        return left;
    }

    bool boxShown() const { return QFile::exists(m_boxes + "/shown"); }
    QString shownBox() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/shown")); }
    QStringList windows() const
    {
        return QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).split('\n', Qt::SkipEmptyParts);
    }

    static QStringList sendArguments(const QStringList &command)
    {
        return QStringList{"--timeout", "300000"} + command;
    }

    // A mass-fax job file in the work folder, named for this job alone, with one document.
    static QString writeJobFile(const QString &number, const QString &document)
    {
        TFaxEx job;
        job.FaxNumbers = number;
        job.Subject = "Offer";
        job.Attachments = document;
        const QString name = QStringLiteral("FaxEx-%1.xml").arg(QRandomGenerator::global()->generate(), 0, 16);
        EXPECT_TRUE(job.SaveFaxExToFile(GetWorkTempFolder() + name));
        return name;
    }

    // The server's refusals of this number so far: each one a try of its fax.
    int triesTo(const QString &number) const { return int(rcptLines().filter(number + "@fax.example").size()); }

    // Hands a mass-fax job file to the client from a process of its own; read its answer later.
    std::unique_ptr<QProcess> startJobFile(const QString &number, const QString &document) const
    {
        auto sender = std::make_unique<QProcess>();
        sender->start(qvtest::programPath("quorvane-send"),
                      sendArguments({"message", "WM_QUORVANE_SEND_FAX_EX", "--data", writeJobFile(number, document)}));
        return sender;
    }

    QString m_boxes;
};

// The same-named round of four prints at once (two of the same title through the queue, two
// same-named files of two folders through the pipe), four rounds 1.5 s apart, on a quiet machine
// and with eight busy processes: every fax goes out once, with its own pages, and no box appears.
TEST_F(JobsSideBySideTest, SameNamedPrintsOfTheQueueAndThePipeAllGoOutWithoutABox)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    startPeerForClient("<TO>@fax.example");
    const QString sender = qvtest::programPath("quorvane-send");
    for (const int busy : {0, 8}) {
        SCOPED_TRACE(busy == 0 ? "quiet machine" : "eight busy processes");
        std::vector<std::unique_ptr<QProcess>> load;
        for (int i = 0; i < busy; ++i) {
            auto &spinner = load.emplace_back(std::make_unique<QProcess>());
            spinner->start("/bin/sh", {"-c", "while :; do :; done"});
        }
        TSameNamedRound round(*m_sandbox);
        ASSERT_TRUE(round.WriteDocuments());
        const qsizetype before = deliveredMessages().size();
        RunningClient client;
        ASSERT_TRUE(client.waitUntilAnswering());

        QElapsedTimer took;
        took.start();
        constexpr int Rounds = 4;
        round.Start(Rounds, sender, sendArguments({}));
        const qsizetype expected = before + Rounds * TSameNamedRound::Documents;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return round.AllStarted() && deliveredMessages().size() >= expected; }, 480000))
            << deliveredMessages().size() - before << " of " << Rounds * TSameNamedRound::Documents << "\n"
            << shownBox().toStdString() << cups.ErrorLog().constData();
        std::printf("%d faxes printed at once went out in %lld ms (%d busy processes)\n", Rounds * 4,
                    static_cast<long long>(took.elapsed()), busy);
        EXPECT_TRUE(round.FailedStarts().isEmpty()) << round.FailedStarts().join('\n').toStdString();
        EXPECT_FALSE(boxShown()) << shownBox().toStdString();
        for (const auto &spinner : load) {
            spinner->kill();
            spinner->waitForFinished();
        }

        // Each mail has the pages of its own document, each document's number gets its four.
        for (qsizetype i = before; i < deliveredMessages().size(); ++i) {
            const QString number = envelope(int(i))["rcpt_tos"].toArray().first().toString().section('@', 0, 0);
            const int d = round.DocumentOf(number);
            ASSERT_GE(d, 0) << number.toStdString();
            const QString saved = saveAttachments(deliveredMessages().at(i));
            const QStringList tiffs = QDir(saved).entryList({"*.tif"}, QDir::Files);
            ASSERT_EQ(tiffs.size(), 1) << tiffs.join(' ').toStdString();
            EXPECT_EQ(TSameNamedRound::MarksOf(saved + tiffs.first()), round.OwnMarks(d))
                << "mail " << i << " to " << number.toStdString();
        }
        for (const QString &number : round.Numbers())
            EXPECT_EQ(mailsTo(number), Rounds) << number.toStdString();
        // Every job has let go of what it made.
        EXPECT_TRUE(QTest::qWaitFor([&] { return leftBehind().isEmpty(); }, 30000))
            << leftBehind().join(' ').toStdString();
    }
}

// While the box of one job is open (a fax that named a document it cannot have, not sent), a print
// through the queue and a mass-fax job file that come meanwhile go out.
TEST_F(JobsSideBySideTest, ABoxOfOneJobHoldsNoOtherBack)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    startPeerForClient("<TO>@fax.example");
    RunningClient client;
    ASSERT_TRUE(client.waitUntilAnswering());

    const QString unsent = newNumber();
    const QString order = m_sandbox->path("Order.txt");
    ASSERT_TRUE(qvtest::writeFile(order, QStringLiteral("Order\n@@fn %1@@ @@ss@@\n@@af %2@@\n")
                                             .arg(unsent, m_sandbox->path("no-such-document.pdf"))
                                             .toUtf8()));
    const qvtest::ProgramRun refused =
        qvtest::runProgram(qvtest::programPath("quorvane-send"),
                           sendArguments({"pipe", "PrintFile", "PrintFile_FileName=" + order}), 300000);
    EXPECT_EQ(refused.exitCode, 0) << refused.err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxShown(); }, 60000));

    // The box stays unanswered.
    const QString printed = newNumber();
    const QString letter = m_sandbox->path("Letter.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(letter, {QStringLiteral("@@fn %1@@ @@ss@@ a letter").arg(printed)}));
    const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", letter}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    const QString massFax = newNumber();
    const QString merged = m_sandbox->path("Merged.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(merged, {"Dear customer"}));
    const qvtest::ProgramRun job = qvtest::runProgram(
        qvtest::programPath("quorvane-send"),
        sendArguments({"message", "WM_QUORVANE_SEND_FAX_EX", "--data", writeJobFile(massFax, merged)}), 300000);
    EXPECT_EQ(job.out.trimmed(), "1") << job.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mailsTo(printed) == 1 && mailsTo(massFax) == 1; }, 120000))
        << cups.ErrorLog().constData();
    EXPECT_EQ(mailsTo(unsent), 0);
    EXPECT_TRUE(windows().contains("NoticeBox")) << windows().join(' ').toStdString();
    EXPECT_TRUE(shownBox().contains("no-such-document.pdf")) << shownBox().toStdString();
}

// The start's boxes (the mail server cannot be reached, the scan engine's error folder is refused)
// wait for nobody: the start says it is ready and a mass-fax job that comes meanwhile is answered.
TEST_F(JobsSideBySideTest, TheStartsBoxesHoldNeitherTheStartNorAJobBack)
{
    // Nobody listens at the mail server's port any more.
    startPeerForClient("<TO>@fax.example");
    m_peer.reset();
    useScanFolder();
    const QString &errors = m_scanErrors;
    ASSERT_TRUE(QDir().mkpath(errors));
    // Others may write into it: the engine refuses it.
    ASSERT_TRUE(QFile::setPermissions(errors, QFile::permissions(errors) | QFile::WriteOther | QFile::ExeOther));

    RunningClient client(0, true);
    ASSERT_TRUE(client.process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.process.canReadLine(); }, 120000)) << shownBox().toStdString();
    EXPECT_TRUE(client.process.readLine().startsWith("Quorvane Client is ready"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxShown(); }, 30000));
    // The boxes stay unanswered.
    const QString merged = m_sandbox->path("Merged.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(merged, {"Dear customer"}));
    const qvtest::ProgramRun job = qvtest::runProgram(
        qvtest::programPath("quorvane-send"),
        sendArguments({"message", "WM_QUORVANE_SEND_FAX_EX", "--data", writeJobFile(newNumber(), merged)}), 300000);
    EXPECT_TRUE(job.finished && job.exitCode == 0) << job.err.toStdString();
    EXPECT_EQ(job.out.trimmed(), "-1");
    EXPECT_NE(client.process.state(), QProcess::NotRunning);
}

// Mass-fax jobs of one document that fail leave nothing in the work folder, and the fax that
// finally goes out carries the document's own name.
TEST_F(JobsSideBySideTest, FailedJobFilesLeaveNothingAndTheNextFaxKeepsTheDocumentsName)
{
    const QString refusedNumber = newNumber();
    startPeerForClient("<TO>@fax.example", {"--refuse-rcpt", refusedNumber + "@fax.example"});
    RunningClient client;
    ASSERT_TRUE(client.waitUntilAnswering());
    const QString document = m_sandbox->path("Angebot-Köln.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(document, {"Angebot", "Seite zwei"}));
    const QString sender = qvtest::programPath("quorvane-send");
    for (int attempt = 0; attempt < 9; ++attempt) {
        const qvtest::ProgramRun failed = qvtest::runProgram(
            sender,
            sendArguments({"message", "WM_QUORVANE_SEND_FAX_EX", "--data", writeJobFile(refusedNumber, document)}),
            300000);
        EXPECT_EQ(failed.out.trimmed(), "-1") << attempt << failed.err.toStdString();
        EXPECT_TRUE(leftBehind().isEmpty()) << attempt << leftBehind().join(' ').toStdString();
    }
    const QString number = newNumber();
    const qvtest::ProgramRun sent = qvtest::runProgram(
        sender, sendArguments({"message", "WM_QUORVANE_SEND_FAX_EX", "--data", writeJobFile(number, document)}),
        300000);
    EXPECT_EQ(sent.out.trimmed(), "1") << sent.err.toStdString();
    ASSERT_EQ(mailsTo(number), 1);
    const QString saved = saveAttachments(deliveredMessages().last());
    EXPECT_EQ(QDir(saved).entryList({"*.tif"}, QDir::Files), QStringList{"Angebot-Köln.tif"});
    EXPECT_TRUE(leftBehind().isEmpty()) << leftBehind().join(' ').toStdString();
    EXPECT_EQ(mailsTo(refusedNumber), 0);
}

// A scan file whose number the server refuses fails alone: it is tried once and set aside into the
// error folder with its log lines, while job files handed over beside it and a scan file after it
// go out with nobody at the screen. The next start finds nothing of it to send again.
TEST_F(JobsSideBySideTest, ARefusedScanFileIsSetAsideAndHoldsNoJobBack)
{
    const QString refused = newNumber();
    startPeerForClient("<TO>@fax.example", {"--refuse-rcpt", refused + "@fax.example"});
    useScanFolder();
    const QString &scan = m_scan;
    const QString &errors = m_scanErrors;
    const QString merged = m_sandbox->path("Merged.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(merged, {"Dear customer"}));
    const QString after = newNumber();
    {
        RunningClient client;
        ASSERT_TRUE(client.waitUntilAnswering());
        ASSERT_TRUE(qvtest::writeTextPdf(scan + "refused.pdf", {QString("@@fn %1@@ @@ss@@ scanned").arg(refused)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return triesTo(refused) > 0; }, 120000))
            << qvtest::readFile(errors + "ScanEngineLog.txt").constData();

        QElapsedTimer took;
        took.start();
        QStringList numbers;
        std::vector<std::unique_ptr<QProcess>> jobFiles;
        for (int i = 0; i < 3; ++i)
            jobFiles.push_back(startJobFile(numbers.emplace_back(newNumber()), merged));
        ASSERT_TRUE(qvtest::writeTextPdf(scan + "after.pdf", {QString("@@fn %1@@ @@ss@@ scanned").arg(after)}));
        const auto allOut = [&] {
            return mailsTo(after) == 1 && std::all_of(numbers.cbegin(), numbers.cend(),
                                                      [&](const QString &number) { return mailsTo(number) == 1; });
        };
        EXPECT_TRUE(QTest::qWaitFor(allOut, 60000)) << shownBox().toStdString() << "\n"
                                                    << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        std::printf("3 job files and a scan file behind a refused scan file went out in %lld ms\n",
                    static_cast<long long>(took.elapsed()));
        for (const auto &jobFile : jobFiles) {
            ASSERT_TRUE(jobFile->state() == QProcess::NotRunning || jobFile->waitForFinished(60000));
            EXPECT_EQ(jobFile->readAllStandardOutput().trimmed(), "1");
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(errors + "refused.pdf"); }, 30000));
        EXPECT_FALSE(QFile::exists(scan + "refused.pdf"));
        const QString log = QString::fromUtf8(qvtest::readFile(errors + "ScanEngineLog.txt"));
        EXPECT_TRUE(log.contains("Processing failed: ") && log.contains("Move file to error dir: "))
            << log.toStdString();
        // Nobody was asked anything.
        EXPECT_FALSE(boxShown()) << shownBox().toStdString();
    }
    // A client that starts again finds nothing of the refused file to send.
    RunningClient next;
    ASSERT_TRUE(next.waitUntilAnswering());
    QTest::qWait(6000);
    EXPECT_EQ(triesTo(refused), 1) << rcptLines().join(" | ").toStdString();
    EXPECT_EQ(mailsTo(refused), 0);
    EXPECT_EQ(mailsTo(after), 1);
}

// A print that asks to go out at once and whose number the server refuses is tried once: its form
// is shown with a notice nobody has to answer, and a print behind it goes out meanwhile.
TEST_F(JobsSideBySideTest, ARefusedPrintThatAskedToGoAtOnceIsTriedOnceAndHoldsNoPrintBack)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const QString refused = newNumber();
    startPeerForClient("<TO>@fax.example", {"--refuse-rcpt", refused + "@fax.example"});
    RunningClient client;
    ASSERT_TRUE(client.waitUntilAnswering());

    const auto print = [&](const QString &name, const QString &number) {
        const QString letter = m_sandbox->path(name);
        ASSERT_TRUE(qvtest::writeTextPdf(letter, {QStringLiteral("@@fn %1@@ @@ss@@ a letter").arg(number)}));
        const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", letter}, 30000);
        ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    };
    print("Refused.pdf", refused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triesTo(refused) > 0; }, 120000)) << cups.ErrorLog().constData();
    const QString behind = newNumber();
    print("Behind.pdf", behind);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mailsTo(behind) == 1; }, 120000))
        << shownBox().toStdString() << cups.ErrorLog().constData();
    // Whatever the shown form of the refused fax would still start.
    QTest::qWait(3000);
    EXPECT_EQ(triesTo(refused), 1) << rcptLines().join(" | ").toStdString();
    EXPECT_EQ(mailsTo(refused), 0);
    const QStringList shown = windows();
    EXPECT_TRUE(shown.contains("FaxForm") && shown.contains("NoticeBox")) << shown.join(' ').toStdString();
}

} // namespace
