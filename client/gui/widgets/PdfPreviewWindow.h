#pragma once

#include <QWidget>

class TFaxPageView;

// A window of its own with the pages of a PDF: the preview when the desktop has no PDF program.
// The pages are rendered when it opens, so the file is not held afterwards.
class TPdfPreviewWindow : public QWidget
{
    Q_OBJECT
public:
    // Opens a window over `owner` (closed with it); false when the PDF has no page to show.
    static bool Open(QWidget *owner, const QString &pdf);

    TFaxPageView *Pages() const { return m_pages; }

private:
    explicit TPdfPreviewWindow(QWidget *owner);

    TFaxPageView *m_pages;
};
