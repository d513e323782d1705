#include "client/gui/tray/ProgramClientDialogs.h"

#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"

TProgramClientDialogs::~TProgramClientDialogs() { CloseWaitForm(m_wait); }

namespace {

TMessageIcon boxIcon(TClientMessageIcon icon)
{
    switch (icon) {
    case TClientMessageIcon::Information:
        return TMessageIcon::Information;
    case TClientMessageIcon::Warning:
        return TMessageIcon::Warning;
    case TClientMessageIcon::Error:
        return TMessageIcon::Error;
    case TClientMessageIcon::None:
        break;
    }
    return TMessageIcon::None;
}

} // namespace

void TProgramClientDialogs::ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon)
{
    // Wait windows stay on top of every other window and would hide the box: they step aside
    // until the box is answered, then go on showing the rest of the wait.
    const TWaitFormsAside aside;
    ShowSystemMessageBox(nullptr, caption, text, boxIcon(icon));
}

void TProgramClientDialogs::ShowNotice(const QString &text, const QString &caption, TClientMessageIcon icon)
{
    DialogPresenter().ShowNotice(nullptr, caption, text, boxIcon(icon));
}

void TProgramClientDialogs::ShowNoticeOver(QObject *window, const QString &text, const QString &caption,
                                           TClientMessageIcon icon)
{
    DialogPresenter().ShowNotice(qobject_cast<QWidget *>(window), caption, text, boxIcon(icon));
}

void TProgramClientDialogs::ShowWait(const QString &text)
{
    // One wait window at a time: a nested operation takes over the one that is open.
    CloseWaitForm(m_wait);
    m_wait = CreateWaitForm(nullptr, text);
    if (m_wait)
        m_wait->ShowForm(0);
}

void TProgramClientDialogs::CloseWait() { CloseWaitForm(m_wait); }
