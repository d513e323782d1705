#pragma once

// The waits of the add-ins, as a seam: the real clock sleeps in short steps and keeps the host's
// events served in between; tests advance a virtual time instead.
class IWaitClock
{
public:
    virtual ~IWaitClock() = default;
    // Waits about `ms` milliseconds while the host's pending events are processed; 0 returns at once.
    virtual void WaitWithMessages(int ms) = 0;
    // Waits without serving events (worker threads).
    virtual void Sleep(int ms) = 0;
};

class TRealWaitClock : public IWaitClock
{
public:
    void WaitWithMessages(int ms) override;
    void Sleep(int ms) override;
};
