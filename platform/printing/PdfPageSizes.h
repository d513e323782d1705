#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// What CUPS's page filter would do to a PDF, told without running it: nothing that shows on the
// fax page when every page already has the paper's size, upright, and holds nothing the filter
// rewrites (form fields, annotations). The look is taken from the file's page dictionaries as they
// stand in it; a file that keeps them where a plain look cannot see (compressed object streams,
// boxes by reference) counts as not known.
namespace PdfPageSizes {

// The paper in points of the job options ("PageSize=" or "media="), else of the printer
// description's default; empty when the description does not name it.
std::optional<QSizeF> PaperOf(const QString &ppdFile, const QStringList &options);

// Whether every page of `pdf` is `paper` (within a point), upright and unturned, with nothing the
// page filter would rewrite. False whenever that is not certain.
bool PagesAreThePaper(const QString &pdf, const QSizeF &paper);

} // namespace PdfPageSizes
