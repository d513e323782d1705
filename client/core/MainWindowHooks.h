#pragma once

#include <QString>

#include <functional>
#include <map>

// What forms reach of the hidden main window without knowing it: the counted hold of its
// new-action lock (a send holds it; tray and pipe actions wait meanwhile) and its tray balloon.
class TMainWindowHooks
{
public:
    static void AcquireNewActionLock()
    {
        ++s_holders;
        tellLockWatchers();
    }
    static void ReleaseNewActionLock()
    {
        if (s_holders > 0)
            --s_holders;
        tellLockWatchers();
    }
    static bool NewActionLockHeld() { return s_holders > 0; }
    // Told whenever the lock is taken or given back: a tray menu open meanwhile offers only what
    // it takes then.
    static void WatchNewActionLock(const void *owner, std::function<void()> watcher)
    {
        s_lockWatchers[owner] = std::move(watcher);
    }
    static void StopWatchingNewActionLock(const void *owner) { s_lockWatchers.erase(owner); }

    // Set by the main window while it has a tray icon; balloons are dropped otherwise.
    static void SetBalloon(std::function<void(const QString &title, const QString &text, bool error)> balloon)
    {
        s_balloon = std::move(balloon);
    }
    static void ShowBalloon(const QString &title, const QString &text, bool error)
    {
        if (s_witness)
            s_witness(title, text, error);
        if (s_balloon)
            s_balloon(title, text, error);
    }
    // The end-to-end tests' remote reads every balloon asked for, also where no tray shows it.
    static void SetBalloonWitness(std::function<void(const QString &title, const QString &text, bool error)> witness)
    {
        s_witness = std::move(witness);
    }

private:
    static void tellLockWatchers()
    {
        const auto watchers = s_lockWatchers; // a watcher may stop watching
        for (const auto &[owner, watcher] : watchers)
            watcher();
    }

    static inline int s_holders = 0;
    static inline std::map<const void *, std::function<void()>> s_lockWatchers;
    static inline std::function<void(const QString &, const QString &, bool)> s_balloon;
    static inline std::function<void(const QString &, const QString &, bool)> s_witness;
};
