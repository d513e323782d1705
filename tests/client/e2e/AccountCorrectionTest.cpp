#include "client/capture/ClientCapture.h"
#include "client/capture/KeptPrintRetry.h"
#include "client/compose/KeptFaxStore.h"
#include "client/gui/tray/InputRemote.h"
#include "client/gui/tray/ModalBoxRemote.h"
#include "client/settings/ConfigSaver.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/system/ProcessRunner.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestPdf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <iostream>
#include <memory>

namespace {

// The real program with an SMTP account whose password is wrong and a fax kept from the last
// session, in English and in German: the fax opens again with the start's sign-in failure above
// it; a print that asks to go at once is kept; the person corrects the password in the settings
// while the fax window stays open, and the kept print goes, once.
class AccountCorrectionTest : public SmtpPeerFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        startPeerForClient("<TO>@fax.example", {"--mechanisms", "PLAIN,LOGIN", "--user", "fax", "--password", "right"});
        SetSMTPAuthenticationEnabled(true);
        SetSMTPLogin("fax");
        SetSMTPPassword("wrong");
        SetNewFaxOption(1);
        SetLanguage(GetParam());
        ASSERT_TRUE(LoadLanguage(GetParam(), qvtest::sourcePath("data/Languages")));
        m_boxes = m_sandbox->path("boxes");
        ASSERT_TRUE(QDir().mkpath(m_boxes));
        m_sandbox->setEnv(TModalBoxRemote::kEnvironmentName, m_boxes);
        m_remote = std::make_unique<InputRemoteClient>(m_sandbox->path("input"));
        m_sandbox->setEnv(TInputRemote::kEnvironmentName, m_remote->path());
    }

    void TearDown() override
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished(10000);
        }
        if (HasFailure())
            std::cout << "The program's standard error:\n"
                      << QString::fromUtf8(qvtest::readFile(m_sandbox->path("client.err"))).right(20000).toStdString()
                      << "\nSMTP peer: " << journal().join(" | ").toStdString() << std::endl;
        TKeptFaxStore store;
        for (const QString &id : store.Ids())
            store.Forget(id);
        m_remote.reset();
        UnloadLanguage();
        SmtpPeerFixture::TearDown();
    }

    void startProgram()
    {
        m_client.setStandardOutputFile(m_sandbox->path("client.out"));
        m_client.setStandardErrorFile(m_sandbox->path("client.err"));
        m_client.start(qvtest::programPath("QuorvaneClient"), {});
        ASSERT_TRUE(m_client.waitForStarted());
        ASSERT_TRUE(m_remote->accept([this] { return m_client.state() == QProcess::Running; }, 60000));
    }

    QString shownBox() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/shown")); }
    QString boxAbove() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/above")); }
    QStringList windows() const
    {
        return QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).split('\n', Qt::SkipEmptyParts);
    }
    // Waits for a box whose text holds `part`, then answers it as a person does (its default button).
    bool answerBox(const QString &part)
    {
        if (!QTest::qWaitFor([&] { return shownBox().contains(part); }, 60000))
            return false;
        QFile::remove(m_boxes + "/shown");
        return qvtest::writeFile(m_boxes + "/answer", {}) &&
               QTest::qWaitFor([&] { return !QFile::exists(m_boxes + "/answer"); }, 30000);
    }
    bool windowShown(const QString &name, bool shown = true)
    {
        return QTest::qWaitFor([&] { return windows().contains(name) == shown; }, 60000);
    }
    static void ok(const QJsonObject &answer)
    {
        EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    }
    // The fixed start of a language text whose first placeholder comes later.
    static QString textStart(int id) { return GetLanguageText(id).section("%s", 0, 0); }

    QString m_boxes;
    std::unique_ptr<InputRemoteClient> m_remote;
    QProcess m_client;
};

TEST_P(AccountCorrectionTest, APasswordCorrectedWhileAFaxWindowIsOpenSendsTheKeptPrintOnce)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    TKeptFax kept;
    kept.typedNumbers = "0301111";
    kept.subject = "Kept letter";
    kept.plainBody = "From the last session.";
    QString keptId;
    ASSERT_TRUE(TKeptFaxStore().Keep(keptId, kept));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    // The kept fax opens again; why the program could not sign in stays above it, not behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBox().startsWith(GetLanguageText(218) + '\n'); }, 60000))
        << shownBox().toStdString();
    EXPECT_TRUE(shownBox().contains("535")) << shownBox().toStdString();
    EXPECT_EQ(boxAbove(), "FaxForm");
    ASSERT_TRUE(answerBox(GetLanguageText(218)));

    const QString number = QStringLiteral("0304%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    const QString letter = m_sandbox->path("Letter.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(letter, {QStringLiteral("@@fn %1@@ @@ss@@ a letter").arg(number)}));
    const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", letter}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    ASSERT_TRUE(answerBox(textStart(TClientCapture::KeptForConnectionText)))
        << shownBox().toStdString() << cups.ErrorLog().constData();
    EXPECT_EQ(deliveredTo(number + "@fax.example"), 0);

    // The settings' account page opens with the fax window open; only the kind of account waits.
    ok(m_remote->clickTrayItem("mnuConfig"));
    ASSERT_TRUE(windowShown("ConfigForm"));
    ok(m_remote->click("ConfigForm/btnAccount"));
    EXPECT_FALSE(m_remote->get("ConfigForm/cmbChooseProvider").value("enabled").toBool());
    ok(m_remote->key("ConfigForm/edSMTPPassword", "Ctrl+A"));
    ok(m_remote->key("ConfigForm/edSMTPPassword", "Backspace"));
    ok(m_remote->keys("ConfigForm/edSMTPPassword", "right"));
    ok(m_remote->click("ConfigForm/btnSave"));
    ASSERT_TRUE(answerBox(textStart(TConfigSaver::kNewWindowsOnlyText))) << shownBox().toStdString();
    ASSERT_TRUE(windowShown("ConfigForm", false));

    EXPECT_TRUE(QTest::qWaitFor([&] { return deliveredTo(number + "@fax.example") == 1; }, 60000))
        << journal().join(" | ").toStdString();
    // Later looks send nothing again, and the fax window is still there with its fax.
    QTest::qWait(3 * TKeptPrintRetry::CheckEveryMs);
    EXPECT_EQ(deliveredTo(number + "@fax.example"), 1);
    EXPECT_TRUE(windows().contains("FaxForm")) << windows().join(' ').toStdString();
    EXPECT_EQ(deliveredMessages().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountCorrectionTest, ::testing::Values("English", "Deutsch"));

} // namespace
