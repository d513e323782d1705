#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>

class TGhostscriptSession;

// One job rendered by the printer side: a multi-page TIFF at fax resolution (each page in the form
// TPrinterPageEncoder chooses for it) and the job's text, each page's text ended by a form feed.
struct TCaptureJob
{
    QString tiffPath;
    QString tagsPath; // empty when the document has no text layer to read
    int pages = 0;
    bool pastLimit = false; // it was not rendered because it is past TDrawingLimits
};

// Where the client renders a document itself it knows how the fax will be made from it: a grey
// page can then become the fax's own black-and-white page as soon as it is drawn, so that no grey
// page is stored and read back, and the fax is made while the pages are drawn.
struct TFaxDrawing
{
    // Whether the job's pages may be made so, given its text (empty when it has none).
    std::function<bool(const QString &text)> appliesTo;
    // A drawn grey page (rows top first, a byte a pixel) as 1-bit rows, top first, padded to
    // whole bytes, a set bit black; false keeps the page grey.
    std::function<bool(const uchar *grey, int width, int height, QByteArray &bitmapRows)> finish;
};

// The printer side's render path, shared by the printer backend and the client's direct printing:
// PDF or PostScript in, pages and text into the user's spool folder, announcement in the user's
// capture block.
class TCaptureRenderer
{
public:
    static constexpr int ResolutionX = 204;
    static constexpr int ResolutionY = 196;
    // The fax page at that resolution: 1728 dots across, 2200 lines down.
    static constexpr int PageWidth = 1728;
    static constexpr int PageHeight = 2200;
    static constexpr int ToolTimeoutMs = 300000;
    static constexpr int PastLimit = -2;

    // The user's spool folder (CaptureFolder() + "Printer/" when `userTempFolder` is empty),
    // created private; empty with `error` naming the folder when it cannot be made.
    static QString SpoolFolder(const QString &userTempFolder = QString(), QString *error = nullptr);

    // Renders a PDF or PostScript file into `spoolFolder`; the files are named after `title` and
    // appear complete or not at all. False with `error` set when the document cannot be rendered
    // (`job.pastLimit` when it is past TDrawingLimits). Its Ghostscripts are confined to private
    // temporary folders in `spoolFolder` (TGhostscriptConfinement).
    // `pageOptions` (CUPS job options such as "orientation-requested=4") lay the pages out as a
    // print through the fax printer's queue would; jobs that came through the queue have them
    // applied already.
    // `faxDrawing` makes grey pages black and white as they are drawn, when it applies to the job.
    // Once `stop` reads true the programs it runs are killed and it fails soon. `session` draws the
    // PDF when it takes it (one of its folder), else or when that fails a Ghostscript of the
    // document's own does.
    static bool Render(const QString &document, const QString &spoolFolder, const QString &title, TCaptureJob &job,
                       QString &error, const QStringList &pageOptions = {}, const TFaxDrawing *faxDrawing = nullptr,
                       const std::atomic<bool> *stop = nullptr, TGhostscriptSession *session = nullptr);

    // Writes the job's line into the capture block of the user owning `userTempFolder`, waiting
    // up to `waitMs` while the block is full. False when no client holds the block open.
    static bool Announce(const TCaptureJob &job, const QString &userTempFolder, QString &error, int waitMs = 10000);

    // The announcement line of a job.
    static QString JobLine(const TCaptureJob &job);

    // Draws the pages of a PDF file onto fax pages and writes them as TPrinterPageEncoder's pages
    // into `target`; the page count, or -1 (PastLimit for a document past TDrawingLimits) with
    // `error` set. `finishAsFax` is what grey pages become instead, once `useFinish` says so (see
    // Render). Every Ghostscript it starts has a private temporary folder beside `target`.
    static int RenderPages(const QString &pdf, const QString &target, QString &error,
                           const TFaxDrawing *finishAsFax = nullptr, std::shared_future<bool> useFinish = {},
                           const std::atomic<bool> *stop = nullptr, TGhostscriptSession *session = nullptr);

    // Ghostscript's device and page options for drawing fax pages (no output file, no input).
    static QStringList DrawingArguments();
};
