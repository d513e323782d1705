#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Prints of other programs that were kept because the mail server could not be reached go once
// the connection is back. While such prints wait, it looks now and then whether the program is
// connected (a window may have signed in meanwhile) and, less often and a bounded number of times,
// has the program sign in itself. The first time the connection is there it hands the kept prints
// on, once; a print kept again later starts the wait anew.
class TKeptPrintRetry
{
public:
    struct TActions
    {
        std::function<bool()> connected; // asks no server
        std::function<void()> signIn;    // starts a sign-in that tells nobody when it fails
        std::function<bool()> handOn;    // false when the prints cannot be taken now (try again later)
        std::function<void()> gaveUp;    // the last sign-in failed too: the person is told, the prints stay
    };
    static constexpr int CheckEveryMs = 2000;
    static constexpr int SignInEveryMs = 60000;
    static constexpr int MaxSignIns = 60;

    explicit TKeptPrintRetry(TActions actions);

    // A print was kept for want of a connection.
    void PrintKept();
    bool Waiting() const { return m_waiting; }
    // One look; the timer calls it.
    void Check();
    void SetSignInEveryMs(int ms) { m_signInEveryMs = ms; }

private:
    TActions m_actions;
    QTimer m_timer;
    QElapsedTimer m_sinceSignIn;
    int m_signInEveryMs = SignInEveryMs;
    int m_signIns = 0;
    bool m_waiting = false;
    bool m_gaveUpTold = false;
};
