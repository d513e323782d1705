// From program start to the first answered CheckStatus on the pipe (splash off), and the resident
// memory once idle, against a bare Qt Widgets program with a local server (bench_bare_qt_server)
// started the same way, in alternating rounds of the same run. The client has a fax server set, as
// once it is set up; without one (a first start) it opens the settings window at start, whose
// memory is shown apart.
#include "bench/BenchClientProcess.h"
#include "bench/ProcessMemory.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct TStart
{
    double ms = -1; // until the first answer
    long idleKb = -1;
};

// Starts a program, asks CheckStatus until it answers, optionally waits until it is idle and
// reads its memory, then ends it.
TStart measure(const QString &program, const QStringList &arguments, bool readMemory)
{
    TStart result;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const QString pipe = ClientPipeSocketPath();
    const QByteArray request = BuildPipeRequest(QStringLiteral("CheckStatus"));
    while (timer.elapsed() < 20000) {
        QByteArray reply;
        if (TLocalFrameClient::Request(pipe, request, 200, reply) && !reply.isEmpty()) {
            result.ms = timer.nsecsElapsed() / 1e6;
            break;
        }
        if (process.state() == QProcess::NotRunning && timer.elapsed() > 1000)
            break;
        QThread::usleep(200);
    }
    if (result.ms >= 0 && readMemory) {
        QThread::sleep(3);
        result.idleKb = residentKilobytes(process.processId());
    }
    QByteArray reply;
    TLocalFrameClient::Request(pipe, BuildPipeRequest(QStringLiteral("QuorvaneTerminate")), 2000, reply);
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TBenchSandbox sandbox;
    SetFaxserver(QStringLiteral("fax.example.test"));
    // QV_PROGRAM_DIR picks the client of another build, e.g. for figures before a change.
    const QString client =
        qEnvironmentVariable("QV_PROGRAM_DIR", QCoreApplication::applicationDirPath()) + "/QuorvaneClient";
    const QString bare = QCoreApplication::applicationDirPath() + "/bench_bare_qt_server";
    // A first start stores the settings a new user lacks; the rounds measure starts after it.
    if (measure(client, {}, false).ms < 0) {
        std::fprintf(stderr, "the client did not start\n");
        return 1;
    }
    constexpr int Rounds = 41;
    std::vector<double> ours, theirs;
    long ourKb = -1, theirKb = -1;
    for (int round = 0; round < Rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool clientSide = (side + round) % 2 == 0;
            const bool memory = round == 0;
            const TStart start =
                clientSide ? measure(client, {}, memory) : measure(bare, {ClientPipeSocketPath()}, memory);
            if (start.ms < 0) {
                std::fprintf(stderr, "%s did not answer\n", clientSide ? "the client" : "the bare program");
                return 1;
            }
            (clientSide ? ours : theirs).push_back(start.ms);
            if (memory)
                (clientSide ? ourKb : theirKb) = start.idleKb;
        }
    }
    SetFaxserver(QString());
    const long firstStartKb = measure(client, {}, true).idleKb;
    const double c = median(ours), b = median(theirs);
    std::printf("start to the first answered CheckStatus, %d alternating rounds, medians:\n", Rounds);
    std::printf("  QuorvaneClient:               %6.1f ms  (min %.1f, max %.1f)\n", c,
                *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
    std::printf("  bare Qt Widgets local server: %6.1f ms  (min %.1f, max %.1f)\n", b,
                *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()));
    // Each round's two starts follow each other, so their ratio is less touched by the machine's
    // slower and faster moments than the ratio of the medians.
    std::vector<double> roundRatios;
    for (size_t round = 0; round < ours.size(); ++round)
        roundRatios.push_back(ours[round] / theirs[round]);
    std::printf("  ratio client / bare: %.2f (median of the rounds' own ratios %.2f)\n", c / b, median(roundRatios));
    std::printf("idle resident memory after 3 s: client %.1f MB, bare %.1f MB, ratio %.2f\n", ourKb / 1024.0,
                theirKb / 1024.0, double(ourKb) / double(theirKb));
    std::printf("  without a fax server (the settings window open): client %.1f MB, ratio %.2f\n",
                firstStartKb / 1024.0, double(firstStartKb) / double(theirKb));
    QFile loadAverage("/proc/loadavg");
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("machine load average: %s", loadAverage.readAll().constData());
    return 0;
}
