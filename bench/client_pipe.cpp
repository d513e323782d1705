// Pipe "CheckStatus" round trips against a running client and, in the same run, against a bare
// Qt local-socket server that speaks the same framing and answers every request with the same
// document to every connected client (the pipe's fan-out): one client in a row (latency, rate),
// then 50 clients with 100 round trips each at once. Then what slow or idle peers cost the client:
// its memory while three clients never read, and the latency beside idle connections.
//
//   bench_client_pipe                 both servers, all figures
//   bench_client_pipe --echo PATH     only the bare server (started by the run itself)
#include "bench/BenchClientProcess.h"
#include "bench/ProcessMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Figures
{
    double medianMs = 0;
    double p99Ms = 0;
    double perSecond = 0;
    double burstSeconds = 0;
    int failures = 0;
};

// The bare server: Qt's local server, the 4-byte length framing, a fixed answer to everyone.
int runEchoServer(const QString &path)
{
    const QByteArray answer =
        BuildPipeAnswer(pakStatusAnswer, TPipeMessageParametrs{kPipeStatusNotReady, QString(), QString()});
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(answer.size()), frame.data());
    frame += answer;
    QLocalServer server;
    QLocalServer::removeServer(path);
    if (!server.listen(path))
        return 1;
    std::vector<QLocalSocket *> sockets;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            sockets.push_back(socket);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, [&, socket, buffer] {
                buffer->append(socket->readAll());
                while (buffer->size() >= 4) {
                    const quint32 length = qFromBigEndian<quint32>(buffer->constData());
                    if (buffer->size() < qsizetype(4 + length))
                        break;
                    buffer->remove(0, qsizetype(4 + length));
                    for (QLocalSocket *each : sockets)
                        each->write(frame);
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, [&, socket] {
                sockets.erase(std::find(sockets.begin(), sockets.end(), socket));
                socket->deleteLater();
            });
        }
    });
    return QCoreApplication::exec();
}

Figures measure(const QString &pipe)
{
    Figures figures;
    const QByteArray request = BuildPipeRequest("CheckStatus");
    TLocalFrameClient one;
    if (!one.Connect(pipe, 2000)) {
        figures.failures = 1;
        return figures;
    }
    QByteArray answer;
    for (int i = 0; i < 200; ++i) // warm-up
        one.SendFrame(request, 2000), one.ReadFrame(answer, 2000);
    const int rounds = 5000;
    std::vector<double> latencies;
    latencies.reserve(rounds);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!one.SendFrame(request, 2000) || !one.ReadFrame(answer, 2000)) {
            ++figures.failures;
            return figures;
        }
        latencies.push_back(timer.nsecsElapsed() / 1e6);
    }
    figures.perSecond = rounds / (total.nsecsElapsed() / 1e9);
    one.Disconnect();
    std::sort(latencies.begin(), latencies.end());
    figures.medianMs = latencies[rounds / 2];
    figures.p99Ms = latencies[rounds * 99 / 100];

    const int clients = 50;
    const int perClient = 100;
    std::atomic<int> connected{0};
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    QElapsedTimer burst;
    burst.start();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            TLocalFrameClient mine;
            if (!mine.Connect(pipe, 5000)) {
                ++failures;
                ++connected;
                ++finished;
                return;
            }
            ++connected;
            while (connected < clients)
                std::this_thread::yield();
            // Every answer goes to every client: each request is answered by the first answer
            // that arrives after it, as the add-ins do.
            QByteArray frame;
            for (int i = 0; i < perClient; ++i) {
                if (!mine.SendFrame(request, 10000) || !mine.ReadFrame(frame, 10000)) {
                    ++failures;
                    break;
                }
            }
            ++finished;
            // Stay until all are done, so that every server fans out to the same clients; answers
            // still on their way are not waited for.
            while (finished < clients)
                std::this_thread::yield();
        });
    }
    for (auto &thread : threads)
        thread.join();
    figures.burstSeconds = burst.nsecsElapsed() / 1e9;
    figures.failures += failures.load();
    return figures;
}

void print(const char *name, const Figures &f)
{
    std::printf("%-12s one client: median %.3f ms, p99 %.3f ms, %.0f requests/s; 50x100 at once: %.3f s, "
                "%d failures\n",
                name, f.medianMs, f.p99Ms, f.perSecond, f.burstSeconds, f.failures);
}

// Memory of the client while three connected clients never read their answers.
void slowReaders(const QString &pipe, qint64 pid, int requests)
{
    std::vector<std::unique_ptr<QLocalSocket>> sleepers;
    for (int i = 0; i < 3; ++i) {
        sleepers.push_back(std::make_unique<QLocalSocket>());
        sleepers.back()->connectToServer(pipe);
        sleepers.back()->waitForConnected(2000);
    }
    const long before = residentKilobytes(pid);
    const QByteArray request = BuildPipeRequest("CheckStatus");
    TLocalFrameClient one;
    one.Connect(pipe, 2000);
    QByteArray answer;
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < requests; ++i)
        if (!one.SendFrame(request, 2000) || !one.ReadFrame(answer, 2000))
            ++failed;
    const long after = residentKilobytes(pid);
    int stillConnected = 0;
    for (auto &sleeper : sleepers)
        stillConnected += sleeper->state() == QLocalSocket::ConnectedState && sleeper->waitForReadyRead(0) ? 1 : 0;
    std::printf("3 clients that never read, %d CheckStatus: client %ld kB -> %ld kB resident, %.1f s, "
                "%d failed\n",
                requests, before, after, timer.nsecsElapsed() / 1e9, failed);
}

// Round trip of one client beside `idle` connections that do nothing but read.
void idleConnections(const QString &pipe, int idle)
{
    std::vector<std::unique_ptr<TLocalFrameClient>> others;
    for (int i = 0; i < idle; ++i) {
        others.push_back(std::make_unique<TLocalFrameClient>());
        others.back()->Connect(pipe, 2000);
    }
    const QByteArray request = BuildPipeRequest("CheckStatus");
    TLocalFrameClient one;
    one.Connect(pipe, 2000);
    QByteArray answer;
    std::vector<double> latencies;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!one.SendFrame(request, 5000) || !one.ReadFrame(answer, 5000))
            break;
        latencies.push_back(timer.nsecsElapsed() / 1e6);
        if (i % 20 == 19) // let the idle ones take their answers
            for (auto &other : others)
                while (other->TryTakeFrame(answer)) {
                }
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("beside %d idle connections: median round trip %.3f ms (%zu of 200 answered)\n", idle,
                latencies.empty() ? -1.0 : latencies[latencies.size() / 2], latencies.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--echo"))
        return runEchoServer(arguments[2]);

    TBenchSandbox sandbox;
    TBenchClient client;
    if (client.Start() < 0) {
        std::fprintf(stderr, "the client did not start\n");
        return 1;
    }
    const QString pipe = ClientPipeSocketPath();
    const Figures ours = measure(pipe);

    QProcess echo;
    const QString echoPath = QFileInfo(pipe).absolutePath() + "/bare-echo";
    echo.start(QCoreApplication::applicationFilePath(), {"--echo", echoPath});
    TLocalFrameClient probe;
    for (int i = 0; i < 200 && !probe.Connect(echoPath, 50); ++i)
        QThread::msleep(10);
    probe.Disconnect();
    const Figures bare = measure(echoPath);
    echo.kill();
    echo.waitForFinished();

    print("client", ours);
    print("bare Qt", bare);
    std::printf("ratio client/bare: median %.2f, rate %.2f, burst %.2f\n", ours.medianMs / bare.medianMs,
                ours.perSecond / bare.perSecond, ours.burstSeconds / bare.burstSeconds);

    const int requests = qEnvironmentVariableIntValue("QV_BENCH_SLOW_READER_REQUESTS");
    slowReaders(pipe, client.Pid(), requests > 0 ? requests : 200000);
    for (const int idle : {100, 250})
        idleConnections(pipe, idle);
    client.Stop();
    return ours.failures == 0 && bare.failures == 0 ? 0 : 1;
}
