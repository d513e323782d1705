// From program start to a listening pipe (splash off), and the client's resident memory once idle.
#include "bench/BenchClientProcess.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TBenchSandbox sandbox;
    std::vector<double> starts;
    long rss = -1;
    for (int i = 0; i < 10; ++i) {
        TBenchClient client;
        const double ms = client.Start();
        if (ms < 0) {
            std::fprintf(stderr, "the client did not start\n");
            return 1;
        }
        starts.push_back(ms);
        if (i == 0) {
            QThread::sleep(3);
            rss = residentKilobytes(client.Pid());
        }
        client.Stop();
    }
    // The floor: the same program started with "/u", which ends before doing anything.
    std::vector<double> floors;
    for (int i = 0; i < 10; ++i) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QCoreApplication::applicationDirPath() + "/QuorvaneClient", {"/u"});
        process.waitForFinished(20000);
        floors.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(floors.begin(), floors.end());
    std::sort(starts.begin(), starts.end());
    std::printf("start to listening pipe over %zu starts: median %.1f ms, min %.1f ms, max %.1f ms\n", starts.size(),
                starts[starts.size() / 2], starts.front(), starts.back());
    std::printf("process start and end with /u (loading the program, no work): median %.1f ms\n",
                floors[floors.size() / 2]);
    QFile loadAverage("/proc/loadavg");
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("machine load average: %s", loadAverage.readAll().constData());
    std::printf("idle resident memory after 3 s: %.1f MB\n", rss / 1024.0);
    return 0;
}
