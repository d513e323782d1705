#include "client/compose/KeptFaxStore.h"
#include "client/gui/tray/InputRemote.h"
#include "commons_clients/settings/Settings.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"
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
    QStringList m_left;
};

const struct
{
    const char *name;
    const char *heldStep;
} kKillMoments[] = {{"killed before the server took the mail", "data"},
                    {"killed just after the server took the mail", "quit"}};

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
        EXPECT_EQ(mailsTo(number), 1) << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        EXPECT_FALSE(QFile::exists(errors + "order.pdf"));
    }
}

// What became of a fax is written down the moment the mail server has taken it: a client killed
// a few milliseconds later (the server itself kills it, timed from its answer) does not send it
// again at its next start.
TEST_F(ProgramEndTest, AScanJobKilledMillisecondsAfterTheServerTookTheMailGoesOutOnce)
{
    useScanFolder();
    const QString &scan = m_scan;
    const QString &errors = m_scanErrors;
    QList<int> delays{10, 25};
    // QV_KILL_DELAYS="0,1,2" measures the moment that is left by hand.
    if (const QString asked = qEnvironmentVariable("QV_KILL_DELAYS"); !asked.isEmpty()) {
        delays.clear();
        for (const QString &delay : asked.split(','))
            delays << delay.toInt();
    }
    for (const int afterMs : delays) {
        SCOPED_TRACE(QStringLiteral("killed %1 ms after the server took the mail").arg(afterMs).toStdString());
        const QString number = newNumber();
        holdAnswer("data");
        {
            RunningClient killed;
            ASSERT_TRUE(killed.waitUntilAnswering());
            ASSERT_TRUE(qvtest::writeTextPdf(scan + "order.pdf", {QString("@@fn %1@@ @@ss@@ scanned").arg(number)}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return answerHeld("data"); }, 180000))
                << journal().join(" | ").toStdString();
            ASSERT_TRUE(
                qvtest::writeFile(m_hold + "/kill-after-accept",
                                  QByteArray::number(killed.process.processId()) + ' ' + QByteArray::number(afterMs)));
            QFile::remove(m_hold + "/data");
            ASSERT_TRUE(killed.process.waitForFinished(60000));
            ASSERT_EQ(killed.process.exitStatus(), QProcess::CrashExit);
        }
        releaseAnswers();
        ASSERT_EQ(mailsTo(number), 1);
        ASSERT_TRUE(QFile::exists(scan + "order.pdf"));

        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(scan + "order.pdf"); }, 120000))
            << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        // Later passes of the engine send nothing more.
        QTest::qWait(5000);
        EXPECT_EQ(mailsTo(number), 1) << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        EXPECT_FALSE(QFile::exists(errors + "order.pdf"));
    }
}

TEST_F(ProgramEndTest, ALongPrintKilledMidSendGoesOutOnceAfterTheNextStart)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    for (const auto &moment : kKillMoments) {
        SCOPED_TRACE(moment.name);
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

        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        EXPECT_FALSE(m_left.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return leftJobsHandled(); }, 180000)) << m_left.join(' ').toStdString();
        EXPECT_EQ(mailsTo(number), 1) << journal().join(" | ").toStdString();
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
    const struct
    {
        const char *name;
        std::function<void(qint64 pid)> end;
    } ends[] = {
        {"SIGTERM", [](qint64 pid) { ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0); }},
        {"terminate command",
         [&](qint64) {
             EXPECT_EQ(send({"pipe", "QuorvaneTerminate"}), 0);
         }},
        {"terminate message",
         [&](qint64) {
             EXPECT_EQ(send({"message", "WM_QUORVANE_TERMINATE"}), 0);
         }},
    };
    for (const auto &end : ends) {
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
