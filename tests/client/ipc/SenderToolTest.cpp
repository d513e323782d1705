/*
 * Runs the command-line sender tool against a local frame server that plays the client. For each
 * request the server first broadcasts a status answer carrying another caller's id. Then, 100 ms
 * later, it broadcasts one carrying the id it read from the request, so the tool must skip answers
 * not meant for it. The tool's standard output must be the answer whose id matches its request,
 * and a pipe command without a caller's id must still be sent with one.
 */
#include "client/ipc/PipeMessage.h"
#include "platform/ipc/LocalFrameServer.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Builds a StatusAnswer document with only Status set and the given request id.
QByteArray answer(const QString &status, const QString &requestId)
{
    TPipeMessageParametrs values;
    values.Status = status;
    return BuildPipeAnswer(pakStatusAnswer, values, requestId);
}

} // namespace

// The client sends each pipe answer to every connected client: quorvane-send beside an add-in
// must print the answer to its own request, not the first one that passes by.
TEST(SenderTool, PrintsOnlyTheAnswerToItsOwnRequest)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A raw document is sent as written, so this one reaches the server without any request id.
    const QByteArray rawWithoutId = BuildPipeRequest(QStringLiteral("CheckStatus"));
    ASSERT_TRUE(qvtest::writeFile(folder.filePath("request.xml"), rawWithoutId));

    struct Case
    {
        const char *name;
        QStringList arguments;
        QString expectedStatus;
    };
    const QList<Case> cases{
        {"pipe command", {"pipe", "CheckStatus"}, "Ready"},
        {"pipe command with the caller's id", {"pipe", "CheckStatus", "RequestID=mine-1"}, "Ready"},
        {"raw document without id", {"raw", folder.filePath("request.xml")}, "Not Ready"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case on the same socket path; Close at the end of the case frees it
        // for the next.
        TLocalFrameServer server;
        QString error;
        const QString socketPath = folder.filePath("pipe");
        ASSERT_TRUE(server.Listen(socketPath, true, &error)) << error.toStdString();
        QString seenId;
        server.SetFrameHandler([&](quint64, const QByteArray &frame) {
            TPipeDocument request;
            ASSERT_TRUE(request.Parse(frame));
            seenId = request.Value(kPipeRequestIdElement);
            // Another client's answer first, then, a moment later, the own one.
            server.Broadcast(answer(QStringLiteral("Busy"), QStringLiteral("addin-7")));
            // The delayed send uses the server as its context and copies the id, so it carries
            // this request's id. A request without an id is answered Not Ready with an empty id,
            // which the raw case expects the tool to accept as its own.
            QTimer::singleShot(100, &server, [&server, id = seenId] {
                server.Broadcast(answer(id.isEmpty() ? QStringLiteral("Not Ready") : QStringLiteral("Ready"), id));
            });
        });

        QProcess tool;
        // The tool's own timeout is 20 s and the test waits 30 s, so a tool that never finds its
        // answer exits on its own before the test gives up.
        tool.start(qvtest::programPath("quorvane-send"),
                   QStringList{"--timeout", "20000", "--socket", socketPath} + c.arguments);
        ASSERT_TRUE(tool.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        TPipeDocument printed;
        ASSERT_TRUE(printed.Parse(tool.readAllStandardOutput()));
        EXPECT_EQ(printed.Value("Status").toStdString(), c.expectedStatus.toStdString());
        // The printed answer must carry the very id the server saw, which rules out the Busy
        // answer sent for addin-7.
        EXPECT_EQ(printed.Value(kPipeRequestIdElement).toStdString(), seenId.toStdString());
        if (c.arguments.contains("RequestID=mine-1")) {
            EXPECT_EQ(seenId.toStdString(), "mine-1");
        } else if (c.arguments.first() == "pipe") {
            EXPECT_FALSE(seenId.isEmpty());
        }
        server.Close();
    }
}
