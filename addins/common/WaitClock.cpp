#include "addins/common/WaitClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void TRealWaitClock::WaitWithMessages(int ms)
{
    // Steps of 50 ms, so the host never waits longer than that for its events.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        QThread::msleep(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void TRealWaitClock::Sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}
