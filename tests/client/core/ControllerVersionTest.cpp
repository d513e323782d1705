/*
 * Checks CheckClientVersion, which gives -1 only for an IP connection whose server answers with a
 * minimum above the client's own version. Every other case yields 1: no IP connection, no answer,
 * a blank minimum, no own version, or a minimum that is equal after trimming or lower.
 */
#include "client/core/FaxClientController.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

TEST(ControllerVersion, ClientOlderThanTheServersMinimumIsRefused)
{
    struct Case
    {
        bool isIP;
        std::optional<QString> minimum; // none: the server cannot be asked
        QString own;
        int result;
    } cases[] = {
        {false, QString("9.0.0.0"), "6.0.0.0", 1}, {true, std::nullopt, "6.0.0.0", 1},
        {true, QString("  "), "6.0.0.0", 1},       {true, QString("9.0.0.0"), "", 1},
        {true, QString("6.0.0.1"), "6.0.0.0", -1}, {true, QString(" 6.0.0.0\r\n"), "6.0.0.0", 1},
        {true, QString("5.9.9.9"), "6.0.0.0", 1},
    };
    qvtest::Sandbox sandbox;
    auto factory = std::make_shared<TFakeTransportFactory>();
    auto dialogs = std::make_shared<TRecordingDialogs>();
    for (const Case &c : cases) {
        // Each case builds its own services and controller; the lambdas capture the case by
        // reference, which stays valid while the controller lives inside the loop body.
        TClientControllerServices services = TestControllerServices(sandbox.path("work/"), factory, dialogs);
        services.GetIsIP = [&c] { return c.isIP; };
        services.GetMinClientVersion = [&c](QString &minimum) {
            minimum = c.minimum.value_or(QString());
            return c.minimum.has_value();
        };
        services.ProgramVersion = [&c] { return c.own; };
        TFaxClientController controller(services);
        EXPECT_EQ(controller.CheckClientVersion(), c.result)
            << c.isIP << " " << c.minimum.value_or("-").toStdString() << " " << c.own.toStdString();
    }
}
