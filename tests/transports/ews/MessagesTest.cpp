/*
 * Drives a TEWSCommunicator against the scripted EWS peer from EwsPeerFixture and checks two
 * things: the SOAP bodies it sends and the folder and message objects it builds. SetUp configures
 * the peer, connects and fetches the inbox folder that both tests work on. bodyOf reads the
 * recorded requests back. The first test lists unread messages and then all messages, checks how
 * addresses and attachments come through, and checks the errors for null arguments. The second
 * test marks a message read and unread, moves it, and finds or creates sub folders.
 */
#include "tests/transports/ews/EwsPeerFixture.h"

#include "transports/ews/EWSCommunicator.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSMessage.h"
#include "transports/ews/MessagesFolder.h"

#include <QBuffer>

namespace {

class MessagesTest : public EwsPeerFixture
{
protected:
    void SetUp() override
    {
        EwsPeerFixture::SetUp();
        configureBasicAuth();
        m_communicator =
            std::make_unique<TEWSCommunicator>(false, "fax@example.org", "secret", url(), "", "", "", "", "");
        // The CA file is set before GetMessageFolder, which is the first call that reaches the
        // peer.
        m_communicator->Connection()->SetCaFile(caFile());
        QString message;
        // Asserting here stops the test body from running with a null or missing folder; the
        // streamed text tells why the lookup failed.
        ASSERT_TRUE(m_communicator->GetMessageFolder(rfinbox, m_folder, message)) << message.toStdString();
        ASSERT_TRUE(m_folder->IsExist());
    }

    // Every recorded request is scanned and the last one with a matching operation wins, so after
    // repeated calls this gives the most recent body; it returns an empty string when no such
    // request was made.
    QString bodyOf(const QString &operation) const
    {
        QString body;
        for (const QJsonObject &request : requests())
            if (request.value("operation").toString() == operation)
                body = request.value("body").toString();
        return body;
    }

    std::unique_ptr<TEWSCommunicator> m_communicator;
    // The inbox; the FolderId checks on FindItem, MoveItem and CreateFolder all expect its Id and
    // ChangeKey.
    std::unique_ptr<TMessagesFolder> m_folder;
};

TEST_F(MessagesTest, UnreadMessagesComeWithAddressesAndAttachments)
{
    std::vector<std::unique_ptr<TEWSMessage>> messages;
    QString message;
    // With the last argument true, one GetFolder and one FindItem come first, and FindItem asks
    // for message:IsRead so unread items can be picked.
    ASSERT_TRUE(m_communicator->GetMessages(m_folder.get(), &messages, message, true)) << message.toStdString();
    EXPECT_TRUE(bodyOf("GetFolder").contains(R"(<t:BaseShape>Default</t:BaseShape>)"));
    EXPECT_TRUE(bodyOf("GetFolder").contains(R"(<t:DistinguishedFolderId Id="inbox"/>)"));
    EXPECT_TRUE(bodyOf("FindItem").contains(R"(<t:FieldURI FieldURI="message:IsRead"/>)"));
    EXPECT_TRUE(bodyOf("FindItem").contains(R"(<t:FolderId Id="AAMkAGRyYWZ0cw==" ChangeKey="AQAAABYAAADk"/>)"));
    // Only the message that says it is unread; one without the flag and other item kinds are not asked for.
    EXPECT_TRUE(bodyOf("GetItem").contains(R"(<ItemIds><t:ItemId Id="msg-1" ChangeKey="mck-1" /></ItemIds>)"));

    // Only msg-1 was fetched, so exactly one message is built.
    ASSERT_EQ(messages.size(), 1u);
    const TEWSMessage &fax = *messages.front();
    EXPECT_EQ(fax.Subject(), QString::fromUtf8("Fax to 0301234 & «Terms»"));
    EXPECT_EQ(fax.MessageClass(), "IPM.Note.QuorvaneMessage");
    EXPECT_EQ(fax.Body(), "Status: delivered");
    EXPECT_EQ(fax.SentTime(), QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC));
    EXPECT_FALSE(fax.Readed());
    ASSERT_EQ(fax.ToRecipients().size(), 3);
    EXPECT_EQ(fax.ToRecipients()[0].fEmail, "ana.lima@example.org");
    EXPECT_EQ(fax.ToRecipients()[1].fEmail, "erika.owner@example.org"); // the internal address resolved
    EXPECT_EQ(fax.ToRecipients()[2].fName, "Third");
    ASSERT_EQ(fax.From().size(), 1);
    EXPECT_EQ(fax.From()[0].fEmail, "fax@fax-gw.example.org");
    // The attachment whose fetch failed is dropped.
    ASSERT_EQ(fax.Attachments().size(), 1u);
    EXPECT_EQ(fax.Attachments()[0]->Name(), "report.pdf");
    EXPECT_EQ(fax.Attachments()[0]->ContentType(), "application/pdf");
    EXPECT_EQ(fax.Attachments()[0]->GetContent()->readAll(), QString::fromUtf8("%PDF-1.4\n%äüöß").toUtf8());

    // With false, all three item ids go out in a single GetItem request, yet only two messages
    // come back.
    ASSERT_TRUE(m_communicator->GetMessages(m_folder.get(), &messages, message, false));
    EXPECT_TRUE(
        bodyOf("GetItem").contains(R"(<ItemIds><t:ItemId Id="msg-1" ChangeKey="mck-1" /><t:ItemId Id="msg-2" )"
                                   R"(ChangeKey="mck-2" /><t:ItemId Id="msg-3" ChangeKey="mck-3" /></ItemIds>)"));
    EXPECT_EQ(messages.size(), 2u);

    // A null list or folder makes the call fail, and the text explaining which argument was
    // missing is written to the message out-parameter.
    EXPECT_FALSE(m_communicator->GetMessages(m_folder.get(), nullptr, message, false));
    EXPECT_EQ(message, "Message list is not initialized!");
    EXPECT_FALSE(m_communicator->GetMessages(nullptr, &messages, message, false));
    EXPECT_EQ(message, "Folder is not initialized!");
}

TEST_F(MessagesTest, MarkMoveAndSubFolders)
{
    std::unique_ptr<TEWSMessage> fax;
    QString message;
    ASSERT_TRUE(m_communicator->GetMessageById("msg-1", fax, message)) << message.toStdString();
    // The ChangeKey from the GetItem reply is kept on the message, and later UpdateItem and
    // MoveItem requests send it back.
    ASSERT_EQ(fax->ID().ChangeKey, "mck-1");

    // Unread comes first, then read, so each UpdateItem body must carry the new value and Readed
    // must follow it.
    for (const bool read : {false, true}) {
        ASSERT_TRUE(fax->MarkReaded(read, message)) << message.toStdString();
        EXPECT_EQ(fax->Readed(), read);
        EXPECT_TRUE(bodyOf("UpdateItem").contains(QString("<t:IsRead>%1</t:IsRead>").arg(read ? "true" : "false")));
    }
    // bodyOf returns the last UpdateItem, the one that marked the message read.
    EXPECT_TRUE(bodyOf("UpdateItem").contains(R"(MessageDisposition="SaveOnly" ConflictResolution="AutoResolve")"));

    ASSERT_TRUE(fax->MoveTo(*m_folder, message)) << message.toStdString();
    // The MoveItem body ends with the envelope's closing tag followed by a single space.
    EXPECT_TRUE(bodyOf("MoveItem").endsWith("</soap:Envelope> "));
    EXPECT_TRUE(bodyOf("MoveItem")
                    .contains(R"(<ToFolderId><t:FolderId Id="AAMkAGRyYWZ0cw==" ChangeKey="AQAAABYAAADk"/>)"
                              R"(</ToFolderId><ItemIds><t:ItemId Id="msg-1" ChangeKey="mck-1" /></ItemIds>)"));

    std::unique_ptr<TMessagesFolder> sub;
    // The default FindFolder reply already holds "Drafts", so a shallow search finds it and no
    // CreateFolder is sent.
    ASSERT_TRUE(m_folder->CreateSubFolder("Drafts", sub, message));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->FolderName(), "Drafts");
    EXPECT_TRUE(bodyOf("FindFolder").contains(R"(Traversal="Shallow")"));
    EXPECT_FALSE(operations().contains("CreateFolder"));

    // With FindFolder answered from the empty reply file, the search misses and CreateSubFolder
    // has to send CreateFolder; the ampersand in the name must come out as &amp; in the XML.
    configureBasicAuth({{"replies", QJsonObject{{"FindFolder", QJsonObject{{"file", "FindFolder.empty.xml"}}}}}});
    ASSERT_TRUE(m_folder->CreateSubFolder("Faxes & Co", sub, message)) << message.toStdString();
    EXPECT_EQ(sub->FolderName(), "Faxes & Co");
    // The new folder's Id is taken from the CreateFolder reply.
    EXPECT_EQ(sub->Id().ID, "AAMkAGZheGVz");
    EXPECT_TRUE(
        bodyOf("CreateFolder")
            .contains(R"(<ParentFolderId><t:FolderId Id="AAMkAGRyYWZ0cw==" ChangeKey="AQAAABYAAADk"/></ParentFolderId>)"
                      R"(<Folders><t:Folder><t:DisplayName>Faxes &amp; Co</t:DisplayName></t:Folder></Folders>)"));
}

} // namespace
