#include "platform/printing/CaptureRenderer.h"

#include "platform/printing/CaptureChannel.h"
#include "platform/printing/PrintQueue.h"
#include "platform/system/MemoryTiff.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A file name from the job title: no separators or characters that shells or other tools trip over.
QString baseNameFor(const QString &title)
{
    QString name = QFileInfo(title).completeBaseName().isEmpty() ? title : QFileInfo(title).completeBaseName();
    QString clean;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(' ') ||
            c == QLatin1Char('.'))
            clean += c;
        else
            clean += QLatin1Char('_');
    }
    clean = clean.trimmed().left(80);
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    return clean.isEmpty() ? QStringLiteral("Document") : clean;
}

// Claims "<base>.tif" (or "<base>_n.tif") in the folder by creating it, so two jobs never share names.
QString claimTiffName(const QString &folder, const QString &base)
{
    for (int n = 1; n < 100000; ++n) {
        const QString stem = n == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(n);
        QFile file(folder + stem + QStringLiteral(".tif"));
        if (QFile::exists(file.fileName()) || QFile::exists(folder + stem + QStringLiteral(".txt")))
            continue;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    return QString();
}

bool isPdf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(1024).contains("%PDF-");
}

struct TiffCloser
{
    void operator()(TIFF *tiff) const
    {
        if (tiff)
            TIFFClose(tiff);
    }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

} // namespace

QString TCaptureRenderer::SpoolFolder(const QString &userTempFolder, QString *error)
{
    const QString temp = userTempFolder.isEmpty() ? UserFolders::CaptureFolder(error) : userTempFolder;
    if (temp.isEmpty())
        return QString();
    const QString folder = withSlash(temp) + QStringLiteral("Printer/");
    return UserFolders::EnsurePrivateFolder(folder, error) ? folder : QString();
}

namespace {

constexpr uint32_t RowsPerStrip = 64;

// No fax page comes near this; a broken header must not ask for more.
constexpr qint64 MaxPageBytes = 256LL * 1024 * 1024;

// Ghostscript's standard output, read as it comes, with one deadline for the whole job.
class TPipeReader
{
public:
    TPipeReader(QProcess &process, const QDeadlineTimer &deadline) : m_process(process), m_deadline(deadline) {}

    // False at the end of the stream or when the deadline passed.
    bool Read(char *data, qint64 size)
    {
        while (size > 0) {
            if (m_process.bytesAvailable() == 0 && !m_process.waitForReadyRead(int(m_deadline.remainingTime())))
                return false;
            const qint64 got = m_process.read(data, size);
            if (got <= 0)
                return false;
            data += got;
            size -= got;
        }
        return true;
    }

    int Next()
    {
        char c = 0;
        return Read(&c, 1) ? int(uchar(c)) : -1;
    }

    // A decimal number of a PPM header after blanks and comments; it ends with one blank.
    bool Number(quint32 &value)
    {
        int c = Next();
        while (c == '#' || std::isspace(c)) {
            if (c == '#')
                while (c != '\n' && c != -1)
                    c = Next();
            c = Next();
        }
        if (c < '0' || c > '9')
            return false;
        value = 0;
        for (; c >= '0' && c <= '9'; c = Next()) {
            if (value > 100000000u)
                return false;
            value = value * 10 + quint32(c - '0');
        }
        return std::isspace(c);
    }

private:
    QProcess &m_process;
    QDeadlineTimer m_deadline;
};

void setColourPageTags(TIFF *out, uint32_t width, uint32_t height)
{
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(out, TIFFTAG_JPEGQUALITY, 85);
    TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, double(TCaptureRenderer::ResolutionX));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, double(TCaptureRenderer::ResolutionY));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

struct TRawPage
{
    int index = 0; // place in the document, from 0
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<char> pixels; // RGB rows, top row first
};

// Compresses a page into a one-page JPEG TIFF in memory.
QByteArray encodePage(const TRawPage &page)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Create();
    if (!file)
        return QByteArray();
    TIFF *tiff = file->handle();
    setColourPageTags(tiff, page.width, page.height);
    const size_t rowBytes = size_t(page.width) * 3;
    for (uint32_t row = 0, strip = 0; row < page.height; row += RowsPerStrip, ++strip) {
        const uint32_t rows = std::min<uint32_t>(RowsPerStrip, page.height - row);
        if (TIFFWriteEncodedStrip(tiff, strip, const_cast<char *>(page.pixels.data()) + row * rowBytes,
                                  tmsize_t(rows * rowBytes)) < 0)
            return QByteArray();
    }
    if (!TIFFWriteDirectory(tiff) || !file->Close())
        return QByteArray();
    return file->bytes();
}

// Appends a page compressed by encodePage() to the document's TIFF as it is.
bool appendPage(TIFF *out, const QByteArray &encoded)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Open(encoded);
    if (!file)
        return false;
    TIFF *in = file->handle();
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height))
        return false;
    setColourPageTags(out, width, height);
    // The JPEG tables and colour tags that libtiff added while compressing belong to the strips.
    uint32_t tableSize = 0;
    void *tables = nullptr;
    if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &tableSize, &tables) && tableSize > 0)
        TIFFSetField(out, TIFFTAG_JPEGTABLES, tableSize, tables);
    uint16_t horizontal = 0, vertical = 0;
    if (TIFFGetField(in, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical))
        TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, horizontal, vertical);
    float *reference = nullptr;
    if (TIFFGetField(in, TIFFTAG_REFERENCEBLACKWHITE, &reference) && reference)
        TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, reference);
    return TMemoryTiff::CopyStrips(in, out) && TIFFWriteDirectory(out);
}

// Compresses the pages on several threads while Ghostscript draws the next ones, and writes them
// into the JPEG TIFF in document order. Pages wait uncompressed only a few at a time.
class TPageEncoder
{
public:
    TPageEncoder(TIFF *out, int threads) : m_out(out), m_waitingLimit(threads + 1)
    {
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([this] { run(); });
    }
    ~TPageEncoder() { Finish(); }
    TPageEncoder(const TPageEncoder &) = delete;
    TPageEncoder &operator=(const TPageEncoder &) = delete;

    // False once a page could not be written.
    bool Add(TRawPage page)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return int(m_waiting.size()) < m_waitingLimit || m_failed; });
        if (m_failed)
            return false;
        m_waiting.push_back(std::move(page));
        m_changed.notify_all();
        return true;
    }

    // Waits until the pages handed in are written: their number, or -1 with `error` set. A page
    // that never came leaves no gap: the pages after it follow in order.
    int Finish(QString *error = nullptr)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        }
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
        if (!m_failed)
            appendInOrder(true);
        if (m_failed && error)
            *error = m_error;
        return m_failed ? -1 : m_written;
    }

private:
    void run()
    {
        for (;;) {
            TRawPage page;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_waiting.empty() || m_done || m_failed; });
                if (m_waiting.empty() || m_failed)
                    return;
                page = std::move(m_waiting.front());
                m_waiting.pop_front();
                m_changed.notify_all();
            }
            const int index = page.index;
            QByteArray encoded = encodePage(page);
            page = TRawPage(); // the raw page goes before the next one is taken
            {
                const std::lock_guard lock(m_mutex);
                if (encoded.isEmpty()) {
                    fail(index);
                    return;
                }
                m_encoded.emplace(index, std::move(encoded));
            }
            appendInOrder(false);
        }
    }

    // Writes the compressed pages that are next in order; with `all`, every one left.
    void appendInOrder(bool all)
    {
        const std::lock_guard writing(m_writing);
        for (;;) {
            QByteArray encoded;
            int index = 0;
            {
                const std::lock_guard lock(m_mutex);
                if (m_failed || m_encoded.empty() || (!all && m_encoded.begin()->first != m_next))
                    return;
                index = m_encoded.begin()->first;
                encoded = std::move(m_encoded.begin()->second);
                m_encoded.erase(m_encoded.begin());
                m_next = index + 1;
            }
            const bool ok = appendPage(m_out, encoded);
            const std::lock_guard lock(m_mutex);
            if (!ok) {
                fail(index);
                return;
            }
            ++m_written;
        }
    }

    // Called with m_mutex held.
    void fail(int index)
    {
        if (!m_failed)
            m_error = QStringLiteral("page %1 cannot be written").arg(index + 1);
        m_failed = true;
        m_changed.notify_all();
    }

    TIFF *m_out;
    const int m_waitingLimit;
    std::mutex m_mutex;
    std::mutex m_writing; // held by whoever writes into m_out
    std::condition_variable m_changed;
    std::deque<TRawPage> m_waiting;
    std::map<int, QByteArray> m_encoded;
    int m_next = 0;
    bool m_done = false;
    bool m_failed = false;
    int m_written = 0;
    QString m_error;
    std::vector<std::thread> m_threads; // last: they start once the rest is ready
};

// The document's page count as the PDF tools see it; 0 when it cannot be told.
int pdfPageCount(const QString &pdf)
{
    const TProcessResult info = TProcessRunner::Run(QStringLiteral("pdfinfo"), {QStringLiteral("--"), pdf}, 30000);
    if (!info.ok())
        return 0;
    for (const QByteArray &line : info.standardOutput.split('\n'))
        if (line.startsWith("Pages:"))
            return std::max(0, line.mid(6).trimmed().toInt());
    return 0;
}

// Pages [first, last] (from 1; last 0 for the rest of the document) drawn by one Ghostscript onto
// fax pages, as binary PPM pictures on its standard output (its own messages go to standard
// error), handed to the encoder as they arrive: no uncompressed colour page is written to disk.
// Empty on success, else what went wrong.
QString drawPages(const QString &pdf, int first, int last, TPageEncoder &encoder, const QDeadlineTimer &deadline)
{
    QStringList arguments = {
        QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-sstdout=%stderr"), QStringLiteral("-sDEVICE=ppmraw"),
        QStringLiteral("-r%1x%2").arg(TCaptureRenderer::ResolutionX).arg(TCaptureRenderer::ResolutionY),
        QStringLiteral("-g%1x%2").arg(TCaptureRenderer::PageWidth).arg(TCaptureRenderer::PageHeight),
        QStringLiteral("-dFIXEDMEDIA"), QStringLiteral("-dPDFFitPage"),
        // A colour fax page (11 MB) drawn in one piece, not in bands.
        QStringLiteral("-dMaxBitmap=%1").arg(MaxPageBytes)};
    if (first > 1)
        arguments << QStringLiteral("-dFirstPage=%1").arg(first);
    if (last > 0)
        arguments << QStringLiteral("-dLastPage=%1").arg(last);
    arguments << QStringLiteral("-sOutputFile=-") << QStringLiteral("--") << pdf;
    QProcess gs;
    gs.start(QStringLiteral("gs"), arguments);
    gs.closeWriteChannel();
    struct Stop
    {
        QProcess &process;
        ~Stop()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    } stop{gs};
    if (!gs.waitForStarted(30000))
        return QStringLiteral("Ghostscript cannot be started");
    TPipeReader reader(gs, deadline);
    int drawn = 0;
    for (int page = std::max(first, 1);; ++page) {
        char magic[2] = {};
        if (!reader.Read(magic, 1))
            break; // the last page was the last
        TRawPage raw;
        raw.index = page - 1;
        quint32 depth = 0;
        if (!reader.Read(magic + 1, 1) || magic[0] != 'P' || magic[1] != '6' || !reader.Number(raw.width) ||
            !reader.Number(raw.height) || !reader.Number(depth) || depth != 255 || raw.width == 0 || raw.height == 0 ||
            qint64(raw.width) * raw.height * 3 > MaxPageBytes)
            return QStringLiteral("page %1 cannot be read from Ghostscript").arg(page);
        raw.pixels.resize(size_t(raw.width) * raw.height * 3);
        if (!reader.Read(raw.pixels.data(), qint64(raw.pixels.size())))
            return QStringLiteral("page %1 ends early").arg(page);
        if (!encoder.Add(std::move(raw)))
            return QStringLiteral("page %1 cannot be written").arg(page);
        ++drawn;
    }
    // Finished already when its output ended, which waitForFinished() counts as a failure.
    if (gs.state() != QProcess::NotRunning)
        gs.waitForFinished(int(deadline.remainingTime()));
    // A range past the end is empty when the PDF tools counted more pages than Ghostscript finds.
    if (gs.state() != QProcess::NotRunning || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0 ||
        (drawn == 0 && first <= 1))
        return QStringLiteral("the document cannot be rendered: %1")
            .arg(QString::fromLocal8Bit(gs.readAllStandardError()));
    return QString();
}

// The pages laid out on the paper and in the orientation of `options` by CUPS's own page filter,
// with the fax printer's description, as the queue does it. False when the filter is not there or
// fails: the pages are then drawn as they are.
bool layOutPages(const QString &pdf, const QString &title, const QStringList &options, const QString &target)
{
    const QString filter = QStringLiteral("/usr/lib/cups/filter/pdftopdf");
    const QString ppd = TPrintQueue::PpdFileFor(QCoreApplication::applicationDirPath());
    if (!QFileInfo(filter).isExecutable() || !QFileInfo(ppd).isFile())
        return false;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PPD"), ppd);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(target);
    process.setStandardInputFile(QProcess::nullDevice());
    // A filter's arguments: job, user, title, copies, options, file.
    process.start(filter, {QStringLiteral("1"), qEnvironmentVariable("USER"), title, QStringLiteral("1"),
                           options.join(QLatin1Char(' ')), pdf});
    if (!process.waitForFinished(TCaptureRenderer::ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && isPdf(target);
}

} // namespace

int TCaptureRenderer::RenderPages(const QString &pdf, const QString &target, QString &error)
{
    // A longer document is cut into page ranges of two pages or more, each drawn by a Ghostscript
    // of its own, so that several cores draw and compress at once; the last range runs to the end
    // of the document. Five of eight cores drawing and three compressing kept both sides busy.
    const int cores = std::max(1, QThread::idealThreadCount());
    const int pages = cores > 1 ? pdfPageCount(pdf) : 0;
    const int ranges = std::clamp(cores * 5 / 8, 1, std::max(1, pages / 2));
    const QDeadlineTimer deadline(ToolTimeoutMs);
    TiffPtr out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out) {
        error = QStringLiteral("cannot write %1").arg(target);
        return -1;
    }
    TPageEncoder encoder(out.get(), std::max(1, cores - ranges));
    std::vector<QString> errors(static_cast<size_t>(ranges));
    std::vector<std::thread> drawing;
    for (int range = 0; range < ranges; ++range) {
        const int first = ranges == 1 ? 1 : range * pages / ranges + 1;
        const int last = range + 1 == ranges ? 0 : (range + 1) * pages / ranges;
        drawing.emplace_back(
            [&, range, first, last] { errors[size_t(range)] = drawPages(pdf, first, last, encoder, deadline); });
    }
    for (std::thread &thread : drawing)
        thread.join();
    for (const QString &failure : errors)
        if (!failure.isEmpty()) {
            error = failure;
            encoder.Finish();
            return -1;
        }
    const int written = encoder.Finish(&error);
    if (written == 0)
        error = QStringLiteral("the document has no pages");
    return written > 0 ? written : -1;
}

bool TCaptureRenderer::Render(const QString &document, const QString &spoolFolder, const QString &title,
                              TCaptureJob &job, QString &error, const QStringList &pageOptions)
{
    job = TCaptureJob();
    if (!QFileInfo(document).isFile()) {
        error = QStringLiteral("no such document: %1").arg(document);
        return false;
    }
    const QString folder = withSlash(spoolFolder);
    const QString tiff = claimTiffName(folder, baseNameFor(title.isEmpty() ? document : title));
    if (tiff.isEmpty()) {
        error = QStringLiteral("cannot create a file in %1").arg(folder);
        return false;
    }
    const QString stem = tiff.left(tiff.size() - 4);
    const QString tiffPart = stem + QStringLiteral(".tif.part");
    const QString pdfPart = stem + QStringLiteral(".pdf.part");
    const QString textPart = stem + QStringLiteral(".txt.part");
    const QString laidOutPart = stem + QStringLiteral(".page.pdf.part");
    struct Cleanup
    {
        QStringList files;
        ~Cleanup()
        {
            for (const QString &file : files)
                QFile::remove(file);
        }
    } cleanup{{tiffPart, pdfPart, textPart, laidOutPart}};

    // PostScript goes to PDF first, so that the text can be read from it as from any PDF.
    QString pdf = document;
    if (!isPdf(document)) {
        const TProcessResult ps =
            TProcessRunner::Run(QStringLiteral("gs"),
                                {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                 QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                 QStringLiteral("-sOutputFile=") + pdfPart, QStringLiteral("--"), document},
                                ToolTimeoutMs);
        if (!ps.ok()) {
            QFile::remove(tiff);
            error = QStringLiteral("the document cannot be read: %1").arg(QString::fromLocal8Bit(ps.standardError));
            return false;
        }
        pdf = pdfPart;
    }
    if (!pageOptions.isEmpty() && layOutPages(pdf, title, pageOptions, laidOutPart))
        pdf = laidOutPart;
    // The text is read while the pages are drawn; it is a help for the fax field commands, so a
    // document without one still prints.
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, textPart});
    text.closeWriteChannel();
    const int pages = RenderPages(pdf, tiffPart, error);
    if (text.state() != QProcess::NotRunning)
        text.waitForFinished(ToolTimeoutMs);
    if (text.state() != QProcess::NotRunning) {
        text.kill();
        text.waitForFinished(5000);
    }
    const bool textRead = text.exitStatus() == QProcess::NormalExit && text.exitCode() == 0;
    if (pages <= 0) {
        QFile::remove(tiff);
        return false;
    }
    QString tags;
    if (textRead && QFileInfo(textPart).isFile()) {
        tags = stem + QStringLiteral(".txt");
        QFile::remove(tags);
        if (!QFile::rename(textPart, tags))
            tags.clear();
    }
    QFile::remove(tiff);
    if (!QFile::rename(tiffPart, tiff)) {
        if (!tags.isEmpty())
            QFile::remove(tags);
        error = QStringLiteral("cannot complete %1").arg(tiff);
        return false;
    }
    job.tiffPath = tiff;
    job.tagsPath = tags;
    job.pages = pages;
    return true;
}

QString TCaptureRenderer::JobLine(const TCaptureJob &job)
{
    return job.tagsPath.isEmpty() ? job.tiffPath : job.tiffPath + QLatin1Char(';') + job.tagsPath;
}

bool TCaptureRenderer::Announce(const TCaptureJob &job, const QString &userTempFolder, QString &error, int waitMs)
{
    TCaptureChannel channel(userTempFolder);
    if (!channel.Open(&error))
        return false;
    if (channel.Created()) {
        error = QStringLiteral("no client is running for this user");
        return false;
    }
    const QString line = JobLine(job);
    for (int waited = 0;; waited += 200) {
        if (channel.Append(line, &error))
            return true;
        if (!channel.IsOpen() || waited >= waitMs)
            return false;
        QThread::msleep(200);
    }
}
