#pragma once

#include <QString>
#include <QtGlobal>

// How much of one document is drawn, whichever way it is drawn (a mass-fax run's Ghostscript, one
// of its own, a print, a scan file, a job file): a document past it fails as a whole, its caller
// is told, and none of its pages go on.
class TDrawingLimits
{
public:
    // No fax comes near this; the client had no page limit of its own before.
    static constexpr int DefaultMaxPages = 1000;
    // Drawn page data of one document: about 280 grey or 2,200 black-and-white fax pages. A run's
    // Ghostscript keeps them in a file of the run's folder, which is memory where that is tmpfs.
    static constexpr qint64 MaxDrawnBytes = 1024LL * 1024 * 1024;

    static int MaxPages();
    // Tests lower it; 0 or less restores the default.
    static void SetMaxPages(int pages);
    // Ghostscript stops one page past the limit, so that a longer document shows itself without
    // being drawn to its end.
    static QString LastPageArgument();
    // Why a document was refused, for logs and the printer backend's job message.
    static QString PastLimitText();
};
