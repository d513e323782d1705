#pragma once

#include <QImage>
#include <QList>
#include <QScrollArea>
#include <QString>

// The pages of a fax attachment, one under the other and as wide as the view: TIFF pages decoded
// by the fax TIFF reader (stretched to square pixels at normal resolution), PDF pages rendered by
// Qt PDF.
class TFaxPageView : public QScrollArea
{
    Q_OBJECT
public:
    explicit TFaxPageView(QWidget *parent = nullptr);

    // False with a reason when the file has no page that can be shown; the view is then empty.
    bool ShowTiff(const QString &path, QString &error);
    bool ShowPdf(const QString &path, QString &error);
    void Clear();
    int PageCount() const { return int(m_pages.size()); }
    const QList<QImage> &Pages() const { return m_pages; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QList<QImage> m_pages;
    class TPagesWidget *m_canvas;
};
