#pragma once

#include "addins/common/AddinPipe.h"
#include "addins/common/ClientMessenger.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/WaitClock.h"
#include "client/ipc/PipeMessage.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace addintest {

// Virtual time: waits only move the clock forward.
class VirtualClock : public IWaitClock
{
public:
    void WaitWithMessages(int ms) override { now += ms; }
    void Sleep(int ms) override
    {
        now += ms;
        sleeps.append(ms);
    }
    qint64 now = 0;
    QList<int> sleeps;
};

class FakeProcesses : public IClientProcesses
{
public:
    bool IsClientRunningForCurrentUser() override
    {
        ++ownerChecks;
        return ownRunning && (!stopsAfterChecks || ownerChecks <= stopsAfterChecks);
    }
    bool IsClientRunning() override { return ownRunning || othersRunning; }
    bool StartClientProcess() override
    {
        ++starts;
        if (startWorks)
            ownRunning = true;
        return startWorks;
    }
    bool ownRunning = true;
    bool othersRunning = false;
    bool startWorks = true;
    int stopsAfterChecks = 0; // the client disappears after this many running tests (0: never)
    int ownerChecks = 0;
    int starts = 0;
};

// One pipe request as the fake client saw it, with the virtual time it was sent.
struct SentDocument
{
    qint64 at;
    TPipeDocument document;
    QString command() const { return document.Command(); }
};

// A client at the far end of the pipe that answers each request through `answer` (no answer when
// it returns an empty array). Answers become readable at the next wait.
class FakePipe : public IAddinPipe
{
public:
    using Answerer = std::function<QList<QByteArray>(const TPipeDocument &request)>;

    FakePipe(const VirtualClock &clock, QList<SentDocument> &sent, Answerer answer, bool connectable)
        : m_clock(clock), m_sent(sent), m_answer(std::move(answer)), m_connectable(connectable)
    {
    }
    bool IsConnected() const override { return m_connected; }
    void Connect(int) override { m_connected = m_connectable; }
    bool Send(const QByteArray &bytes) override
    {
        TPipeDocument document;
        document.Parse(bytes);
        m_sent.append({m_clock.now, document});
        if (m_answer)
            m_pending += m_answer(document);
        return true;
    }
    QList<QByteArray> TakeAnswers() override
    {
        QList<QByteArray> out;
        out.swap(m_pending);
        return out;
    }

private:
    const VirtualClock &m_clock;
    QList<SentDocument> &m_sent;
    Answerer m_answer;
    bool m_connectable;
    bool m_connected = false;
    QList<QByteArray> m_pending;
};

inline QByteArray answerTo(const TPipeDocument &request, TPipeAnswerKind kind, const QString &status)
{
    TPipeMessageParametrs values;
    values.Status = status;
    return BuildPipeAnswer(kind, values, request.Value(kPipeRequestIdElement));
}

// Answers as the client does: CheckStatus with `status`, everything else "Complete".
inline FakePipe::Answerer clientAnswering(const QString &status)
{
    return [status](const TPipeDocument &request) {
        if (request.Command() == QLatin1String("CheckStatus"))
            return QList<QByteArray>{answerTo(request, pakStatusAnswer, status)};
        return QList<QByteArray>{answerTo(request, pakResponseAnswer, kPipeStatusComplete)};
    };
}

} // namespace addintest
