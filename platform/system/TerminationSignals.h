#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM (the end of the desktop session, a service stop), SIGHUP and SIGINT into a Qt
// signal on the thread that made the object, so that the program ends in its own orderly way
// instead of dying where it stands. The handler only writes the signal's number into a pipe; the
// pipe's reading end wakes the event loop. One object at a time; the former handlers come back
// when it ends, unless the program ends (IgnoreLaterSignals).
class TTerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Puts the handlers in place at once, for a program's first instruction: a signal that comes
    // before any object exists waits in the pipe and reaches the first object once its thread
    // serves events. False when they cannot be put in place.
    static bool CatchFromNow();

    explicit TTerminationSignals(QObject *parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // The program ends from now on: once the object is gone, these signals are ignored instead of
    // the former handlers coming back (a second signal during the end would kill the program).
    static void IgnoreLaterSignals();

    // The handlers are in place.
    bool IsActive() const { return m_notifier != nullptr; }

signals:
    void Received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
