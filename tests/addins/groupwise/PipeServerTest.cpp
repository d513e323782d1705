/*
 * Runs the received-fax open command from the factory through the real local-socket pipe, against
 * a frame server set up inside the test. It checks the two requests that arrive: the status poll,
 * then the ViewIncomingFax document carrying the message ID and the proxy owner's address.
 */
#include "addins/groupwise/CommandFactory.h"
#include "platform/ipc/LocalFrameServer.h"
#include "tests/addins/groupwise/ExtensionFixture.h"

using namespace gwtest;

// The real pipe end of the add-ins against a pipe server playing the client: opening a received
// fax of a proxied mailbox in GroupWise reaches the client as one "ViewIncomingFax" document.
TEST_F(ExtensionFixture, OpeningAReceivedFaxSendsViewIncomingFaxWithTheProxyOwner)
{
    QList<TPipeDocument> received;
    TLocalFrameServer server;
    // Answers each frame on its own connection, echoing the request's id. A CheckStatus poll gets
    // a status answer marked ready, and any other command gets a response answer marked complete.
    server.SetFrameHandler([&](quint64 connection, const QByteArray &frame) {
        TPipeDocument request;
        ASSERT_TRUE(request.Parse(frame));
        received.append(request);
        const bool status = request.Command() == QLatin1String("CheckStatus");
        TPipeMessageParametrs values;
        values.Status = status ? kPipeStatusReady : kPipeStatusComplete;
        server.Send(connection, BuildPipeAnswer(status ? pakStatusAnswer : pakResponseAnswer, values,
                                                request.Value(kPipeRequestIdElement)));
    });
    const QString socket = m_sandbox.path("pipe");
    QString error;
    ASSERT_TRUE(server.Listen(socket, true, &error)) << qPrintable(error);
    // Real socket traffic needs real waits, so the fixture's virtual clock is replaced.
    Extension().clock = std::make_shared<TRealWaitClock>();
    Extension().pipeFactory = [socket] { return std::make_unique<TLocalAddinPipe>(socket); };

    auto message = select("INFAX-77", "Fax Server");
    message->account = std::make_shared<FakeAccount>();
    message->account->proxied = true;
    // The proxied account's owner address, not the sender's, is expected as ProxyAccountID.
    message->account->owner = {"Boss", "boss@example.test"};

    CommandFactory factory;
    std::shared_ptr<Command> command;
    ASSERT_TRUE(factory.BuildCommand("GW.MESSAGE.MAIL.INFAX", "GW#C#OPEN", QVariant(), command));
    ASSERT_NE(command, nullptr);
    command->Execute();

    // Exactly one status poll is sent before the command.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].Command(), "CheckStatus");
    EXPECT_EQ(received[1].Command(), "ViewIncomingFax");
    EXPECT_EQ(received[1].Value("ViewIncomingFax_MessageID"), "INFAX-77");
    EXPECT_EQ(received[1].Value("ViewIncomingFax_ProxyAccountID"), "boss@example.test");
}
