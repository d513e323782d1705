/*
 * Implements IFaxServerUi with real Qt windows: system message boxes, one wait window at a time,
 * and the desktop's default program for documents. DefaultFaxServerUi returns one function-local
 * instance shared by every caller, so its wait window is shared as well.
 */
#include "client/gui/journal/QtFaxServerUi.h"

#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace {

constexpr int kResultYes = 6;

class TQtFaxServerUi : public IFaxServerUi
{
public:
    void ShowMessage(QWidget *owner, const QString &text, const QString &caption, TIcon icon) override
    {
        // A wait window (the fax window's "loading") would cover the box.
        const TWaitFormsAside aside;
        ShowSystemMessageBox(owner, caption, text, icon == iconError ? TMessageIcon::Error : TMessageIcon::Information);
    }

    bool AskYesNo(QWidget *owner, const QString &text, const QString &caption) override
    {
        const TWaitFormsAside aside;
        return ShowSystemMessageBox(owner, caption, text, TMessageIcon::Question, TMessageButtons::YesNo) == kResultYes;
    }

    void ShowWait(QWidget *owner, const QString &text) override
    {
        // Any earlier wait window is closed first, so there is never more than one. m_wait is a
        // QPointer and is null if that window is already gone.
        CloseWaitForm(m_wait);
        m_wait = CreateWaitForm(owner, text);
        m_wait->ShowForm(0);
        // Processing events lets the wait window paint before the caller blocks. User input is
        // excluded, so clicks are not handled meanwhile.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void CloseWait() override { CloseWaitForm(m_wait); }

    // fromLocalFile turns the path into a file URL, so it is never parsed as a web address. The
    // result is false when nothing opens it.
    bool OpenDocument(const QString &path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

private:
    QPointer<TWaitForm> m_wait;
};

} // namespace

IFaxServerUi &DefaultFaxServerUi()
{
    // The static instance is constructed on the first call.
    static TQtFaxServerUi ui;
    return ui;
}
