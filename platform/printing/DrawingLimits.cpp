/*
 * Keeps the page limit in one atomic shared by every thread, so a limit set by a test applies to
 * each drawing that reads it afterwards.
 */
#include "platform/printing/DrawingLimits.h"

#include <atomic>

namespace {

std::atomic<int> maxPages{TDrawingLimits::DefaultMaxPages};

} // namespace

int TDrawingLimits::MaxPages() { return maxPages.load(); }

void TDrawingLimits::SetMaxPages(int pages) { maxPages.store(pages > 0 ? pages : DefaultMaxPages); }

// With the default of 1000 pages this gives -dLastPage=1001.
QString TDrawingLimits::LastPageArgument() { return QStringLiteral("-dLastPage=%1").arg(MaxPages() + 1); }

QString TDrawingLimits::PastLimitText()
{
    return QStringLiteral("the document has more than %1 pages or more than %2 MiB of drawn pages")
        .arg(MaxPages())
        .arg(MaxDrawnBytes / (1024 * 1024));
}
