#pragma once

#include "addins/common/AddinPipe.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/WaitClock.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// What one user action of an owner came to; the host is told nothing, the simulators tell it.
enum class TCommandOutcome { NotRun, NotSent, NoCompletion, Completed };

// How an owner of a channel waits and which running test it uses.
struct TPipeChannelTiming
{
    // Wait after starting the client, before the first status poll.
    int startWaitMs = 10000;
    // Step of the completion wait.
    int responseStepMs = 100;
    // True: only a client of this user counts as running.
    bool ownerCheck = true;

    static TPipeChannelTiming GroupWiseExtension() { return {10000, 100, true}; }
    static TPipeChannelTiming OutlookAddin() { return {5000, 200, false}; }
};

// One add-in command channel to the running client: starts the client when needed, polls it until
// its mail connection is open, sends one command document and waits for its completion answer.
// Every request carries a request id of this channel; only answers that echo it count, so an
// answer to another add-in's request never ends this channel's wait.
class TAddinPipeChannel
{
public:
    using PipeFactory = std::function<std::unique_ptr<IAddinPipe>()>;
    using Parameters = QList<QPair<QString, QString>>;

    static constexpr int kReadinessLimitMs = 30000;
    static constexpr int kReadinessStepMs = 200;
    static constexpr int kResponseLimitMs = 15000;
    static constexpr int kConnectWaitMs = 1000;

    TAddinPipeChannel(IClientProcesses &processes, IWaitClock &clock, PipeFactory pipeFactory,
                      TPipeChannelTiming timing = TPipeChannelTiming::GroupWiseExtension());

    // (Re)creates the pipe client.
    void CreatePipeClient();
    bool QuorvaneClientIsReady();
    // Fills the parameters of a command from its message source; false when the source is missing
    // (nothing is sent then).
    using ParameterSource = std::function<bool(Parameters &parameters)>;

    // Clears the completion flag, then, with `checkStatus`, makes the client ready (nothing is sent
    // when it is not), builds the document (parameters in order, then the request id, then Command)
    // and sends it. The owners send every user action through here, so a completion of an earlier
    // command never ends the wait of a later one.
    bool SendPipeCommand(const QString &command, bool checkStatus, const Parameters &parameters = {});
    // The same, with the parameters read from their source only once the client is ready.
    bool SendPipeCommand(const QString &command, bool checkStatus, const ParameterSource &source);
    // One answer document of the pipe.
    void PipeClientPipeMessage(const QByteArray &answer);
    bool WaitForResponse();

    // A command of this owner is running; the owner ignores a second one.
    bool _blockAction = false;
    bool _quorvaneReady = false;
    bool _quorvaneResponse = false;

    // The request id of the last document sent.
    QString LastRequestId() const { return m_requestId; }

private:
    bool clientRunning();
    void waitWithMessages(int ms);
    void connectPipe();

    IClientProcesses &m_processes;
    IWaitClock &m_clock;
    PipeFactory m_pipeFactory;
    TPipeChannelTiming m_timing;
    std::unique_ptr<IAddinPipe> _pipeClient;
    QString m_channelId;
    quint64 m_requestCounter = 0;
    QString m_requestId;
};
