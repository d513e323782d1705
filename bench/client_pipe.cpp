// Pipe "CheckStatus" round trips against a running client: one client in a row (latency and
// rate), then 50 clients with 100 commands each at once (every answer must arrive).
#include "bench/BenchClientProcess.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TBenchSandbox sandbox;
    TBenchClient client;
    if (client.Start() < 0) {
        std::fprintf(stderr, "the client did not start\n");
        return 1;
    }
    const QString pipe = ClientPipeSocketPath();
    const QByteArray request = BuildPipeRequest("CheckStatus");

    TLocalFrameClient one;
    if (!one.Connect(pipe, 2000))
        return 1;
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
            std::fprintf(stderr, "round trip %d failed\n", i);
            return 1;
        }
        latencies.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    one.Disconnect();
    std::sort(latencies.begin(), latencies.end());
    std::printf("one client, %d CheckStatus round trips\n", rounds);
    std::printf("  median %.3f ms, p99 %.3f ms, max %.3f ms, %.0f requests/s\n", latencies[rounds / 2],
                latencies[rounds * 99 / 100], latencies.back(), rounds / seconds);

    const int clients = 50;
    const int perClient = 100;
    std::atomic<int> connected{0};
    std::atomic<int> failures{0};
    std::atomic<long> answersReceived{0};
    std::vector<std::thread> threads;
    QElapsedTimer burst;
    burst.start();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            TLocalFrameClient mine;
            if (!mine.Connect(pipe, 5000)) {
                ++failures;
                return;
            }
            ++connected;
            while (connected < clients)
                std::this_thread::yield();
            // Answers go to every connected client: each request is answered by the first
            // StatusAnswer that arrives after it, as the add-ins do.
            int answered = 0;
            for (int i = 0; i < perClient; ++i) {
                QByteArray frame;
                if (!mine.SendFrame(request, 10000) || !mine.ReadFrame(frame, 10000)) {
                    ++failures;
                    return;
                }
                ++answered;
                ++answersReceived;
            }
            // Drain what other clients' requests brought, then leave.
            QByteArray frame;
            while (mine.ReadFrame(frame, 200))
                ++answersReceived;
            if (answered != perClient)
                ++failures;
        });
    }
    for (auto &thread : threads)
        thread.join();
    std::printf("%d clients x %d commands at once: %d failures, %ld answer documents received, %.2f s\n", clients,
                perClient, failures.load(), answersReceived.load(), burst.nsecsElapsed() / 1e9);
    client.Stop();
    return failures.load() == 0 ? 0 : 1;
}
