#pragma once

#include <QString>

// What the Outlook add-in shows: a plain message box and the wait window of a running command. A
// seam, so the add-in's logic is tested without windows.
class IOutlookAddinUi
{
public:
    virtual ~IOutlookAddinUi() = default;
    virtual void ShowMessage(const QString &text) = 0;
    // Frees an old wait window and shows a new one with the text.
    virtual void ShowWaitWindow(const QString &text) = 0;
    virtual void CloseWaitWindow() = 0;
};
