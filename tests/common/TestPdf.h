#pragma once

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <functional>

namespace qvtest {

// A real A4 PDF at 300 dots an inch, drawn by `draw` (which starts new pages on the writer).
inline bool writeA4Pdf(const QString &path, const std::function<void(QPdfWriter &, QPainter &)> &draw)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    draw(writer, painter);
    return painter.end();
}

// A real A4 PDF with one page per text, each text drawn as selectable lines, so that text tools
// and renderers see what a word processor would print.
inline bool writeTextPdf(const QString &path, const QStringList &pageTexts)
{
    return writeA4Pdf(path, [&](QPdfWriter &writer, QPainter &painter) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(14);
        painter.setFont(font);
        for (qsizetype page = 0; page < pageTexts.size(); ++page) {
            if (page > 0)
                writer.newPage();
            int y = 300;
            for (const QString &line : pageTexts.at(page).split(QLatin1Char('\n'))) {
                painter.drawText(200, y, line);
                y += 90;
            }
        }
    });
}

} // namespace qvtest
