/*
 * Implements the channel's request cycle. QuorvaneClientIsReady starts the client when it is not
 * running, then polls with CheckStatus documents until a StatusAnswer reports ready.
 * SendPipeCommand builds and sends one XML document carrying a fresh request id, and
 * WaitForResponse waits until a complete ResponseAnswer arrives. Answers are only read inside
 * waitWithMessages, which hands each one to PipeClientPipeMessage; that is the only place that
 * sets the ready and response flags.
 */
#include "addins/common/PipeChannel.h"

#include "client/ipc/PipeMessage.h"

#include <QUuid>
#include <QXmlStreamWriter>

// The random channel id makes request ids of different channels differ, so one channel never takes
// another's answers.
TAddinPipeChannel::TAddinPipeChannel(IClientProcesses &processes, IWaitClock &clock, PipeFactory pipeFactory,
                                     TPipeChannelTiming timing)
    : m_processes(processes), m_clock(clock), m_pipeFactory(std::move(pipeFactory)), m_timing(timing),
      m_channelId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    CreatePipeClient();
}

void TAddinPipeChannel::CreatePipeClient()
{
    _pipeClient.reset();
    if (m_pipeFactory)
        _pipeClient = m_pipeFactory();
}

bool TAddinPipeChannel::clientRunning()
{
    return m_timing.ownerCheck ? m_processes.IsClientRunningForCurrentUser() : m_processes.IsClientRunning();
}

void TAddinPipeChannel::waitWithMessages(int ms)
{
    m_clock.WaitWithMessages(ms);
    if (!_pipeClient)
        return;
    const QList<QByteArray> answers = _pipeClient->TakeAnswers();
    for (const QByteArray &answer : answers)
        PipeClientPipeMessage(answer);
}

void TAddinPipeChannel::connectPipe()
{
    if (_pipeClient && !_pipeClient->IsConnected())
        _pipeClient->Connect(kConnectWaitMs);
}

bool TAddinPipeChannel::QuorvaneClientIsReady()
{
    _quorvaneReady = false;
    if (!clientRunning()) {
        if (!m_processes.StartClientProcess())
            return false;
        waitWithMessages(m_timing.startWaitMs);
    }
    // Allows up to 30000 / 200 = 150 polls. Each poll connects if needed, asks for the status, and
    // then collects answers for 200 ms. The loop stops early, returning false, when the client
    // process is gone.
    for (int elapsed = 0; elapsed < kReadinessLimitMs && !_quorvaneReady; elapsed += kReadinessStepMs) {
        if (!clientRunning())
            return false;
        connectPipe();
        if (_pipeClient && _pipeClient->IsConnected())
            SendPipeCommand(QStringLiteral("CheckStatus"), false);
        waitWithMessages(kReadinessStepMs);
    }
    return _quorvaneReady;
}

bool TAddinPipeChannel::SendPipeCommand(const QString &command, bool checkStatus, const Parameters &parameters)
{
    return SendPipeCommand(command, checkStatus, [&parameters](Parameters &out) {
        out = parameters;
        return true;
    });
}

bool TAddinPipeChannel::SendPipeCommand(const QString &command, bool checkStatus, const ParameterSource &source)
{
    _quorvaneResponse = false;
    if (checkStatus && !QuorvaneClientIsReady())
        return false;
    if (!_pipeClient)
        return false;
    connectPipe();
    Parameters parameters;
    if (source && !source(parameters))
        return false;

    // Gives, for example, the channel id plus "-1" for the first request and "-2" for the next, so
    // late answers to an earlier request no longer match.
    m_requestId = m_channelId + QLatin1Char('-') + QString::number(++m_requestCounter);
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.writeStartElement(kPipeRootElement);
    for (const auto &parameter : parameters)
        writer.writeTextElement(parameter.first, parameter.second);
    writer.writeTextElement(kPipeRequestIdElement, m_requestId);
    writer.writeTextElement(QStringLiteral("Command"), command);
    writer.writeEndElement();
    const QByteArray document = QByteArrayLiteral("<?xml version=\"1\" encoding=\"UTF-8\"?>\r\n") + body;

    // Sends only over a connected pipe; when connectPipe failed, nothing is sent and the result is
    // false.
    return _pipeClient->IsConnected() && _pipeClient->Send(document);
}

void TAddinPipeChannel::PipeClientPipeMessage(const QByteArray &answer)
{
    TPipeDocument document;
    if (!document.Parse(answer))
        return;
    // Answers to other channels' requests, and answers without an id, are not ours.
    if (m_requestId.isEmpty() || document.Value(kPipeRequestIdElement) != m_requestId)
        return;
    const QString kind = document.Command();
    if (kind == QLatin1String("StatusAnswer"))
        _quorvaneReady = document.Value(QStringLiteral("Status")) == kPipeStatusReady;
    else if (kind == QLatin1String("ResponseAnswer") && document.Value(QStringLiteral("Status")) == kPipeStatusComplete)
        _quorvaneResponse = true;
}

bool TAddinPipeChannel::WaitForResponse()
{
    // With a 100 ms step this is at most 150 waits, 15000 ms in all. With the 200 ms step of the
    // Outlook timing it is 75 waits.
    for (int elapsed = 0; elapsed < kResponseLimitMs && !_quorvaneResponse; elapsed += m_timing.responseStepMs)
        waitWithMessages(m_timing.responseStepMs);
    return _quorvaneResponse;
}
