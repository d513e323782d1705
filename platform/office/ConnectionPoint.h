#pragma once

#include <QList>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <stdexcept>

// Host objects (items, selections, command bars, buttons, event sources) are handed out as
// std::shared_ptr, the counterpart of the host's reference-counted objects: whoever holds a handle
// keeps the object alive, so an add-in that keeps one across a wait never calls into freed memory
// when the host drops the thing meanwhile. A host whose underlying thing is gone keeps the object
// callable and answers with THostError. A null handle means "none".

// An error the host object model reports for a call; its text is the host's message. A host
// reached over a connection names the failures of the connection itself, which the add-ins show
// in the user's language.
class THostError : public std::runtime_error
{
public:
    enum TReason {
        Other,
        // The document the command works on was closed in the host.
        DocumentClosed,
        // The host did not answer in time.
        NoAnswer,
        // The host closed the connection: it has ended.
        Ended,
        // The connection broke off (broken pipe, reset); the text says how.
        Broken,
        // The connection to the host was given up before.
        Disconnected,
        // The host refused to merge a record, also when asked again.
        MergeRefused,
    };
    // The host can no longer be reached: the command cannot go on.
    bool HostLost() const
    {
        return m_reason == NoAnswer || m_reason == Ended || m_reason == Broken || m_reason == Disconnected;
    }
    explicit THostError(const std::string &what, TReason reason = Other, int record = 0)
        : std::runtime_error(what), m_reason(reason), m_record(record)
    {
    }
    explicit THostError(const char *what, TReason reason = Other) : std::runtime_error(what), m_reason(reason) {}
    TReason Reason() const { return m_reason; }
    // The record a refused merge names (one of several merged at once); 0 when it names none.
    int Record() const { return m_record; }

private:
    TReason m_reason;
    int m_record = 0;
};

// Arguments of a late-bound event call as the host passes them: `args` in reverse declaration
// order (the last declared argument first), by-reference arguments as pointers to the caller's
// value; `namedArgDispIds` names the positions of the first entries when the caller names them.
struct TDispParams
{
    QList<QVariant *> args;
    QList<qint32> namedArgDispIds;
};

namespace DispResult {
inline constexpr qint32 Ok = 0;
inline constexpr qint32 MemberNotFound = qint32(0x80020003u);
inline constexpr qint32 ParamNotFound = qint32(0x80020004u);
inline constexpr qint32 NotImplemented = qint32(0x80004001u);
} // namespace DispResult

// Flags of an event call; only method calls can be sunk.
namespace DispFlags {
inline constexpr quint16 Method = 1;
inline constexpr quint16 PropertyGet = 2;
} // namespace DispFlags

// The receiving end of late-bound event calls.
class IEventDispatch
{
public:
    virtual ~IEventDispatch() = default;
    virtual qint32 Invoke(qint32 dispId, quint16 flags, TDispParams &params) = 0;
};

// One event interface of a source object; the source calls every advised dispatch.
class IConnectionPoint
{
public:
    virtual ~IConnectionPoint() = default;
    // The cookie for Unadvise; throws THostError when the point refuses the sink.
    virtual quint32 Advise(IEventDispatch *sink) = 0;
    // Throws THostError for an unknown cookie.
    virtual void Unadvise(quint32 cookie) = 0;
};

// An object that raises events. Null for an event interface it does not raise. The point belongs
// to the container and lives as long as it: a sink keeps the container's handle while advised.
class IConnectionPointContainer
{
public:
    virtual ~IConnectionPointContainer() = default;
    virtual IConnectionPoint *FindConnectionPoint(const QUuid &eventInterface) = 0;
};
