// Stands in for a user's running client in the printing suites: holds the capture block of the
// user it runs as and prints every announced job line as it comes, for at most the given seconds.
// SIGTERM ends it as its time does: its block goes with it.
#include "platform/printing/CaptureChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t ended = 0;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { ended = 1; });
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    TCaptureChannel channel;
    QString error;
    if (!channel.Open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    while (!ended && timer.elapsed() < seconds * 1000LL) {
        for (const QString &line :
             channel.Take().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        QThread::msleep(100);
    }
    return 0;
}
