#pragma once

#include <QString>

class QWidget;

// The windows the fax-server features open: message boxes, the Yes/No question, the wait window
// and the user's default program for a file. Tests put a recording fake in place so nothing blocks.
class IFaxServerUi
{
public:
    enum TIcon { iconInformation, iconError };

    virtual ~IFaxServerUi() = default;
    virtual void ShowMessage(QWidget *owner, const QString &text, const QString &caption, TIcon icon) = 0;
    virtual bool AskYesNo(QWidget *owner, const QString &text, const QString &caption) = 0;
    virtual void ShowWait(QWidget *owner, const QString &text) = 0;
    virtual void CloseWait() = 0;
    // Opens a file with the user's default program (the "open" verb).
    virtual bool OpenDocument(const QString &path) = 0;
};
