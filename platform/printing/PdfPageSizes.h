#pragma once

#include <QByteArrayView>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What CUPS's page filter would do to a PDF, told without running it: nothing that shows on the
// fax page when every page already has the paper's size, upright, and holds nothing the filter
// rewrites (form fields, annotations). The document is read as a PDF reader reads it (names with
// escapes, values inherited through the page tree, object and cross-reference streams), within
// limits on what it reads; a damaged document, or one past the limits, counts as not known.
namespace PdfPageSizes {

// The paper in points of the job options ("PageSize=" or "media="), else of the printer
// description's default; empty when the description does not name it.
std::optional<QSizeF> PaperOf(const QString &ppdFile, const QStringList &options);

// Whether every page of `pdf` is `paper` (within a point), upright and unturned, with nothing the
// page filter would rewrite. False whenever that is not certain. The file is read, never mapped:
// one that others shorten or change meanwhile gives false, not a signal.
bool PagesAreThePaper(const QString &pdf, const QSizeF &paper);

// The same for a document held in memory.
bool DocumentPagesAreThePaper(QByteArrayView document, const QSizeF &paper);

// Called once the file is open and before it is read; lets a test change the file under the
// look. Empty: nothing is called.
void SetOpenedHookForTests(std::function<void()> hook);

} // namespace PdfPageSizes
