/*
 * Implements IClientDialogs with the program's boxes and a single wait window. m_wait is a guarded
 * pointer, so it turns null if the wait window is deleted elsewhere.
 */
#pragma once

#include "client/core/ClientDialogs.h"

#include <QPointer>

class TWaitForm;

// The program's own message box and wait window.
class TProgramClientDialogs : public IClientDialogs
{
public:
    ~TProgramClientDialogs() override;

    void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon) override;
    void ShowNotice(const QString &text, const QString &caption, TClientMessageIcon icon) override;
    void ShowNoticeOver(QObject *window, const QString &text, const QString &caption, TClientMessageIcon icon) override;
    void ShowWait(const QString &text) override;
    void CloseWait() override;

private:
    QPointer<TWaitForm> m_wait;
};
