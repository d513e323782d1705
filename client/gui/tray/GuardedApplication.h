#pragma once

#include <QApplication>

#include <functional>

// The program's application object. An exception that escapes an event handler or slot (a fault:
// they catch what they expect at their own edge) is logged where the event is delivered, and the
// program's loop goes on: a thrown exception must never leave the event loop and end the program.
class TGuardedApplication : public QApplication
{
    Q_OBJECT
public:
    TGuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // `deliver`'s answer, or false (not handled) when it throws, which is logged with the
    // receiver and the event.
    static bool Guarded(QObject *receiver, QEvent *event, const std::function<bool()> &deliver);
};
