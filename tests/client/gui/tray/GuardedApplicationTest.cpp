#include "client/gui/tray/GuardedApplication.h"

#include "tests/common/LogCapture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {

// Throws from its event handler for the events it is told to, like a slot whose callee raised.
class TThrowingReceiver : public QObject
{
public:
    int handled = 0;
    bool throwNext = true;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (std::exchange(throwNext, false))
            throw std::runtime_error("the settings file cannot be written");
        ++handled;
        return true;
    }
};

} // namespace

// An exception out of an event handler is logged where the event is delivered and goes no further;
// the next event is delivered as ever.
TEST(GuardedApplication, AnExceptionOutOfAnEventHandlerIsLoggedAndTheNextEventIsDelivered)
{
    qvtest::LogCapture log("qv.client");
    TThrowingReceiver receiver;
    receiver.setObjectName(QStringLiteral("printer"));
    const auto deliver = [&](QEvent &event) {
        return TGuardedApplication::Guarded(&receiver, &event,
                                            [&] { return QCoreApplication::instance()->notify(&receiver, &event); });
    };
    QEvent first(QEvent::User);
    bool handled = true;
    EXPECT_NO_THROW(handled = deliver(first));
    EXPECT_FALSE(handled);
    EXPECT_TRUE(log.Joined().contains("the settings file cannot be written")) << log.Joined().toStdString();
    EXPECT_TRUE(log.Joined().contains("printer")) << log.Joined().toStdString();

    QEvent second(QEvent::User);
    EXPECT_TRUE(deliver(second));
    EXPECT_EQ(receiver.handled, 1);
}
