#pragma once

#include <QTimer>

#include <functional>

class QNetworkAccessManager;

// Ends the running requests of a network access manager once a stop is asked for (the program
// quits, a loader is stopped, a connection is cancelled): looked at every StepMs on the thread
// whose event loop runs the requests, so nobody waits for a slow peer's deadline. The manager
// must outlive the watch.
class TRequestAbortWatch
{
public:
    static constexpr int StepMs = 100;

    TRequestAbortWatch(QNetworkAccessManager &manager, std::function<bool()> stopRequested);
    TRequestAbortWatch(const TRequestAbortWatch &) = delete;
    TRequestAbortWatch &operator=(const TRequestAbortWatch &) = delete;

    // A request was ended by the watch.
    bool Aborted() const { return m_aborted; }

private:
    void check();

    QNetworkAccessManager &m_manager;
    std::function<bool()> m_stopRequested;
    QTimer m_timer;
    bool m_aborted = false;
};
