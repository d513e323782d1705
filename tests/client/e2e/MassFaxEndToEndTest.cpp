/*
 * Runs the fax client controller and its form inside the test process against a local SMTP peer
 * and hands mass-fax jobs to them the way an outside program would: a job file is saved into the
 * controller's work folder, then a request frame on the form's message socket makes the client
 * read and send it. Each test checks the numeric reply to that request, what the mail server
 * received and which files remain. SetUp must finish, with the connection ready, before any job is
 * announced, and TearDown destroys the form before the controller it was built on.
 */
#include "client/core/FaxClientController.h"
#include "client/gui/tray/FaxClientForm.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/system/UserFolders.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/SmtpPeerFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>

namespace {

// The running client in this process with the real SMTP transport, announced jobs through the
// message socket as the mail-merge add-in does.
class MassFaxEndToEndTest : public SmtpPeerFixture
{
protected:
    // The recording dialogs go into the services before the controller is built. FormCreate opens
    // the message socket that announceJob talks to; if the connection is not ready, the failure
    // prints whatever dialogs were shown.
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        startPeerForClient("<TO>@fax.example");

        TClientControllerServices services = DefaultClientControllerServices();
        services.Dialogs = dialogs;
        controller = new TFaxClientController(services);
        controller->SetTiffSupport(false); // the fax server converts the documents itself
        work = services.GetWorkTempFolder();
        ASSERT_FALSE(work.isEmpty());

        TFaxClientFormOptions options;
        options.messageSocketPath = m_sandbox->path("runtime/messages");
        options.useTrayIcon = false;
        // A no-op, so nothing the form does can end the test process.
        options.quitApplication = [] {};
        form = std::make_unique<TFaxClientForm>(controller, options);
        form->FormCreate();
        ASSERT_TRUE(controller->IsConnectionReady()) << dialogs->shown.join('\n').toStdString();
    }

    void TearDown() override
    {
        // The form was built with the controller's pointer, so it is released first.
        form.reset();
        delete controller;
        controller = nullptr;
        SmtpPeerFixture::TearDown();
    }

    // Sends one WM_QUORVANE_SEND_FAX_EX request and returns the number the client answers; -12345
    // stays only if no reply can be parsed.
    qint64 announceJob()
    {
        TLocalFrameClient client;
        EXPECT_TRUE(client.Connect(m_sandbox->path("runtime/messages"), 2000));
        EXPECT_TRUE(client.SendFrame(TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_SEND_FAX_EX", 1, 1), 2000));
        QByteArray reply;
        // qWaitFor keeps processing events, which is what lets the in-process form take the frame
        // and reply.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.TryTakeFrame(reply); }, 60000));
        qint64 result = -12345;
        EXPECT_TRUE(TWindowMessageDispatcher::ParseReply(reply, result));
        return result;
    }

    TFaxEx job(const QString &attachments)
    {
        TFaxEx faxEx;
        // Both numbers share one field; the delivery test expects a single recipient address
        // holding the quoted field and one Recipients entry per number.
        faxEx.FaxNumbers = "0301234;0407654";
        faxEx.Subject = "Mass fax";
        faxEx.BodyText = "Dear customer";
        faxEx.ReceiverName = "R";
        faxEx.ReceiverPhone = "P";
        faxEx.ReceiverCompany = "C";
        faxEx.Attachments = attachments;
        return faxEx;
    }

    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
    TFaxClientController *controller = nullptr;
    std::unique_ptr<TFaxClientForm> form;
    QString work;
};

// Random content, so the SHA-256 comparison shows the attachment arrived byte for byte.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

TEST_F(MassFaxEndToEndTest, JobArrivesAtTheMailServer)
{
    const QByteArray document = randomBytes(150000);
    const QString attachment = work + "merged-1.pdf";
    ASSERT_TRUE(qvtest::writeFile(attachment, document));
    const QString jobFile = TFaxEx::JobFilePath(work);
    ASSERT_TRUE(job(attachment).SaveFaxExToFile(jobFile));

    EXPECT_EQ(announceJob(), 1);
    EXPECT_FALSE(QFile::exists(jobFile));
    EXPECT_FALSE(QFile::exists(attachment)); // sent documents of the work folder are removed

    ASSERT_EQ(deliveredMessages().size(), 1);
    const QJsonArray recipients = envelope(0)["rcpt_tos"].toArray();
    ASSERT_EQ(recipients.size(), 1);
    EXPECT_EQ(recipients[0].toString(), "\"0301234;0407654\"@fax.example");

    const QJsonObject message = inspect(deliveredMessages().first());
    EXPECT_EQ(message["headers"].toObject()["Subject"].toString(), "Mass fax");
    bool orderFound = false;
    bool attachmentFound = false;
    const QByteArray expectedHash = QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex();
    for (const auto &value : message["parts"].toArray()) {
        const QJsonObject part = value.toObject();
        // Each number becomes "name,number,phone,company", e.g. R,0301234,P,C, with entries joined
        // by ';'.
        if (part["text"].toString().contains("<Recipients>R,0301234,P,C;R,0407654,P,C</Recipients>"))
            orderFound = true;
        if (part["filename"].toString() == "merged-1.pdf")
            attachmentFound = part["sha256"].toString().toLatin1() == expectedHash;
    }
    EXPECT_TRUE(orderFound) << QJsonDocument(message).toJson().constData();
    EXPECT_TRUE(attachmentFound);
}

TEST_F(MassFaxEndToEndTest, MissingAttachmentSendsNothing)
{
    const QString present = work + "merged-2.pdf";
    ASSERT_TRUE(qvtest::writeFile(present, "%PDF"));
    ASSERT_TRUE(job(present + ";" + work + "gone.pdf").SaveFaxExToFile(TFaxEx::JobFilePath(work)));
    // A missing attachment gives -1000, not -1; nothing goes out, the present document stays, and
    // only the job file is removed.
    EXPECT_EQ(announceJob(), -1000);
    EXPECT_TRUE(deliveredMessages().isEmpty());
    EXPECT_TRUE(QFile::exists(present));
    EXPECT_FALSE(QFile::exists(TFaxEx::JobFilePath(work)));
}

TEST_F(MassFaxEndToEndTest, DamagedJobFileFailsAndIsDeleted)
{
    // The quoted value is never closed, so the job file cannot be read.
    ASSERT_TRUE(qvtest::writeFile(TFaxEx::JobFilePath(work), "object FaxEx: TFaxEx\r\n  FaxNumbers = '0301"));
    EXPECT_EQ(announceJob(), -1);
    EXPECT_TRUE(deliveredMessages().isEmpty());
    EXPECT_FALSE(QFile::exists(TFaxEx::JobFilePath(work)));
}

// A shared temporary folder as work folder would let another user plant a job that goes out from
// this user's account: the client works in its private folder instead.
TEST_F(MassFaxEndToEndTest, JobPlantedInASharedTempFolderIsNotSent)
{
    const QString shared = m_sandbox->path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    // World-writable with the sticky bit, like a shared system temp folder.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    SetIsUseSystemTemp(false);
    SetTempFolder(shared);
    ASSERT_TRUE(job(QString()).SaveFaxExToFile(TFaxEx::JobFilePath(shared + "/")));

    EXPECT_EQ(announceJob(), -1);
    EXPECT_TRUE(deliveredMessages().isEmpty());
    // The client has gone back to the system temp setting instead of working in the shared folder.
    EXPECT_TRUE(GetIsUseSystemTemp());
}
