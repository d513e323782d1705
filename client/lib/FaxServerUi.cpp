/*
 * Implements IFaxServerUi with plain Qt widgets and hands out one instance for the whole process
 * through DefaultFaxServerUi. Messages and yes/no questions are modal boxes. The wait notice is a
 * frameless label held in a guarded pointer, so ShowWait replaces any earlier notice, and
 * CloseWait does nothing harmful when no notice is shown or the label is already gone.
 */
#include "FaxServerUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace {

class TQtFaxServerUi : public IFaxServerUi
{
public:
    void ShowMessage(QWidget *owner, const QString &text, const QString &caption, TIcon icon) override
    {
        QMessageBox box(icon == iconError ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                        QMessageBox::Ok, owner);
        box.exec();
    }

    bool AskYesNo(QWidget *owner, const QString &text, const QString &caption) override
    {
        // No is the default button, so pressing Enter declines.
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }

    void ShowWait(QWidget *owner, const QString &text) override
    {
        CloseWait();
        auto *label = new QLabel(text, owner, Qt::Tool | Qt::FramelessWindowHint);
        // The label deletes itself once closed; the QPointer then reads null, so no stale pointer
        // is used.
        label->setAttribute(Qt::WA_DeleteOnClose);
        label->setMargin(24);
        label->setFrameStyle(QFrame::Box);
        label->show();
        m_wait = label;
        // Lets the label paint before the caller's blocking work starts, without letting user
        // input through.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void CloseWait() override
    {
        if (m_wait)
            m_wait->close();
        m_wait = nullptr;
    }

    bool OpenDocument(const QString &path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

private:
    QPointer<QLabel> m_wait;
};

} // namespace

IFaxServerUi &DefaultFaxServerUi()
{
    static TQtFaxServerUi ui;
    return ui;
}
