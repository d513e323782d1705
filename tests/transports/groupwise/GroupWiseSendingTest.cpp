/*
 * Drives TGroupWiseTransport against a TGroupWiseSimulator that the fixture installs as the
 * current GroupWise environment, then inspects the simulator: the spool of sent records, an
 * account's mailbox and work folder, its trash ids and the commands given to the commander.
 * Sending, storing in the work folder, removing from trash and connecting are each checked for
 * what they leave behind. Failures are checked for the exact error id, message and level in
 * TErrorObject. The table-driven tests build a fresh simulator for every case and reconnect the
 * fixture's transport to it, so no case sees what an earlier one made.
 */
#include "tests/transports/groupwise/GroupWiseTransportFixture.h"

#include "transports/core/TransportLayerFactory.h"

#include <functional>

namespace {

// Expected FErrorMessage for an exception caught inside a transport or connector method: the
// exception's message, language text 200 and the qualified method name, in the shape the tests
// compare against.
QString caught(const QString &message, const QString &where)
{
    return QStringLiteral("TGroupWiseException: %1 (%2 %3).").arg(message, GetLanguageText(200), where);
}

// Builds the fax every test sends: fixed subject, body, sender text, one fax number as Recipients
// and the fax view name; only the attachment paths vary.
TMailObject fax(const QStringList &attachments = {})
{
    TMailObject mail;
    mail.Subject = "Order 17";
    mail.BodyText = "Please confirm.";
    mail.FromText = "Sales";
    mail.Recipients = "+49 30 1234";
    mail.ViewName = "Fax.View";
    mail.Attachments = attachments;
    return mail;
}

TEST_F(GroupWiseTransportTest, SendMailLeavesOneSpoolRecordAndAnEmptyMailboxAndTrash)
{
    const QString page = writeFile("work/page1.tif", "II*page one");
    QString id;
    TErrorObject error;
    // The id starts empty, so SendMail has to make a new message and hand its id back.
    ASSERT_TRUE(transport->SendMail(id, fax({page}), error)) << error.FErrorMessage.toStdString();
    EXPECT_FALSE(id.isEmpty());
    const QList<TGWSentRecord> spool = sim->Spool();
    ASSERT_EQ(spool.size(), 1);
    EXPECT_EQ(spool[0].ClassName, "GW.MESSAGE.MAIL.FAX");
    // The single number in Recipients arrives as a one-element recipient list.
    EXPECT_EQ(spool[0].Recipients, QStringList{"+49 30 1234"});
    EXPECT_EQ(spool[0].Subject, "Order 17");
    EXPECT_EQ(spool[0].BodyText, "Please confirm.");
    EXPECT_EQ(spool[0].FromText, "Sales");
    ASSERT_EQ(spool[0].Attachments.size(), 1);
    // Only the file name reaches the record, not the sandbox directories of work/page1.tif; the
    // bytes are the file's content.
    EXPECT_EQ(spool[0].Attachments[0].FileName, "page1.tif");
    EXPECT_EQ(spool[0].Attachments[0].Bytes, "II*page one");
    // After sending, neither the mailbox nor the trash keeps the sent message.
    EXPECT_TRUE(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox).isEmpty());
    EXPECT_TRUE(sim->TrashIds(kAnna).isEmpty());
    // Since the simulator was made, the commander has received exactly one command, Refresh().
    EXPECT_EQ(sim->CommanderCommands(), QStringList{"Refresh()"});
}

TEST_F(GroupWiseTransportTest, SendMailUsesAStoredDraftAndNothingElse)
{
    // A draft in the work folder and an incoming mail in the mailbox; only the draft may be reused
    // when its id is passed in.
    const QString draft = sim->AddMessage(kAnna, TGroupWiseSimulator::kWorkFolder, message("stored", gwbDraft));
    const QString incoming = sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, message("incoming"));
    TMailObject mail = fax();
    // With the subject cleared, the spooled record carries the subject Fax message instead.
    mail.Subject.clear();

    QString id = draft;
    TErrorObject error;
    ASSERT_TRUE(transport->SendMail(id, mail, error));
    // Passing a draft's id sends that draft, so the id comes back unchanged.
    EXPECT_EQ(id, draft);
    EXPECT_TRUE(sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder).isEmpty()); // sent and cleaned up
    ASSERT_EQ(sim->Spool().size(), 1);
    EXPECT_EQ(sim->Spool()[0].Subject, "Fax message");

    // Not a draft: a new fax message, the incoming one untouched.
    id = incoming;
    // The same mail and error object are reused; a non-draft id makes SendMail create a new
    // message, so the id changes and the spool grows to two records.
    ASSERT_TRUE(transport->SendMail(id, mail, error));
    EXPECT_NE(id, incoming);
    ASSERT_EQ(sim->Spool().size(), 2);
    EXPECT_EQ(sim->Spool()[1].ClassName, "GW.MESSAGE.MAIL.FAX");
    ASSERT_EQ(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox).size(), 1);
    EXPECT_EQ(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox)[0].Subject, "incoming");
    EXPECT_TRUE(sim->TrashIds(kAnna).isEmpty());
}

// GroupWise takes the fax in Send: the fax's record hears of it just before, under the message's
// id, and hears it was taken only when Send came back.
TEST_F(GroupWiseTransportTest, TheSendIsRecordedJustBeforeItAndTakenOnlyAfterIt)
{
    // Runs once with Send succeeding and once with Send throwing broken, showing that EndGoing is
    // called in both runs and Accepted only in the first.
    const struct
    {
        const char *name;
        bool sendRaises;
    } cases[] = {{"taken", false}, {"refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass sets the fault on Message.Send anew, because the same simulator serves both
        // passes.
        sim->ThrowOn("Message.Send", c.sendRaises ? "broken" : "");
        TMailObject mail = fax();
        QStringList recorded;
        qsizetype spooledBeforeEnd = -1;
        int accepted = 0;
        qsizetype spooledWhenAccepted = -1;
        // EndGoing records the id it is given and the spool size at that moment; returning true
        // lets the send go on.
        mail.EndGoing = [&](const QString &messageId) {
            recorded << messageId;
            spooledBeforeEnd = sim->Spool().size();
            return true;
        };
        // Accepted counts its calls and notes the spool size at the moment it fires.
        mail.Accepted = [&] {
            ++accepted;
            spooledWhenAccepted = sim->Spool().size();
        };
        // Spool size before the call; both passes share one simulator, so the second pass starts
        // at one.
        const qsizetype spooled = sim->Spool().size();
        QString id;
        TErrorObject error;
        EXPECT_EQ(transport->SendMail(id, mail, error), !c.sendRaises) << error.FErrorMessage.toStdString();
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_FALSE(recorded[0].isEmpty());
        EXPECT_EQ(recorded[0], id);
        // Equal to the size before the call: EndGoing ran before Send put the record into the
        // spool.
        EXPECT_EQ(spooledBeforeEnd, spooled);
        EXPECT_EQ(accepted, c.sendRaises ? 0 : 1);
        if (!c.sendRaises) {
            // One record more: Accepted ran only after Send had spooled the fax.
            EXPECT_EQ(spooledWhenAccepted, spooled + 1);
        }
    }
}

TEST_F(GroupWiseTransportTest, FailuresOfSendingStoringAndTrash)
{
    const QString refused = writeFile("work/refused.pdf", "%PDF");
    // One row per failure. arrange plants the fault on the fresh simulator, act makes the single
    // call and returns its result, and the remaining fields are the expected result, error id,
    // message and level; leavesNothing says whether the trash must be empty afterwards.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<bool(TErrorObject &)> act;
        bool result;
        qint32 id;
        QString message;
        TErrorLevel level;
        bool leavesNothing = true;
    };
    // send and store wrap a mail into an act that starts from an empty id, so a new message is
    // made each time; the mail is captured by value because the fax() temporaries that build the
    // rows are gone by the time the act runs.
    const auto send = [this](const TMailObject &mail) {
        return [this, mail](TErrorObject &error) {
            QString id;
            return transport->SendMail(id, mail, error);
        };
    };
    const auto store = [this](const TMailObject &mail) {
        return [this, mail](TErrorObject &error) {
            QString id;
            return transport->SaveMailInWorkFolder(id, mail, error);
        };
    };
    // fault builds an arrange step that makes the named simulator member throw broken.
    const auto fault = [this](const char *member) { return [this, member] { sim->ThrowOn(member, "broken"); }; };
    TMailObject unrecordable = fax();
    // A fax whose EndGoing refuses to record the send; its row expects the send to fail with text
    // 90800.
    unrecordable.EndGoing = [](const QString &) { return false; };
    // Error ids depend on the call as well as the fault. Messages.Add throwing gives -1 when
    // sending but -104 when storing. A missing account or a missing message object gives -101 in
    // both, and RemoveFromTrash reports 0.
    const Case cases[] = {
        {"send without account", [this] { transport->Connector()->Disconnect(); }, send(fax()), false, -101, text(203),
         elCritical},
        {"send, no message made", fault("Messages.Add"), send(fax()), false, -1,
         caught("broken", "TGroupWiseTransport.FindOrCreateMail"), elCritical},
        {"send, attachment refused", [this] { sim->RefuseAttachment("refused.pdf"); }, send(fax({refused})), false, -1,
         caught(text(205) + ": " + refused, "TGroupWiseTransport.FillMessageFields"), elCritical},
        {"send, no message object", [this] { sim->AnswerNothingOn("Messages.Add"); }, send(fax()), false, -101,
         text(20024), elCritical},
        {"send raises", fault("Message.Send"), send(fax()), false, -104,
         caught("broken", "TGroupWiseTransport.SendMail"), elCritical},
        {"send, record not writable", [] {}, send(unrecordable), false, -1, text(90800), elCritical},
        // The fax went out: the missing trash entry is only a warning, so nobody sends it twice.
        {"sent, no trash entry", [this] { sim->SetSendLeavesTrashEntry(false); }, send(fax()), true, -1, text(214),
         elWarning},
        {"store without account", [this] { transport->Connector()->Disconnect(); }, store(fax()), false, -101,
         text(203), elCritical},
        {"store, no message made", fault("Messages.Add"), store(fax()), false, -104,
         caught("broken", "TGroupWiseTransport.FindOrCreateFaxMessageInWorkFolder"), elCritical},
        {"store, no message object", [this] { sim->AnswerNothingOn("Messages.Add"); }, store(fax()), false, -101,
         text(20024), elCritical},
        // The new message cannot be named, so it cannot be taken out of the trash either.
        {"store raises", fault("Message.MessageID"), store(fax()), false, -104,
         caught("broken", "TGroupWiseTransport.SaveMailInWorkFolder"), elCritical, false},
        {"store, fields refused", fault("Message.Read"), store(fax()), false, -1,
         caught("broken", "TGroupWiseTransport.FillMessageFields"), elCritical},
        {"trash entry missing", [] {}, [this](TErrorObject &e) { return transport->RemoveFromTrash("M9", e); }, false,
         0, text(214), elCritical},
        {"trash raises", fault("TrashEntries.ItemEx"),
         [this](TErrorObject &e) { return transport->RemoveFromTrash("M9", e); }, false, 0,
         caught("broken", "TGroupWiseTransport.RemoveFromTrash"), elCritical},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new simulator holding one account and installs it before
        // reconnecting the fixture's transport, so the faults and messages of earlier cases are
        // gone.
        sim = TGroupWiseSimulator::Create();
        sim->AddAccount("Anna Berg", kAnna);
        TGroupWiseEnvironment::SetCurrent(std::make_shared<TGroupWiseSimulatorEnvironment>(sim));
        TErrorObject error;
        ASSERT_TRUE(transport->Connector()->Connect(error));
        c.arrange();
        // Reset after Connect, so the checks below see only what act reported.
        error = TErrorObject();
        EXPECT_EQ(c.act(error), c.result);
        EXPECT_EQ(error.FErrorId, c.id);
        EXPECT_EQ(error.FErrorMessage, c.message);
        EXPECT_EQ(error.FErrorLevel, c.level);
        // Nothing made by a failed call stays behind.
        EXPECT_TRUE(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox).isEmpty());
        EXPECT_TRUE(sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder).isEmpty());
        // Only the store raises row expects an entry left in the trash; every other row expects
        // the trash empty.
        EXPECT_EQ(sim->TrashIds(kAnna).isEmpty(), c.leavesNothing);
    }
}

TEST_F(GroupWiseTransportTest, ConnectFailures)
{
    // Each row breaks one step of connecting and gives the FErrorMessage expected from it.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString message;
    };
    const Case cases[] = {
        {"not installed", [this] { sim->SetInstalled(false); }, text(202)},
        {"login gives no account", [this] { sim->SetLoginFails(true); }, text(201)},
        {"login raises", [this] { sim->ThrowOn("Session.Login", "window closed"); },
         caught("window closed", "TGroupWiseConnector.ConnectAcrossLogin")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim = TGroupWiseSimulator::Create();
        sim->AddAccount("Anna Berg", kAnna);
        TGroupWiseEnvironment::SetCurrent(std::make_shared<TGroupWiseSimulatorEnvironment>(sim));
        // The fault is planted before Connect, while the transport from SetUp is still open on the
        // previous simulator.
        c.arrange();
        TErrorObject error;
        EXPECT_FALSE(transport->Connector()->Connect(error));
        // A failed Connect leaves the connector closed even though SetUp had opened it.
        EXPECT_FALSE(transport->Connector()->IsConnectionOpen());
        EXPECT_EQ(error.FErrorMessage, c.message);
        QVariant session;
        // Without an open connection, GetSession fails with -101, whichever step broke.
        EXPECT_FALSE(transport->Connector()->GetSession(session, error));
        EXPECT_EQ(error.FErrorId, -101);
    }
}

TEST_F(GroupWiseTransportTest, AStoredFaxThatCouldNotBeSentIsKept)
{
    const QString draft = sim->AddMessage(kAnna, TGroupWiseSimulator::kWorkFolder, message("stored", gwbDraft));
    // The refused attachment makes SendMail fail; the draft must stay in the work folder under its
    // id, with nothing trashed or spooled.
    sim->RefuseAttachment("refused.pdf");
    QString id = draft;
    TErrorObject error;
    EXPECT_FALSE(transport->SendMail(id, fax({writeFile("refused.pdf", "x")}), error));
    const QList<TGWSimMessage> kept = sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Id, draft);
    EXPECT_TRUE(sim->TrashIds(kAnna).isEmpty());
    EXPECT_TRUE(sim->Spool().isEmpty());
}

TEST_F(GroupWiseTransportTest, AttachmentsOfTheSameName)
{
    // first is passed twice, again has the same name and bytes in another directory, and other
    // differs from them in the case of its name and in its bytes.
    const QString first = writeFile("a/scan.pdf", "first file");
    const QString again = writeFile("b/scan.pdf", "first file");
    const QString other = writeFile("c/SCAN.pdf", "another file");
    QString id;
    TErrorObject error;
    ASSERT_TRUE(transport->SendMail(id, fax({first, first, again, other}), error));
    ASSERT_EQ(sim->Spool().size(), 1);
    const QList<TGWSimAttachment> sent = sim->Spool()[0].Attachments;
    // Worked through: first, first and again collapse into one scan.pdf, while SCAN.pdf is renamed
    // SCAN (2).pdf instead of dropped, which leaves two attachments.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].FileName, "scan.pdf");
    EXPECT_EQ(sent[0].Bytes, "first file");
    EXPECT_EQ(sent[1].FileName, "SCAN (2).pdf"); // another file is not dropped
    EXPECT_EQ(sent[1].Bytes, "another file");
}

TEST_F(GroupWiseTransportTest, StoringMakesANewSavedFaxAndReplacesAStoredOneOnlyAfterSuccess)
{
    const QString page = writeFile("page.tif", "new page");
    QString id;
    TErrorObject error;
    // With an empty id, storing makes a new saved-fax message in the work folder.
    ASSERT_TRUE(transport->SaveMailInWorkFolder(id, fax({page}), error));
    QList<TGWSimMessage> work = sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder);
    ASSERT_EQ(work.size(), 1);
    EXPECT_EQ(work[0].Id, id);
    // A stored fax gets its own class, is marked read, keeps the view name and carries no
    // recipients; nothing is spooled.
    EXPECT_EQ(work[0].ClassName, "GW.MESSAGE.MAIL.SAVEDFAX");
    EXPECT_TRUE(work[0].Read);
    EXPECT_EQ(work[0].ViewName, "Fax.View");
    EXPECT_TRUE(work[0].Recipients.isEmpty());
    EXPECT_TRUE(sim->Spool().isEmpty());

    // Storing again replaces the stored fax and its attachments.
    const QString storedId = id;
    const QString page2 = writeFile("page2.tif", "second");
    ASSERT_TRUE(transport->SaveMailInWorkFolder(id, fax({page2}), error));
    // The id is new and the work folder still holds a single message, so the earlier stored fax
    // was removed.
    EXPECT_NE(id, storedId);
    work = sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder);
    ASSERT_EQ(work.size(), 1);
    EXPECT_EQ(work[0].Id, id);
    ASSERT_EQ(work[0].Attachments.size(), 1);
    EXPECT_EQ(work[0].Attachments[0].FileName, "page2.tif");

    // A failed store keeps the fax stored before.
    sim->RefuseAttachment("refused.pdf");
    const QString keptId = id;
    // The refused attachment fails the store, the id passed in comes back unchanged, and the
    // earlier fax keeps its attachment bytes.
    EXPECT_FALSE(transport->SaveMailInWorkFolder(id, fax({writeFile("refused.pdf", "x")}), error));
    EXPECT_EQ(id, keptId);
    work = sim->Messages(kAnna, TGroupWiseSimulator::kWorkFolder);
    ASSERT_EQ(work.size(), 1);
    EXPECT_EQ(work[0].Id, keptId);
    EXPECT_EQ(work[0].Attachments[0].Bytes, "second");

    // Received and sent messages are never overwritten.
    for (int box : {gwbIncoming, gwbOutgoing}) {
        QString received = sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, message("mail", box));
        const QString original = received;
        ASSERT_TRUE(transport->SaveMailInWorkFolder(received, fax(), error));
        EXPECT_NE(received, original);
        EXPECT_EQ(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox).last().Id, original);
    }
}

TEST_F(GroupWiseTransportTest, FactoryMakesAnUnconnectedGroupWiseTransport)
{
    std::unique_ptr<TAbstractTransportLayer> layer;
    TErrorObject error;
    // For GWConnection the factory hands back the GroupWise layer, not yet connected.
    ASSERT_TRUE(ITransportLayerFactory::CreateTransportLayer(GWConnection, layer, error));
    ASSERT_TRUE(dynamic_cast<TGroupWiseTransport *>(layer.get()));
    EXPECT_EQ(layer->GetConnectionType(), GWConnection);
    EXPECT_FALSE(layer->Connector()->IsConnectionOpen());
    // CreateConnect opens the connection through the environment the fixture installed, and
    // DestroyConnect closes it again.
    ASSERT_TRUE(layer->CreateConnect(error)) << error.FErrorMessage.toStdString();
    EXPECT_TRUE(layer->Connector()->IsConnectionOpen());
    layer->DestroyConnect();
    EXPECT_FALSE(layer->Connector()->IsConnectionOpen());
}

} // namespace
