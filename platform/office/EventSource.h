#pragma once

#include "platform/office/ConnectionPoint.h"

#include <QList>
#include <QMap>
#include <QVariant>

// An object that raises late-bound events to the sinks advised to it, as the host's objects do,
// for programs and tests that play the host. Its one connection point serves every event
// interface.
class TEventSource : public IConnectionPointContainer, public IConnectionPoint
{
public:
    IConnectionPoint *FindConnectionPoint(const QUuid &) override { return this; }
    quint32 Advise(IEventDispatch *sink) override
    {
        m_sinks.insert(++m_next, sink);
        return m_next;
    }
    void Unadvise(quint32 cookie) override
    {
        if (!m_sinks.remove(cookie))
            throw THostError("Unknown connection");
    }
    int SinkCount() const { return int(m_sinks.size()); }

    // Calls every advised sink with the arguments in declaration order and returns them as the
    // sinks left them (by-reference arguments may have changed).
    QList<QVariant> Raise(qint32 dispId, QList<QVariant> arguments)
    {
        TDispParams params;
        for (qsizetype i = arguments.size() - 1; i >= 0; --i)
            params.args.append(&arguments[i]);
        const QList<IEventDispatch *> advised = m_sinks.values();
        for (IEventDispatch *sink : advised)
            sink->Invoke(dispId, DispFlags::Method, params);
        return arguments;
    }

private:
    QMap<quint32, IEventDispatch *> m_sinks;
    quint32 m_next = 0;
};
