/*
 * Tests for TCacheThread, which fetches one message by id on its own thread, copies its fields,
 * saves its attachments to files and hands the result over through TakeResultCacheMessage. Most
 * cases run against a simulated post office in a sandbox. A hand-made account, whose attachment
 * requests interruption while it is being saved, checks that a stopped run reports neither success
 * nor an error and leaves no file behind. Other cases cover a missing id, a message without
 * attachments, a null account, and a result nobody takes being deleted with the thread.
 */
#include "client/viewer/CacheThread.h"
#include "commons_clients/system/FolderHelpers.h"
#include "tests/client/common/ViewerFixture.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// A message whose attachments ask the reading thread to stop while the first one is saved.
class InterruptingAttachment : public IGWAttachment
{
public:
    explicit InterruptingAttachment(QStringList &saved) : m_saved(saved) {}
    QString Filename() override { return QStringLiteral("page.tif"); }
    int ObjType() override { return kGWAttachmentFile; }
    void Save(const QString &path) override
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("page");
        m_saved << path;
        // Called on the cache thread itself, so the request stops that thread; the test expects
        // the run to end after this first file.
        QThread::currentThread()->requestInterruption();
    }
    void Delete() override {}

private:
    // A reference to the account's list, so every attachment made through the chain records into
    // the same list the test reads.
    QStringList &m_saved;
};

class InterruptingAttachments : public IGWAttachments
{
public:
    explicit InterruptingAttachments(QStringList &saved) : m_saved(saved) {}
    // Two attachments, so stopping after the first shows up as exactly one saved path.
    int Count() override { return 2; }
    // A new attachment for any index, all recording into the same list.
    IGWAttachmentPtr Item(int) override { return std::make_shared<InterruptingAttachment>(m_saved); }
    IGWAttachmentPtr Add(const QString &) override { return nullptr; }

private:
    QStringList &m_saved;
};

class InterruptingMessage : public IGWMessage
{
public:
    explicit InterruptingMessage(QStringList &saved) : m_saved(saved) {}
    QString MessageID() override { return QStringLiteral("M1"); }
    QString Subject() override { return QStringLiteral("Two pages"); }
    void SetSubject(const QString &) override {}
    QString BodyText() override { return QStringLiteral("Von: 0301234567"); }
    void SetBodyText(const QString &) override {}
    QString FromText() override { return QString(); }
    void SetFromText(const QString &) override {}
    TGWAddress Sender() override { return {}; }
    QDateTime CreationDate() override { return {}; }
    int BoxType() override { return gwbIncoming; }
    QString ClassName() override { return kInFax; }
    void SetRead(bool) override {}
    void SetViewName(const QString &) override {}
    std::shared_ptr<IGWRecipients> Recipients() override { return nullptr; }
    std::shared_ptr<IGWAttachments> Attachments() override
    {
        return std::make_shared<InterruptingAttachments>(m_saved);
    }
    void Send() override {}
    IGWMessagePtr Forward() override { return nullptr; }
    void Delete() override {}

private:
    QStringList &m_saved;
};

class InterruptingAccount : public IGWAccount
{
public:
    QStringList saved;
    std::shared_ptr<IGWAddressBooks> AddressBooks() override { return nullptr; }
    IGWFolderPtr Mailbox() override { return nullptr; }
    IGWFolderPtr WorkFolder() override { return nullptr; }
    std::shared_ptr<IGWFolders> AllFolders() override { return nullptr; }
    IGWMessagesPtr AllMessages() override { return nullptr; }
    TGWAddress Owner() override { return {}; }
    // Any id yields the interrupting message, so the thread's M1 needs no real lookup.
    IGWMessagePtr GetMessage(const QString &) override { return std::make_shared<InterruptingMessage>(saved); }
    IGWAccountPtr Proxy(const QString &) override { return nullptr; }
    std::shared_ptr<IGWTrash> Trash() override { return nullptr; }
};

// Waits up to 30 seconds for the run. A fatal assertion here returns only from this helper, so the
// calling test goes on with its checks.
void runToEnd(TCacheThread &thread)
{
    thread.start();
    ASSERT_TRUE(thread.wait(30000));
}

} // namespace

TEST(CacheThread, ReadsFieldsAndSavesEveryAttachment)
{
    qvtest::Sandbox box;
    auto office = PostOffice();
    TGWSimMessage fax = ReceivedFax("0301234567", "Order 17", QDateTime::currentDateTime());
    // The test expects the fax's own attachment first, named fax.tif, then this text file, whose
    // contents must be saved unchanged.
    fax.Attachments << TGWSimAttachment{QStringLiteral("terms.txt"), "terms"};
    const QString id = office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, fax);

    TCacheThread thread(id, Login(office));
    runToEnd(thread);
    ASSERT_TRUE(thread.IsSuccess()) << qPrintable(thread.ErrorMessage());
    std::unique_ptr<TCachedMessage> cached = thread.TakeResultCacheMessage();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->MessageId, id);
    EXPECT_EQ(cached->ClassName, kInFax);
    EXPECT_EQ(cached->Subject, "Order 17");
    EXPECT_TRUE(cached->BodyText.startsWith("Von: 0301234567"));
    ASSERT_EQ(cached->Attachment.size(), 2);
    EXPECT_EQ(cached->Attachment[0].OriginalFileName, "fax.tif");
    EXPECT_TRUE(cached->Attachment[0].SaveFileName.endsWith(".tif"));
    EXPECT_EQ(cached->Attachment[1].OriginalFileName, "terms.txt");
    EXPECT_EQ(qvtest::readFile(cached->Attachment[1].SaveFileName), "terms");
    // DeleteFiles must remove the saved tif and also the file that PdfTwin names for it.
    cached->DeleteFiles();
    EXPECT_FALSE(QFileInfo::exists(cached->Attachment[0].SaveFileName));
    EXPECT_FALSE(QFileInfo::exists(TCachedMessage::PdfTwin(cached->Attachment[0].SaveFileName)));
}

TEST(CacheThread, MissingIdFailsNamingTheErrorClass)
{
    qvtest::Sandbox box;
    auto office = PostOffice();
    // An id the simulator does not hold, so the run fails and its message must start with the
    // exception class name.
    TCacheThread thread(QStringLiteral("GONE.QVSIM.PO1"), Login(office));
    runToEnd(thread);
    EXPECT_FALSE(thread.IsSuccess());
    EXPECT_TRUE(thread.ErrorMessage().startsWith("TGroupWiseException: ")) << qPrintable(thread.ErrorMessage());
    EXPECT_FALSE(thread.TakeResultCacheMessage());
}

TEST(CacheThread, MessageWithoutAttachmentsSucceedsEmpty)
{
    qvtest::Sandbox box;
    auto office = PostOffice();
    const QString id = office->AddMessage(kUser, TGroupWiseSimulator::kMailbox,
                                          ReceivedFax("0301234567", "Cover only", QDateTime::currentDateTime(), false));
    TCacheThread thread(id, Login(office));
    runToEnd(thread);
    EXPECT_TRUE(thread.IsSuccess());
    std::unique_ptr<TCachedMessage> cached = thread.TakeResultCacheMessage();
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->Attachment.isEmpty());
}

TEST(CacheThread, InterruptionBetweenAttachmentsEndsWithoutSuccessAndKeepsNoFile)
{
    qvtest::Sandbox box;
    auto account = std::make_shared<InterruptingAccount>();
    TCacheThread thread(QStringLiteral("M1"), account);
    runToEnd(thread);
    EXPECT_FALSE(thread.IsSuccess());
    // An interrupted run is no error: success is false and the message is empty, unlike the
    // missing-id case.
    EXPECT_TRUE(thread.ErrorMessage().isEmpty());
    EXPECT_FALSE(thread.TakeResultCacheMessage());
    // Only the first attachment was saved, and it was removed again.
    ASSERT_EQ(account->saved.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(account->saved.first()));
}

TEST(CacheThread, NoAccountEndsWithoutSuccess)
{
    // Without an account the run ends with neither success nor a message.
    TCacheThread thread(QStringLiteral("M1"), nullptr);
    runToEnd(thread);
    EXPECT_FALSE(thread.IsSuccess());
    EXPECT_TRUE(thread.ErrorMessage().isEmpty());
}

TEST(CacheThread, AResultNobodyTookIsDeletedWithTheThread)
{
    qvtest::Sandbox box;
    auto office = PostOffice();
    const QString id = office->AddMessage(kUser, TGroupWiseSimulator::kMailbox,
                                          ReceivedFax("0301234567", "Orphan", QDateTime::currentDateTime()));
    const QDir temp(GetSystemTempPath());
    // Files in the temp folder before the run; the block below destroys the thread without taking
    // its result.
    const QStringList before = temp.entryList(QDir::Files);
    {
        TCacheThread thread(id, Login(office));
        runToEnd(thread);
        ASSERT_TRUE(thread.IsSuccess());
        EXPECT_GT(temp.entryList(QDir::Files).size(), before.size());
    }
    // Leaving the block deletes the files of the untaken result, so the listing matches the one
    // from before.
    EXPECT_EQ(temp.entryList(QDir::Files), before);
}
