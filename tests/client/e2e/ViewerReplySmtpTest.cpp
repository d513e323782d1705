/*
 * Checks that replying from the viewer to a received GroupWise fax sends the received G4 TIFF
 * unchanged, through the SMTP transport, to a running SMTP peer. SetUp saves the global viewer
 * host and swaps in callbacks that log into a simulated post office, keep viewer forms in this
 * fixture's collection and, on reply, open a new fax form bound to the fixture's transport and
 * fill it. The test opens the viewer on a message placed in that post office and clicks Reply. It
 * sends the form and inspects the one delivered message. TearDown disposes of the forms before it
 * restores the saved host.
 */
#include "client/core/FaxFormCollection.h"
#include "client/gui/viewer/ViewerHost.h"
#include "client/gui/viewer/WViewerform.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "tests/client/common/ViewerFixture.h"
#include "tests/client/e2e/ComposeSmtpFixture.h"
#include "tests/common/FaxTestPages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>

// A reply to a received GroupWise fax, sent through the SMTP transport to a real SMTP server.
class ViewerReplySmtpTest : public ComposeSmtpFixture
{
protected:
    void SetUp() override
    {
        ComposeSmtpFixture::SetUp();
        // The replacement callbacks capture this, so the saved copy has to go back in TearDown;
        // otherwise the global host would keep lambdas pointing into a destroyed fixture.
        m_savedHost = ViewerHost();
        office = viewertest::PostOffice();
        TViewerHost &viewerHost = ViewerHost();
        viewerHost.GetGroupWiseAccount = [this] { return GroupWiseObjects::ToVariant(viewertest::Login(office)); };
        viewerHost.GetBrowseFaxes = [] { return false; };
        viewerHost.Forms = [this] { return &forms; };
        viewerHost.ReplyByFax = [this](const QString &number, const QString &subject, const QString &file,
                                       const QString &name) {
            // The reply form is created here rather than by the test, so the test can only reach
            // it through form once the Reply click has run this callback.
            form = new TFaxForm(host);
            form->NewFax(&transport, false, false);
            form->show();
            FillReplyForm(*form, number, subject, file, name);
        };
    }
    void TearDown() override
    {
        // Viewer forms are released first, then the reply form, then posted deferred deletions are
        // processed, so objects scheduled with deleteLater are gone before the host they may still
        // call is restored.
        forms.ClearViewerForms();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ViewerHost() = m_savedHost;
        ComposeSmtpFixture::TearDown();
    }

    std::shared_ptr<TGroupWiseSimulator> office;
    TFaxFormCollection forms;

private:
    TViewerHost m_savedHost;
};

TEST_F(ViewerReplySmtpTest, AReplyCarriesTheReceivedFaxAsG4Tiff)
{
    startPeer({});
    SetSMTPPort(QString::number(port()));
    // the fax server converts TIFF files itself
    host.extensions = {"tif"};
    ASSERT_TRUE(QDir().mkpath(host.workFolder));
    // The fax is stored in the simulated mailbox, and the bytes of its first attachment are kept
    // as the reference for the hash compared at the end.
    const QString id =
        office->AddMessage(viewertest::kUser, TGroupWiseSimulator::kMailbox,
                           viewertest::ReceivedFax("0301234567", "Order 77", QDateTime::currentDateTime()));
    const QByteArray tiff =
        office->Messages(viewertest::kUser, TGroupWiseSimulator::kMailbox).first().Attachments.first().Bytes;
    const QString original = m_sandbox->path("received.tif");
    ASSERT_TRUE(qvtest::writeFile(original, tiff));
    // The received file must already be Group 4, so a matching hash later shows the reply sent it
    // without conversion.
    ASSERT_TRUE(faxtest::runTool("tiffinfo", {original}).contains("CCITT Group 4"));

    ASSERT_TRUE(ShowViewerForm(viewertest::Login(office)->GetMessage(id), QString(), false, false, true));
    ASSERT_EQ(forms.ViewerFormsCount(), 1);
    auto *viewer = qobject_cast<TWViewerform *>(forms.ViewerFormItem(0));
    ASSERT_TRUE(viewer);
    // Any yes/no box the Reply click raises is answered Yes, so the click goes on to open the
    // reply form.
    presenter.answer = mrYes;
    QTest::mouseClick(viewer->ui.btnReply, Qt::LeftButton);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->Attachments().List().Entries().size(), 1);

    // On failure the first balloon's texts are printed, as they carry the reason SendFax gives the
    // user.
    ASSERT_EQ(form->SendFax(), TFaxSendOutcome::Sent) << host.balloons.value(0).join(" | ").toStdString();
    ASSERT_EQ(deliveredMessages().size(), 1);
    const QJsonObject message = inspect(deliveredMessages().first());
    // The subject is language text 155, not the received fax's subject "Order 77".
    EXPECT_EQ(message["headers"].toObject()["Subject"].toString(), GetLanguageText(155));
    QJsonObject fax;
    for (const QJsonValue &part : message["parts"].toArray())
        if (part.toObject()["filename"].toString() == "fax.tif")
            fax = part.toObject();
    ASSERT_FALSE(fax.isEmpty()) << QJsonDocument(message).toJson().toStdString();
    EXPECT_EQ(fax["content_type"].toString(), "image/tiff");
    // byte for byte the received G4 fax, not the PDF the viewer made to show it
    EXPECT_EQ(fax["sha256"].toString(), QCryptographicHash::hash(tiff, QCryptographicHash::Sha256).toHex());
    // The single recipient is the received fax's sender number at the fax domain.
    EXPECT_EQ(rcptLines(), QStringList{"RCPT TO:<0301234567@fax.example.test>"});
}
