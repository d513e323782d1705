/*
 * Gives the GroupWise add-in tests a recording client messenger and a fixture that swaps the
 * extension's global services around each test. SetUp saves the global services and fills them
 * with fake processes, a virtual clock, the recording messenger, a fake manager and a pipe factory
 * whose pipes record every request into `sent`. TearDown puts the saved services back. Tests pick
 * messages with select and read the non-status commands through commands().
 */
#pragma once

#include "addins/groupwise/ExtensionServices.h"
#include "commons_clients/settings/Settings.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/addins/groupwise/FakeGroupWiseClient.h"
#include "tests/common/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace gwtest {

class FakeMessenger : public IClientMessenger
{
public:
    bool ClientWindowExists() override { return true; }
    // Records each message text in `sent` and answers 0. The other parameters are ignored.
    std::optional<qint64> Send(const QString &message, qint64, qint64, int, const QString &) override
    {
        sent << message;
        return 0;
    }
    QStringList sent;
};

// The extension in a sandbox, set to GroupWise, with a client that runs and answers every request,
// in virtual time; the requests the client got are in `sent`.
class ExtensionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before any field is replaced, so TearDown can restore the global services and
        // later tests never see these fakes.
        m_saved = Extension();
        SetAccountType(0);
        processes = std::make_shared<addintest::FakeProcesses>();
        clock = std::make_shared<addintest::VirtualClock>();
        messenger = std::make_shared<FakeMessenger>();
        manager = std::make_shared<FakeManager>();
        TExtensionServices &services = Extension();
        services.processes = processes;
        services.clock = clock;
        services.messenger = messenger;
        services.C3POManager = manager;
        services.libraryPath = QStringLiteral("/opt/quorvane/lib/Quorvane_C3PO.so");
        // Every pipe shares the fixture's clock and `sent` list, so requests from all pipes land
        // in one list. TearDown replaces this factory, so the captured fixture is not used after
        // the test.
        services.pipeFactory = [this] {
            return std::make_unique<addintest::FakePipe>(*clock, sent, addintest::clientAnswering("Ready"), true);
        };
    }
    void TearDown() override { Extension() = m_saved; }

    // The commands (not the status polls) the client got.
    QStringList commands() const
    {
        QStringList out;
        // Status polls are dropped: requests CheckStatus, ViewIncomingFax give
        // ["ViewIncomingFax"].
        for (const addintest::SentDocument &request : sent)
            if (request.command() != QLatin1String("CheckStatus"))
                out << request.command();
        return out;
    }

    std::shared_ptr<FakeMessage> select(const QString &id, const QString &senderName = QString())
    {
        auto message = std::make_shared<FakeMessage>();
        message->id = id;
        message->sender = {senderName, senderName.toLower() + QStringLiteral("@example.test")};
        manager->selected.push_back(message);
        return message;
    }

    qvtest::Sandbox m_sandbox;
    TExtensionServices m_saved;
    std::shared_ptr<addintest::FakeProcesses> processes;
    std::shared_ptr<addintest::VirtualClock> clock;
    std::shared_ptr<FakeMessenger> messenger;
    std::shared_ptr<FakeManager> manager;
    QList<addintest::SentDocument> sent;
};

} // namespace gwtest
