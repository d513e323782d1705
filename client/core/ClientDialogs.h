#pragma once

#include <QString>

class QObject;

enum class TClientMessageIcon { None, Information, Warning, Error };

// The boxes and the wait window the controller and the hidden main window show. The program
// plugs in the real windows; tests record what would have been shown.
class IClientDialogs
{
public:
    virtual ~IClientDialogs() = default;

    virtual void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon) = 0;
    // A box that waits for nobody: the caller goes on at once (the start's and the scan engine's).
    virtual void ShowNotice(const QString &text, const QString &caption, TClientMessageIcon icon)
    {
        ShowMessage(text, caption, icon);
    }
    // The same notice about a window (a fax window that opens with it): kept above that window,
    // which the person looks at, and gone with it.
    virtual void ShowNoticeOver(QObject *window, const QString &text, const QString &caption, TClientMessageIcon icon)
    {
        (void)window;
        ShowNotice(text, caption, icon);
    }
    virtual void ShowWait(const QString &text) = 0;
    virtual void CloseWait() = 0;
};
