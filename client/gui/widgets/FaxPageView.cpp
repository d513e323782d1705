/*
 * Shows decoded pages stacked in a scroll area that scrolls only vertically. ShowTiff and ShowPdf
 * decode every page into m_pages up front. A private canvas widget holds that list by reference
 * and paints each page scaled to the viewport's width. relayout sizes the canvas to the viewport
 * width and the total page height; every load, Clear and resize runs it, so the canvas follows the
 * current list.
 */
#include "client/gui/widgets/FaxPageView.h"

#include "documents/imaging/FaxTiffReader.h"

#include <QPainter>
#include <QPdfDocument>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// Grey gap around and between the pages, in pixels.
constexpr int kMargin = 8;
constexpr int kPdfRenderWidth = 1240; // an A4 page at 150 dots per inch

} // namespace

// Reads the view's page list through a reference. It is the view's child, so it is deleted
// together with the list's owner.
class TPagesWidget : public QWidget
{
public:
    explicit TPagesWidget(const QList<QImage> &pages, QWidget *parent) : QWidget(parent), m_pages(pages) {}

    int heightForWidth(int width) const override
    {
        // Two 1728 x 2200 pages at width 880: page width 864, each 1100 high, total 8 + 2 x (1100
        // + 8) = 2224.
        int height = kMargin;
        for (const QImage &page : m_pages)
            height += pageHeight(page, width) + kMargin;
        return height;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        int top = kMargin;
        const int pageWidth = width() - 2 * kMargin;
        for (const QImage &page : m_pages) {
            const QRect target(kMargin, top, pageWidth, pageHeight(page, width()));
            // Only pages that meet the dirty rectangle are drawn again; the cheap frames are
            // always drawn.
            if (target.intersects(event->rect()))
                painter.drawImage(target, page);
            painter.setPen(QColor(0x40, 0x40, 0x40));
            // Shrinking by one keeps the frame's right and bottom lines inside the page's
            // rectangle.
            painter.drawRect(target.adjusted(0, 0, -1, -1));
            top += target.height() + kMargin;
        }
    }

private:
    static int pageHeight(const QImage &page, int width)
    {
        // At least 1, so a view narrower than both margins still gives a positive width.
        const int pageWidth = std::max(1, width - 2 * kMargin);
        // The 64-bit product keeps height x width from overflowing; a zero-width page takes no
        // height.
        return page.width() > 0 ? int(qint64(page.height()) * pageWidth / page.width()) : 0;
    }
    const QList<QImage> &m_pages;
};

// m_pages is declared before m_canvas, so the list exists when the canvas binds its reference.
TFaxPageView::TFaxPageView(QWidget *parent) : QScrollArea(parent), m_canvas(new TPagesWidget(m_pages, this))
{
    setWidget(m_canvas);
    // The canvas size comes from relayout, not from the scroll area.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Dark);
}

bool TFaxPageView::ShowTiff(const QString &path, QString &error)
{
    // Emptied first, so any failure leaves the view empty.
    Clear();
    TFaxTiffReader reader;
    if (!reader.Open(path)) {
        error = reader.lastError();
        return false;
    }
    QList<QImage> pages;
    for (int index = 0; index < reader.PageCount(); ++index) {
        // The loop stops at the first page that cannot be selected; later pages are not tried.
        if (!reader.SetPage(index))
            break;
        QImage page;
        // Tries the plain read, then the colour read. A page that fails both is skipped, with its
        // reason kept in `error` even if other pages succeed.
        if (!reader.ReadPage(page) && !reader.ReadColourPage(page)) {
            error = reader.lastError();
            continue;
        }
        // Normal-resolution faxes have half as many lines per inch as dots across.
        const double x = reader.XResolution();
        const double y = reader.YResolution();
        // A difference of up to 1 dpi counts as square. At 204 x 98 dpi the height is stretched by
        // about 2.08, and the page becomes grey.
        if (x > 0 && y > 0 && qAbs(x - y) > 1)
            page = page.convertToFormat(QImage::Format_Grayscale8)
                       .scaled(page.width(), qRound(page.height() * x / y), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
        pages.append(page);
    }
    if (pages.isEmpty()) {
        // A reason from a failed page is kept in preference to the generic one.
        if (error.isEmpty())
            error = QStringLiteral("The file has no page");
        return false;
    }
    m_pages = pages;
    relayout();
    return true;
}

bool TFaxPageView::ShowPdf(const QString &path, QString &error)
{
    Clear();
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None) {
        error = QStringLiteral("The PDF document cannot be read");
        return false;
    }
    QList<QImage> pages;
    for (int index = 0; index < document.pageCount(); ++index) {
        const QSizeF points = document.pagePointSize(index);
        // Pages without a usable size, or whose rendering fails, are skipped.
        if (points.width() <= 0 || points.height() <= 0)
            continue;
        // A 595 x 842 point page renders at 1240 x round(1240 x 842 / 595) = 1240 x 1755.
        const QSize size(kPdfRenderWidth, qRound(kPdfRenderWidth * points.height() / points.width()));
        QImage page = document.render(index, size);
        if (page.isNull())
            continue;
        // Pages without a background of their own are white paper.
        QImage paper(page.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        // The temporary painter ends with the statement, before the page is appended.
        QPainter(&paper).drawImage(0, 0, page);
        pages.append(paper);
    }
    if (pages.isEmpty()) {
        error = QStringLiteral("The PDF document has no page");
        return false;
    }
    m_pages = pages;
    relayout();
    return true;
}

void TFaxPageView::Clear()
{
    m_pages.clear();
    relayout();
}

void TFaxPageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void TFaxPageView::relayout()
{
    const int width = viewport()->width();
    // At least the viewport's height, so the grey background fills a view with few or no pages.
    m_canvas->resize(width, std::max(viewport()->height(), m_canvas->heightForWidth(width)));
    m_canvas->update();
}
