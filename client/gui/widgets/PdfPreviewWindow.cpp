/*
 * Each Open builds a new window that renders every page of the PDF into a page view at once. It is
 * shown only when at least one page could be rendered.
 */
#include "client/gui/widgets/PdfPreviewWindow.h"

#include "client/gui/widgets/FaxPageView.h"

#include <QFileInfo>
#include <QVBoxLayout>

TPdfPreviewWindow::TPdfPreviewWindow(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("PdfPreviewWindow"));
    // The window is destroyed when closed, together with its rendered pages.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new TFaxPageView(this);
    layout->addWidget(m_pages);
    resize(720, 900);
}

bool TPdfPreviewWindow::Open(QWidget *owner, const QString &pdf)
{
    auto *window = new TPdfPreviewWindow(owner);
    QString error;
    if (!window->m_pages->ShowPdf(pdf, error)) {
        // A PDF without a page to show never gets a window; the reason text is dropped.
        delete window;
        return false;
    }
    window->setWindowTitle(QFileInfo(pdf).fileName());
    window->show();
    window->raise();
    return true;
}
