#include "client/capture/ClientCapture.h"
#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/InDoubtNotice.h"
#include "client/faxserver/FaxServerUnreachable.h"
#include "client/gui/tray/InputRemote.h"
#include "client/gui/tray/ModalBoxRemote.h"
#include "client/gui/tray/TestPeers.h"
#include "client/settings/ConfigSaver.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/system/ProcessRunner.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/client/e2e/RunningClient.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestPdf.h"
#include "transports/core/ConnectionFailureText.h"
#include "transports/smtp/SmtpLoginFailure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kErrorCaption = 218;
constexpr int kSettingsCaption = 263;
constexpr int kBoxWaitMs = 120000;

// What a person meets when a fax fails, waits or may have gone, read from the running program in
// each of its languages: the boxes and notices (caption and text), the window each stays above,
// the windows open meanwhile, and the tray balloons.
class NoticesEndToEndTest : public SmtpPeerFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        m_boxes = m_sandbox->path("boxes");
        ASSERT_TRUE(QDir().mkpath(m_boxes));
        m_sandbox->setEnv(TModalBoxRemote::kEnvironmentName, m_boxes);
        m_hold = m_sandbox->path("hold");
        ASSERT_TRUE(QDir().mkpath(m_hold));
        SetLanguage(GetParam());
        ASSERT_TRUE(LoadLanguage(GetParam(), qvtest::binaryPath("bin/Languages")));
    }
    void TearDown() override
    {
        m_client.reset();
        m_remote.reset();
        SmtpPeerFixture::TearDown();
        ASSERT_TRUE(LoadEnglishTexts());
    }

    // The mail server as the client signs in to it; the peer may hold its answers (smtp_peer.py --hold).
    void startMailServer(const QStringList &options = {})
    {
        startPeerForClient("<TO>@fax.example", QStringList{"--hold", m_hold} + options);
        SetNewFaxOption(1);
    }
    // A port of this machine nobody listens on.
    static quint16 closedPort()
    {
        QTcpServer unused;
        return unused.listen(QHostAddress::LocalHost) ? unused.serverPort() : 0;
    }
    static QString newNumber()
    {
        return QStringLiteral("0308%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    }

    void startClient(bool withInput = false)
    {
        if (withInput) {
            m_remote = std::make_unique<InputRemoteClient>(m_sandbox->path("input"));
            m_sandbox->setEnv(TInputRemote::kEnvironmentName, m_remote->path());
        }
        m_client = std::make_unique<RunningClient>();
        ASSERT_TRUE(m_client->process.waitForStarted());
        if (withInput) {
            ASSERT_TRUE(m_remote->accept([this] { return m_client->process.state() == QProcess::Running; }, 60000));
        }
        ASSERT_TRUE(m_client->waitUntilListening());
    }
    void print(const QString &pdf) const
    {
        const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
        ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    }

    // --- what the test remote read -------------------------------------------------------------

    // The last box or notice: its caption, then its text.
    QString shown() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/shown")); }
    // The window it stays above; empty for a box of its own.
    QString above() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/above")); }
    QStringList windows() const
    {
        return QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).split('\n', Qt::SkipEmptyParts);
    }
    QList<QJsonObject> balloons() const
    {
        QList<QJsonObject> all;
        for (const QByteArray &line : qvtest::readFile(m_boxes + "/balloons").split('\n'))
            if (!line.isEmpty())
                all << QJsonDocument::fromJson(line).object();
        return all;
    }
    // Waits for a box the condition takes; boxes before it are answered as a person would.
    QString waitForBox(const std::function<bool(const QString &)> &wanted, int timeoutMs = kBoxWaitMs)
    {
        QString last;
        const bool seen = QTest::qWaitFor(
            [&] {
                // the remote writes the window a box stays above right after its text
                if (!QFile::exists(m_boxes + "/shown") || !QFile::exists(m_boxes + "/above"))
                    return false;
                last = shown();
                if (wanted(last))
                    return true;
                answerBox();
                return false;
            },
            timeoutMs);
        EXPECT_TRUE(seen) << "last box:\n" << last.toStdString();
        return seen ? last : QString();
    }
    QString waitForBoxStarting(const QString &start) const
    {
        return const_cast<NoticesEndToEndTest *>(this)->waitForBox(
            [&](const QString &box) { return box.startsWith(start); });
    }
    // Closes the box shown with its default button; the next box is read afresh.
    void answerBox()
    {
        if (QFile::exists(m_boxes + "/answer"))
            return;
        forgetBoxes();
        ASSERT_TRUE(qvtest::writeFile(m_boxes + "/answer", {}));
    }
    void forgetBoxes() const
    {
        QFile::remove(m_boxes + "/shown");
        QFile::remove(m_boxes + "/above");
    }
    bool boxGone() const
    {
        return QTest::qWaitFor([&] { return !QFile::exists(m_boxes + "/answer"); }, 30000);
    }
    bool waitForWindow(const QString &name, int timeoutMs = kBoxWaitMs) const
    {
        return QTest::qWaitFor([&] { return windows().contains(name); }, timeoutMs);
    }

    static QString text(int id) { return GetLanguageText(id); }
    // A language text with its placeholders filled.
    static QString text(int id, const QVariantList &values) { return FormatText(GetLanguageText(id), values); }
    // The words of a language text after its last placeholder.
    static QString textEnd(int id) { return GetLanguageText(id).section(QStringLiteral("%s"), -1); }

    QString m_boxes;
    QString m_hold;
    std::unique_ptr<InputRemoteClient> m_remote;
    std::unique_ptr<RunningClient> m_client;
};

// A print whose end of mail got no answer before the program ended may have gone: the next start
// opens it with a warning in the program's language (its date too) above its window, saying how to
// check and naming the two buttons; Discard then asks without calling it unsent, above the window.
TEST_P(NoticesEndToEndTest, AFaxInDoubtIsAWarningAboveItsWindowThatSaysHowToCheck)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    startMailServer();
    const QString number = newNumber();
    const QString pdf = m_sandbox->path("Order.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QString("@@fn %1@@ @@ss@@ ordered").arg(number)}));
    ASSERT_TRUE(qvtest::writeFile(m_hold + "/data", {}));
    const QDateTime printed = QDateTime::currentDateTime();
    {
        RunningClient killed;
        ASSERT_TRUE(killed.waitUntilAnswering());
        ASSERT_NO_FATAL_FAILURE(print(pdf));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_hold + "/data.held"); }, 180000))
            << journal().join(" | ").toStdString() << cups.ErrorLog().constData();
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
    }
    const QDateTime killed = QDateTime::currentDateTime();
    for (const QString &file : QDir(m_hold).entryList(QDir::Files))
        QFile::remove(m_hold + "/" + file);
    forgetBoxes();

    ASSERT_NO_FATAL_FAILURE(startClient(true));
    const QString notice = waitForBoxStarting(InDoubtNotice::Caption() + '\n');
    ASSERT_FALSE(notice.isEmpty());
    // a warning, not an error
    EXPECT_NE(InDoubtNotice::Caption(), text(kErrorCaption));
    // the moment it was being handed over, written as the program's language writes dates
    bool known = false;
    for (QDateTime at = printed.addSecs(-60); at <= killed.addSecs(60) && !known; at = at.addSecs(30))
        known = notice == InDoubtNotice::Caption() + '\n' + InDoubtNotice::Text(at);
    EXPECT_TRUE(known) << notice.toStdString() << "\nnot like\n" << InDoubtNotice::Text(killed).toStdString();
    for (const QString &part : {text(InDoubtNotice::kHowToCheck),
                                text(InDoubtNotice::kWhichButton, {text(InDoubtNotice::kSendButton).remove('&'),
                                                                   text(InDoubtNotice::kDiscardButton).remove('&')})})
        EXPECT_TRUE(notice.contains(part)) << notice.toStdString();
    EXPECT_EQ(above(), "FaxForm");
    EXPECT_TRUE(windows().contains("FaxForm")) << windows().join(", ").toStdString();
    EXPECT_EQ(deliveredTo(number + "@fax.example"), 0);

    // the person reads it and closes the fax
    answerBox();
    ASSERT_TRUE(boxGone());
    ASSERT_TRUE(m_remote->close("FaxForm").value("ok").toBool());
    const QString question = waitForBoxStarting(text(ComposeTexts::kDiscardFaxCaption) + '\n');
    EXPECT_TRUE(question.contains(text(TComposeFormRules::DiscardQuestion(true)))) << question.toStdString();
    EXPECT_FALSE(question.contains(text(TComposeFormRules::DiscardQuestion(false)))) << question.toStdString();
    EXPECT_EQ(above(), "FaxForm");
}

// The start's sign-in at the mail server fails three ways, and the box says which: the server
// cannot be reached, it refused the sign-in, or no server is set. Each names the server, gives its
// words and the next step; only the missing server sends the person to the account settings.
TEST_P(NoticesEndToEndTest, TheSignInBoxSaysWhetherTheMailServerIsDownRefusedOrNotSet)
{
    startMailServer({"--tls", "starttls", "--mechanisms", "PLAIN,LOGIN", "--user", "fax", "--password", "right"});
    m_sandbox->setEnv(TestPeers::kEnvironmentName, m_sandbox->path("peers.json"));
    ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("peers.json"),
                                  QJsonDocument(QJsonObject{{"caFile", certFolder() + "/ca.pem"}}).toJson()));
    const quint16 down = closedPort();
    const struct
    {
        const char *name;
        QString lead;  // the first line below the caption
        QString words; // what the server or the connection said, on the line below
        QString next;  // the last words
        std::function<void()> set;
    } cases[] = {
        {"the server is down", text(TSmtpLoginFailure::kNotReachable, {"127.0.0.1"}),
         QStringLiteral("127.0.0.1:%1: ").arg(down) + text(ConnectionFailureText::kRefused),
         text(TSmtpLoginFailure::kCheckNetwork), [down] { SetSMTPPort(QString::number(down)); }},
        {"the password is refused", text(TSmtpLoginFailure::kSignInRefused, {"127.0.0.1"}), QStringLiteral("535"),
         text(TSmtpLoginFailure::kCheckPassword),
         [this] {
             SetSMTPPort(QString::number(port()));
             SetSMTPAuthenticationEnabled(true);
             SetSMTPLogin("fax");
             SetSMTPPassword("wrong");
         }},
        // no server, and where to enter one
        {"no server is set", text(TSmtpLoginFailure::kNoServer), QString(), text(TSmtpLoginFailure::kNoServer),
         [] { SetSMTPHost(QString()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        forgetBoxes();
        ASSERT_NO_FATAL_FAILURE(startClient());
        const QString box = waitForBoxStarting(text(kErrorCaption) + '\n' + c.lead);
        const QStringList lines = box.split('\n');
        EXPECT_TRUE(lines.value(2).contains(c.words)) << box.toStdString();
        EXPECT_TRUE(box.endsWith(c.next)) << box.toStdString();
        m_client.reset();
    }
}

// The fax server cannot be reached when a new fax opens, because nobody listens or it does not
// answer, whether the fax is asked for through the pipe or the tray menu's New fax: the box names
// the server with its port and says what to check, and no wait window stays over it;
// once it is read the fax opens.
TEST_P(NoticesEndToEndTest, TheFaxServerBoxNamesTheServerAndWhatToCheckWithNoWaitWindowOverIt)
{
    startMailServer();
    // a silent server is given up after this
    m_sandbox->setEnv("QUORVANE_TEST_DEADLINE_MS", "3000");
    QTcpServer silent; // takes connections into its backlog and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const quint16 closed = closedPort();
    const struct
    {
        const char *name;
        quint16 port;
        bool fromTray;
        int why; // the connection's words
    } cases[] = {
        {"nobody listens, the pipe", closed, false, ConnectionFailureText::kRefused},
        {"nobody listens, the tray", closed, true, ConnectionFailureText::kRefused},
        {"the server does not answer, the pipe", silent.serverPort(), false, ConnectionFailureText::kNoAnswerInTime},
        {"the server does not answer, the tray", silent.serverPort(), true, ConnectionFailureText::kNoAnswerInTime}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetIsIP(true);
        SetServerIP("127.0.0.1");
        SetServerPort(c.port);
        forgetBoxes();
        ASSERT_NO_FATAL_FAILURE(startClient(c.fromTray));
        QProcess newFax;
        if (c.fromTray) // as a person would, also while the start still signs in
            EXPECT_TRUE(m_remote->clickTrayItem("mnuNew").value("ok").toBool());
        else
            newFax.start(qvtest::programPath("quorvane-send"), {"--timeout", "120000", "pipe", "NewFax"});
        const QString server = QStringLiteral("127.0.0.1:%1").arg(c.port);
        const QString box = waitForBoxStarting(text(FaxServerUnreachable::kCaption) + '\n' +
                                               text(FaxServerUnreachable::kNotReachable, {server}) + '\n');
        EXPECT_EQ(box.split('\n').value(2), server + ": " + text(c.why)) << box.toStdString();
        EXPECT_TRUE(box.endsWith("\n\n" + text(FaxServerUnreachable::kNextStep))) << box.toStdString();
        EXPECT_FALSE(windows().contains("TWaitForm")) << windows().join(", ").toStdString();
        answerBox();
        EXPECT_TRUE(waitForWindow("FaxForm")) << windows().join(", ").toStdString();
        newFax.kill();
        newFax.waitForFinished();
        m_client.reset();
        m_remote.reset();
    }
}

// A print made while the mail server is down is kept, and its box says what becomes of it: one
// without the send command opens in a fax window once the server is back, one with it is sent
// then, and its balloon names the fax.
TEST_P(NoticesEndToEndTest, APrintKeptWhileTheMailServerIsDownSaysWhatBecomesOfIt)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const struct
    {
        const char *name;
        bool sendCommand;
        int says, saysNot;
    } cases[] = {
        {"a print without the send command", false, TClientCapture::KeptToOpenText,
         TClientCapture::KeptForConnectionText},
        {"a print with the send command", true, TClientCapture::KeptForConnectionText, TClientCapture::KeptToOpenText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 down = closedPort();
        SetAccountType(3);
        storePlainSmtpAccount("<TO>@fax.example");
        SetSMTPPort(QString::number(down));
        SetSplash(false);
        SetAutostart(false);
        SetNewFaxOption(1);
        forgetBoxes();
        QFile::remove(m_boxes + "/balloons");
        ASSERT_NO_FATAL_FAILURE(startClient());
        // the start says the server cannot be reached
        waitForBoxStarting(text(kErrorCaption) + '\n' + text(TSmtpLoginFailure::kNotReachable, {"127.0.0.1"}));
        answerBox();

        const QString number = newNumber();
        const QString pdf = m_sandbox->path(QStringLiteral("Letter%1.pdf").arg(number));
        ASSERT_TRUE(qvtest::writeTextPdf(
            pdf, {QStringLiteral("@@fn %1@@ %2 a letter").arg(number, c.sendCommand ? "@@ss@@" : "")}));
        ASSERT_NO_FATAL_FAILURE(print(pdf));
        const QString box = waitForBox([&](const QString &b) { return b.contains(textEnd(c.says)); });
        EXPECT_TRUE(box.startsWith(text(kErrorCaption) + '\n' + text(TSmtpLoginFailure::kNotReachable, {"127.0.0.1"})))
            << box.toStdString();
        EXPECT_FALSE(box.contains(textEnd(c.saysNot))) << box.toStdString();
        answerBox();

        // the mail server is back where it was
        startPeer({"--port", QString::number(down)});
        if (c.sendCommand) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return deliveredTo(number + "@fax.example") == 1; }, 180000))
                << journal().join(" | ").toStdString() << cups.ErrorLog().constData();
            const QString sentTo = text(ComposeTexts::kFaxSentNamedTo);
            QJsonObject balloon;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    for (const QJsonObject &b : balloons())
                        if (b.value("title").toString() == text(ComposeTexts::kFaxSentCaption))
                            balloon = b;
                    return !balloon.isEmpty();
                },
                30000))
                << qvtest::readFile(m_boxes + "/balloons").constData();
            // "Your fax <what> to <number> was handed to the fax server."
            const QString said = balloon.value("text").toString();
            EXPECT_TRUE(said.startsWith(sentTo.section("%s", 0, 0))) << said.toStdString();
            EXPECT_TRUE(said.endsWith(sentTo.section("%s", 1, 1) + number + textEnd(ComposeTexts::kFaxSentNamedTo)))
                << said.toStdString();
            EXPECT_FALSE(balloon.value("error").toBool());
        } else {
            EXPECT_TRUE(waitForWindow("FaxForm", 180000)) << windows().join(", ").toStdString();
            EXPECT_EQ(deliveredTo(number + "@fax.example"), 0);
        }
        m_client.reset();
    }
}

// Saved settings with a fax window open: the note names the settings that wait for the next fax
// window.
TEST_P(NoticesEndToEndTest, TheNoteAfterSaveNamesTheSettingsThatWait)
{
    startMailServer();
    ASSERT_NO_FATAL_FAILURE(startClient(true));
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
        m_remote->clickTrayItem("mnuNew");
        opened = waitForWindow("FaxForm", 3000);
    }
    ASSERT_TRUE(opened) << windows().join(", ").toStdString();
    ASSERT_TRUE(m_remote->clickTrayItem("mnuConfig").value("ok").toBool());
    ASSERT_TRUE(waitForWindow("ConfigForm"));
    ASSERT_TRUE(m_remote->click("ConfigForm/btnSave").value("ok").toBool());
    const QString note = waitForBoxStarting(text(kSettingsCaption) + '\n');
    EXPECT_EQ(note.toStdString(),
              (text(kSettingsCaption) + '\n' + text(TConfigSaver::kNewWindowsOnlyText)).toStdString());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Languages, NoticesEndToEndTest, ::testing::Values("English", "Deutsch"),
                         [](const ::testing::TestParamInfo<const char *> &row) { return std::string(row.param); });
