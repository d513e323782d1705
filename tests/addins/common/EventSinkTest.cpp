#include "addins/common/ArgumentMap.h"
#include "addins/common/CommandBarsEventSink.h"
#include "addins/common/CommandButtonEventSink.h"

#include <QMap>

#include <gtest/gtest.h>
#include <vector>

namespace {

class FakePoint : public IConnectionPoint
{
public:
    quint32 Advise(IEventDispatch *sink) override
    {
        // Models a host that refuses the connection: the text appears after the sink's own prefix
        // in Connect's error.
        if (refuse)
            throw THostError("advise refused");
        // Cookies start at 1 and grow with each advise, so no cookie repeats.
        sinks.insert(++next, sink);
        return next;
    }
    void Unadvise(quint32 cookie) override
    {
        // Counted before the lookup, so an unadvise of an unknown cookie is counted and then
        // throws.
        ++unadvised;
        if (!sinks.remove(cookie))
            throw THostError("unknown cookie");
    }
    // Raises the event on every advised sink.
    qint32 raise(qint32 dispId, TDispParams &params)
    {
        // Only the last sink's result is returned, and with no sink advised the result is Ok.
        qint32 result = DispResult::Ok;
        for (IEventDispatch *sink : std::as_const(sinks))
            result = sink->Invoke(dispId, DispFlags::Method, params);
        return result;
    }
    QMap<quint32, IEventDispatch *> sinks;
    quint32 next = 0;
    int unadvised = 0;
    bool refuse = false;
};

class FakeButton : public ICommandBarButton
{
public:
    IConnectionPoint *FindConnectionPoint(const QUuid &) override { return nullptr; }
    QString Tag() const override { return QStringLiteral("{tag}"); }
    void SetTag(const QString &) override {}
    void SetTooltipText(const QString &) override {}
    void SetStyle(int) override {}
    void SetPicture(const QString &) override {}
    void Delete() override {}
};

class FakeSource : public IConnectionPointContainer
{
public:
    // The point is found only for the interface in raised. By default that is the button sink's
    // interface, so a TCommandBarsEventSink finds nothing unless raised is changed.
    IConnectionPoint *FindConnectionPoint(const QUuid &iid) override { return iid == raised ? &point : nullptr; }
    QUuid raised = TCommandButtonEventSink::kEventInterface;
    FakePoint point;
};

} // namespace

TEST(ArgumentMap, PositionsAndNamedArguments)
{
    QVariant a, b, c;
    struct Row
    {
        const char *name;
        QList<QVariant *> args;
        QList<qint32> named;
        bool ok;
        std::vector<int> map;
    };
    const Row rows[] = {
        {"none", {}, {}, true, {}},
        {"reverse order", {&a, &b, &c}, {}, true, {2, 1, 0}},
        {"first entry named as position 1", {&a, &b}, {1}, true, {1, 0}},
        {"named beyond the arguments", {&a, &b}, {2}, false, {}},
        {"negative position", {&a}, {-1}, false, {}},
        {"more names than arguments", {&a}, {0, 0}, false, {}},
    };
    for (const Row &row : rows) {
        // Preset to {99} so each row also proves the map is replaced: failing rows must leave it
        // empty. Without names, arguments arrive in reverse, so three give {2, 1, 0}. Naming
        // position 1 for the first of two gives {1, 0}. A name at or past the count, a negative
        // one, or more names than arguments fails.
        QList<int> map{99};
        EXPECT_EQ(ArgumentMap::BuildArgumentMap({row.args, row.named}, map), row.ok) << row.name;
        // Compared as vectors: Qt compares an empty list with a null pointer.
        EXPECT_EQ(std::vector<int>(map.begin(), map.end()), row.map) << row.name;
    }
}

TEST(EventSinks, ClickReachesTheCallbackAndCancelDefaultTheHost)
{
    auto sourceHandle = std::make_shared<FakeSource>();
    FakeSource &source = *sourceHandle;
    TCommandButtonEventSink sink;
    std::shared_ptr<ICommandBarButton> seen;
    // The callback keeps the button and sets cancel, so both directions of the click arguments are
    // checked.
    sink.FOnClick = [&seen](const std::shared_ptr<ICommandBarButton> &button, bool &cancel) {
        seen = button;
        cancel = true;
    };
    sink.Connect(sourceHandle);
    ASSERT_TRUE(sink.IsConnected());

    // The host's button, which the host lets go of while the sink still holds it.
    auto button = std::make_shared<FakeButton>();
    QVariant buttonArg = QVariant::fromValue(std::shared_ptr<ICommandBarButton>(button));
    QVariant cancelArg = false;
    // Cancel comes first and the button second, the reverse of their declared order, as the host
    // passes them.
    TDispParams params{{&cancelArg, &buttonArg}, {}}; // reverse declaration order
    EXPECT_EQ(source.point.raise(TCommandButtonEventSink::kClickDispId, params), DispResult::Ok);
    EXPECT_EQ(seen, button);
    EXPECT_TRUE(cancelArg.toBool());
    // After the argument and the test's own pointer are dropped, only the pointer the callback
    // kept is left. Tag() still answering shows that the button object is still alive.
    buttonArg.clear();
    button.reset();
    EXPECT_EQ(seen->Tag(), "{tag}");

    // Events the sink does not know, and calls that are no method calls.
    EXPECT_EQ(source.point.raise(7, params), DispResult::MemberNotFound);
    try {
        sink.Invoke(1, DispFlags::PropertyGet, params);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "TCommandButtonEventSink only supports sinking of method calls!");
    }
    // A click without its arguments is refused, not read past the list.
    TDispParams empty;
    // A click with no parameters returns ParamNotFound instead of reaching the callback.
    EXPECT_EQ(source.point.raise(TCommandButtonEventSink::kClickDispId, empty), DispResult::ParamNotFound);
}

TEST(EventSinks, ConnectingAndDisconnecting)
{
    // Sources outlive their sinks, as the host keeps a connected source alive.
    auto sourceHandle = std::make_shared<FakeSource>();
    auto barsHandle = std::make_shared<FakeSource>();
    FakeSource &source = *sourceHandle;
    FakeSource &barsSource = *barsHandle;
    barsSource.raised = TCommandBarsEventSink::kEventInterface;
    {
        TCommandButtonEventSink sink;
        sink.Connect(sourceHandle);
        // The second Connect unadvises the first cookie, leaving one advised sink and one
        // unadvise.
        sink.Connect(sourceHandle); // reconnecting drops the first connection
        EXPECT_EQ(source.point.sinks.size(), 1);
        EXPECT_EQ(source.point.unadvised, 1);
    }
    // Destroying a connected sink unadvises it, which brings the count to 2.
    EXPECT_TRUE(source.point.sinks.isEmpty()); // destroying unadvises
    EXPECT_EQ(source.point.unadvised, 2);

    {
        TCommandButtonEventSink unconnected;
    }
    // A sink that never connected unadvises nothing when destroyed.
    EXPECT_EQ(source.point.unadvised, 2);

    // Returns Connect's exception text, or an empty string when Connect succeeds.
    const auto connectError = [](TBaseSink &sink, const std::shared_ptr<IConnectionPointContainer> &target) {
        try {
            sink.Connect(target);
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    TCommandBarsEventSink bars;
    // The source offers only the button interface, so the bars sink finds no point. Its message
    // starts with its class name and "\r", and it stays unconnected.
    EXPECT_TRUE(connectError(bars, sourceHandle).startsWith("Unable to connect TCommandBarsEventSink.\r"));
    EXPECT_FALSE(bars.IsConnected());
    source.point.refuse = true;
    TCommandButtonEventSink refused;
    // The host's refusal text follows the "\r" after the prefix.
    EXPECT_EQ(connectError(refused, sourceHandle), "Unable to connect TCommandButtonEventSink.\radvise refused");

    // An unadvise the source refuses still ends the connection without an error.
    source.point.refuse = false;
    TCommandButtonEventSink sink;
    sink.Connect(sourceHandle);
    // Clearing the point's sinks makes Unadvise throw "unknown cookie", and Disconnect still ends
    // the connection.
    source.point.sinks.clear();
    sink.Disconnect();
    EXPECT_FALSE(sink.IsConnected());

    int updates = 0;
    // OnUpdate carries no arguments, and each raise calls _OnUpdate once.
    bars._OnUpdate = [&updates] { ++updates; };
    bars.Connect(barsHandle);
    TDispParams none;
    EXPECT_EQ(barsSource.point.raise(TCommandBarsEventSink::kOnUpdateDispId, none), DispResult::Ok);
    EXPECT_EQ(updates, 1);
}
