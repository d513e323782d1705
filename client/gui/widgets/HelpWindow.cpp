/*
 * Opens the user guide. PDF guides go to the page preview window. Other guides load into one
 * shared help window built around a text browser, and each call reuses that window and brings it
 * forward.
 */
#include "client/gui/widgets/HelpWindow.h"

#include "client/gui/widgets/PdfPreviewWindow.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing destroys the window, which empties the static pointer in Open, so the next call
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpText"));
    m_browser->setOpenExternalLinks(true);
    layout->addWidget(m_browser);
    resize(820, 900);
}

bool THelpWindow::Open(QWidget *owner, const QString &guide)
{
    if (guide.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return TPdfPreviewWindow::Open(owner, guide);
    // An unreadable guide fails before any window is created.
    if (!QFileInfo(guide).isReadable())
        return false;
    // One help window for the program: asked again, it comes forward, with the guide asked for.
    static QPointer<THelpWindow> shown;
    if (!shown)
        shown = new THelpWindow(owner);
    THelpWindow *window = shown;
    const QUrl source = QUrl::fromLocalFile(QFileInfo(guide).absoluteFilePath());
    // Asking for the guide already shown does not reload it, so the reader keeps their place.
    if (window->m_browser->source() != source)
        window->m_browser->setSource(source);
    // The document's own title when it has one, otherwise the file name.
    window->setWindowTitle(window->m_browser->documentTitle().isEmpty() ? QFileInfo(guide).fileName()
                                                                        : window->m_browser->documentTitle());
    // Clears the minimized flag so a minimized help window comes back to normal size.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}
