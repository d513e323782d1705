/*
 * Checks how the GroupWise transport finds and reads messages through the simulator: looking up a
 * message by id with an optional proxied account, turning a message into a TMailObject with its
 * file attachments written to a folder, saving or deleting single attachments, and reading the
 * owner's details. Helpers build file attachments and list the files written under a folder, so
 * tests can tell exactly what reached the disk.
 */
#include "tests/transports/groupwise/GroupWiseTransportFixture.h"

#include "commons_clients/texts/DateTimeNumber.h"

#include <QDirIterator>

namespace {

// By default the attachment is of the file type. Other ObjType values let a test check which
// attachments are skipped.
TGWSimAttachment file(const QString &name, const QByteArray &bytes, int objType = kGWAttachmentFile)
{
    TGWSimAttachment attachment;
    attachment.FileName = name;
    attachment.Bytes = bytes;
    attachment.ObjType = objType;
    return attachment;
}

// Lists files, hidden ones included, as paths relative to `folder`, sorted, so a comparison
// ignores iteration order and also catches files in subfolders.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST_F(GroupWiseTransportTest, MessageLookup)
{
    sim->AddFolder(kAnna, "Team faxes", kGWSharedToMe);
    sim->AddAccount("Carl", "carl@example.org");
    sim->GrantProxy(kAnna, kBoss);
    const QString own = sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, message("own"));
    const QString draft = sim->AddMessage(kAnna, TGroupWiseSimulator::kWorkFolder, message("draft", gwbDraft));
    const QString shared = sim->AddMessage(kAnna, "Team faxes", message("shared"));
    const QString bosses = sim->AddMessage(kBoss, TGroupWiseSimulator::kMailbox, message("boss"));
    const QString carls = sim->AddMessage("carl@example.org", TGroupWiseSimulator::kMailbox, message("carl"));

    struct Case
    {
        const char *name;
        QString id;
        QString parent;
        bool found;
        QString subject;
        bool isDraft;
        bool blockBrowseFaxes;
        qint32 errorId;
    };
    // `parent` names a proxied account to search, and an empty value means the user's own mailbox.
    // Not-found cases give -1, but an unknown id inside a proxied account gives -104 with an
    // exception-style message. A message from another user's mailbox is not found without its
    // parent.
    const Case cases[] = {
        {"own message", own, {}, true, "own", false, false, 0},
        {"own draft", draft, {}, true, "draft", true, false, 0},
        {"folder shared to the user", shared, {}, true, "shared", false, true, 0},
        {"proxied account", bosses, kBoss, true, "boss", false, false, 0},
        {"another user's message", bosses, {}, false, {}, false, true, -1},
        {"account without proxy right", carls, "carl@example.org", false, {}, false, false, -1},
        {"unknown id", "M404", {}, false, {}, false, true, -1},
        {"unknown id in the proxied account", "M404", kBoss, false, {}, false, false, -104},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IGWMessagePtr mail;
        // Both out-parameters start at the opposite of the expected value, so the checks prove the
        // call wrote them.
        bool isDraft = true;
        bool block = !c.blockBrowseFaxes;
        TErrorObject error;
        EXPECT_EQ(transport->FindMail(c.id, c.parent, mail, isDraft, error, block), c.found);
        EXPECT_EQ(bool(mail), c.found);
        EXPECT_EQ(mail ? mail->Subject() : QString(), c.subject);
        EXPECT_EQ(isDraft, c.isDraft);
        EXPECT_EQ(block, c.blockBrowseFaxes);
        EXPECT_EQ(error.FErrorId, c.errorId);
        if (c.errorId == -1) {
            EXPECT_EQ(error.FErrorMessage, text(209) + ": id=" + c.id);
        } else if (c.errorId == -104) {
            EXPECT_TRUE(error.FErrorMessage.endsWith("(" + text(200) + " TGroupWiseTransport.GetMailById)."))
                << error.FErrorMessage.toStdString();
        }

        QVariant variant;
        // The QVariant overload has to agree with FindMail on whether the message exists.
        transport->GetMailById(c.id, c.parent, variant, error, block);
        EXPECT_EQ(bool(GroupWiseObjects::MessageOf(variant)), c.found);
    }
}

TEST_F(GroupWiseTransportTest, GetMessageByIdGivesTheRecordWithItsFileAttachmentsSaved)
{
    TGWSimMessage mail = message("Your order", gwbIncoming,
                                 {file("order.pdf", "%PDF order"), file("MIME.822", "raw"), file("text.HTM", "<p>"),
                                  file("What?.txt", "question"), file("note.lnk", "link", 3)});
    mail.BodyText = "See attached.";
    mail.FromText = "Dora Sales";
    mail.Sender = TGWAddress{"Dora", "dora@example.org"};
    mail.Created = QDateTime(QDate(2026, 12, 1), QTime(12, 0));
    const QString id = sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, mail);
    const QString folder = sandbox.path("cache") + "/";
    QDir().mkpath(folder);

    TMailObject record;
    TErrorObject error;
    bool block = true;
    // `block` starts true so the check below proves the call resets it.
    ASSERT_TRUE(transport->GetMessageById(id, folder, record, error, block)) << error.FErrorMessage.toStdString();
    EXPECT_FALSE(block);
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.Subject, "Your order");
    EXPECT_EQ(record.Sender, "Dora");
    EXPECT_EQ(record.Email, "dora@example.org");
    EXPECT_EQ(record.BodyText, "See attached.");
    EXPECT_EQ(record.FromText, "Dora Sales");
    EXPECT_DOUBLE_EQ(record.CreationDate, DateTimeToNumber(mail.Created));
    EXPECT_EQ(record.Attachments, QStringList({folder + "order.pdf", folder + "What_.txt"}));
    EXPECT_EQ(qvtest::readFile(folder + "What_.txt"), "question");
    EXPECT_EQ(filesBelow(folder), QStringList({"What_.txt", "order.pdf"}));

    // A null variant fails with -104 and also clears the attachment list left from the earlier
    // call.
    EXPECT_FALSE(transport->ConvertMailToMailObject(QVariant(), folder, record, error));
    EXPECT_EQ(error.FErrorId, -104);
    EXPECT_TRUE(record.Attachments.isEmpty());
}

TEST_F(GroupWiseTransportTest, HostileAttachmentNamesStayInsideTheFolder)
{
    // Each attachment's bytes are its own name, so reading a saved file shows which attachment it
    // came from.
    const QStringList names = {"../../evil.txt", "..\\..\\evil.txt", "/etc/passwd", "..",      ".", "",
                               "dir/",           "a/../../b.txt",    "same.pdf",    "SAME.pdf"};
    QList<TGWSimAttachment> attachments;
    for (const QString &name : names)
        attachments << file(name, name.toUtf8());
    const QString id =
        sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, message("hostile", gwbIncoming, attachments));
    const QString folder = sandbox.path("cache/message") + "/";
    QDir().mkpath(folder);

    TMailObject record;
    TErrorObject error;
    bool block = false;
    ASSERT_TRUE(transport->GetMessageById(id, folder, record, error, block)) << error.FErrorMessage.toStdString();
    // Directory parts are stripped with both slash kinds as separators, and names left empty or
    // made only of dots become "attachment". A name that clashes, ignoring case, with one already
    // saved gets " (n)" before its extension. For example, "..\\..\\evil.txt" reduces to evil.txt,
    // which is taken, so it becomes "evil (2).txt".
    const QStringList expected = {"evil.txt",       "evil (2).txt",   "passwd", "attachment", "attachment (2)",
                                  "attachment (3)", "attachment (4)", "b.txt",  "same.pdf",   "SAME (2).pdf"};
    QStringList saved;
    for (const QString &path : record.Attachments) {
        EXPECT_EQ(QFileInfo(path).absolutePath() + "/", folder) << path.toStdString();
        saved << QFileInfo(path).fileName();
    }
    EXPECT_EQ(saved, expected);
    // Nothing was written anywhere else, and every attachment kept its own bytes.
    EXPECT_EQ(filesBelow(sandbox.path("cache")).size(), names.size());
    EXPECT_FALSE(QFile::exists(sandbox.path("evil.txt")));
    EXPECT_EQ(qvtest::readFile(folder + "SAME (2).pdf"), "SAME.pdf");

    // Single attachments are found under the same names.
    const QString target = sandbox.path("one.bin");
    // The saved, de-duplicated name finds the attachment, and case does not matter.
    ASSERT_TRUE(transport->SaveAttachmentFromMail(id, "same (2).PDF", target, error));
    EXPECT_EQ(qvtest::readFile(target), "SAME.pdf");
    ASSERT_TRUE(transport->SaveAttachmentFromMail(id, "evil (2).txt", target, error));
    EXPECT_EQ(qvtest::readFile(target), "..\\..\\evil.txt");
}

TEST_F(GroupWiseTransportTest, SingleAttachments)
{
    const QString id = sim->AddMessage(kAnna, TGroupWiseSimulator::kWorkFolder,
                                       message("stored", gwbDraft, {file("a.pdf", "A"), file("b.pdf", "B")}));
    TErrorObject error;
    // An unknown attachment name fails with -1 before anything is created at the target.
    EXPECT_FALSE(transport->SaveAttachmentFromMail(id, "c.pdf", sandbox.path("c.pdf"), error));
    EXPECT_EQ(error.FErrorId, -1);
    EXPECT_EQ(error.FErrorMessage, text(205) + ": \"c.pdf\"");
    EXPECT_FALSE(QFile::exists(sandbox.path("c.pdf")));

    error = TErrorObject();
    EXPECT_FALSE(transport->DeleteAttachmentFromMail(id, "c.pdf", error));
    EXPECT_EQ(error.FErrorId, -1);
    EXPECT_EQ(error.FErrorMessage, text(205) + ": \"c.pdf\"");
    // Deleting matches the name without regard to case.
    ASSERT_TRUE(transport->DeleteAttachmentFromMail(id, "A.PDF", error));
    const QList<TGWSimAttachment> left = sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder)[0].Attachments;
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].FileName, "b.pdf");

    sim->ThrowOn("Attachment.Save", "disk full");
    error = TErrorObject();
    EXPECT_FALSE(transport->SaveAttachmentFromMail(id, "b.pdf", sandbox.path("b.pdf"), error));
    EXPECT_EQ(error.FErrorId, -1);
    // An exception during the save is reported with -1 and the exception text at the start of the
    // message.
    EXPECT_TRUE(error.FErrorMessage.startsWith("TGroupWiseException: disk full"));
    EXPECT_FALSE(transport->SaveAttachmentFromMail("M404", "b.pdf", sandbox.path("b.pdf"), error));
    EXPECT_EQ(error.FErrorMessage, text(209) + ": id=M404");
}

TEST_F(GroupWiseTransportTest, OwnerInfo)
{
    TOwnerInfo owner;
    TErrorObject error;
    ASSERT_TRUE(transport->GetOwnerInfo(owner, error, true));
    EXPECT_EQ(owner.DisplayName, "Anna Berg");
    EXPECT_EQ(owner.EmailAddress, kAnna);

    sim->ThrowOn("Account.Owner", "busy");
    // With `false` as the last argument, an exception while reading the owner still returns true,
    // but leaves the name empty.
    EXPECT_TRUE(transport->GetOwnerInfo(owner, error, false));
    EXPECT_TRUE(owner.DisplayName.isEmpty());

    // Without an account there is no owner to report.
    transport->DestroyConnect();
    owner.DisplayName = "stale";
    // The call clears the stale name before it fails.
    EXPECT_FALSE(transport->GetOwnerInfo(owner, error, false));
    EXPECT_TRUE(owner.DisplayName.isEmpty());
    EXPECT_EQ(error.FErrorId, -101);
    EXPECT_EQ(error.FErrorMessage, text(203));
}

} // namespace
