#pragma once

#include "tests/common/TestPdf.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPair>
#include <QPdfWriter>
#include <QString>

// A document whose pages say which document and page they are: a black square in a cell of a
// grid, its row the document, its column the page, readable on the fax page whatever its scale.
namespace MarkedPages {

constexpr int MarkColumns = 6;
constexpr int MarkRows = 4;

inline bool writeMarkedPdf(const QString &path, const QString &commands, int document, int pages)
{
    return qvtest::writeA4Pdf(path, [&](QPdfWriter &writer, QPainter &painter) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(14);
        painter.setFont(font);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            if (page == 0)
                painter.drawText(200, 300, commands);
            painter.fillRect(200 + page * 350, 900 + document * 550, 250, 250, Qt::black);
        }
    });
}

// The cell (document, page) a fax page is marked with; (-1, -1) when not exactly one is.
inline QPair<int, int> pageMark(const QImage &page)
{
    QPair<int, int> found{-1, -1};
    int marks = 0;
    for (int row = 0; row < MarkRows; ++row)
        for (int column = 0; column < MarkColumns; ++column) {
            // The middle of the cell, as a share of the A4 page at 300 dots an inch.
            const int x = int(page.width() * (200 + column * 350 + 125) / 2480.0);
            const int y = int(page.height() * (900 + row * 550 + 125) / 3508.0);
            int black = 0, all = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx, ++all)
                    black += page.valid(x + dx, y + dy) && qGray(page.pixel(x + dx, y + dy)) < 128 ? 1 : 0;
            if (black * 2 > all) {
                ++marks;
                found = {row, column};
            }
        }
    return marks == 1 ? found : QPair<int, int>{-1, -1};
}

} // namespace MarkedPages
