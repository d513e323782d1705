#include "platform/printing/CaptureRenderer.h"

#include "platform/printing/CaptureChannel.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <tiffio.h>

#include <cctype>
#include <condition_variable>
#include <deque>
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

QString TCaptureRenderer::SpoolFolder(const QString &userTempFolder)
{
    const QString temp = userTempFolder.isEmpty() ? UserFolders::UserTempFolder() : userTempFolder;
    if (temp.isEmpty())
        return QString();
    const QString folder = withSlash(temp) + QStringLiteral("Printer/");
    return UserFolders::EnsurePrivateFolder(folder) ? folder : QString();
}

namespace {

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
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, double(TCaptureRenderer::ResolutionX));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, double(TCaptureRenderer::ResolutionY));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

struct TRawPage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<char> pixels; // RGB rows, top row first
};

// Writes the pages into the JPEG TIFF on a thread of its own, so that Ghostscript draws the next
// page meanwhile; at most two pages wait their turn.
class TPageEncoder
{
public:
    explicit TPageEncoder(TIFF *out) : m_out(out), m_thread([this] { run(); }) {}
    ~TPageEncoder() { Finish(); }
    TPageEncoder(const TPageEncoder &) = delete;
    TPageEncoder &operator=(const TPageEncoder &) = delete;

    // False once a page could not be written.
    bool Add(TRawPage page)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < 2 || m_failed; });
        if (m_failed)
            return false;
        m_queue.push_back(std::move(page));
        m_changed.notify_all();
        return true;
    }

    // Waits until the pages handed in are written: their number, or -1 with `error` set.
    int Finish(QString *error = nullptr)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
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
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty())
                    return;
                page = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
            }
            const bool ok = write(page);
            const std::lock_guard lock(m_mutex);
            if (!ok) {
                m_failed = true;
                m_error = QStringLiteral("page %1 cannot be written").arg(m_written + 1);
                m_changed.notify_all();
                return;
            }
            ++m_written;
        }
    }

    bool write(TRawPage &page)
    {
        setColourPageTags(m_out, page.width, page.height);
        const size_t rowBytes = size_t(page.width) * 3;
        for (uint32_t y = 0; y < page.height; ++y)
            if (TIFFWriteScanline(m_out, page.pixels.data() + y * rowBytes, y) < 0)
                return false;
        return TIFFWriteDirectory(m_out) != 0;
    }

    TIFF *m_out;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TRawPage> m_queue;
    bool m_done = false;
    bool m_failed = false;
    int m_written = 0;
    QString m_error;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

int TCaptureRenderer::RenderPages(const QString &pdf, const QString &target, QString &error)
{
    // The pages come as binary PPM pictures on Ghostscript's standard output (its own messages go
    // to standard error) and become JPEG pages as they arrive: no uncompressed colour page is
    // written to disk. They are drawn straight onto the fax page, the document fitted inside.
    QProcess gs;
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
              QStringLiteral("-sstdout=%stderr"), QStringLiteral("-sDEVICE=ppmraw"),
              QStringLiteral("-r%1x%2").arg(ResolutionX).arg(ResolutionY),
              QStringLiteral("-g%1x%2").arg(PageWidth).arg(PageHeight), QStringLiteral("-dFIXEDMEDIA"),
              QStringLiteral("-dPDFFitPage"), QStringLiteral("-sOutputFile=-"), QStringLiteral("--"), pdf});
    gs.closeWriteChannel();
    const QDeadlineTimer deadline(ToolTimeoutMs);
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
    if (!gs.waitForStarted(30000)) {
        error = QStringLiteral("Ghostscript cannot be started");
        return -1;
    }
    TiffPtr out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out) {
        error = QStringLiteral("cannot write %1").arg(target);
        return -1;
    }
    TPipeReader reader(gs, deadline);
    TPageEncoder encoder(out.get());
    for (int page = 1;; ++page) {
        char magic[2] = {};
        if (!reader.Read(magic, 1))
            break; // the last page was the last
        TRawPage raw;
        quint32 depth = 0;
        if (!reader.Read(magic + 1, 1) || magic[0] != 'P' || magic[1] != '6' || !reader.Number(raw.width) ||
            !reader.Number(raw.height) || !reader.Number(depth) || depth != 255 || raw.width == 0 || raw.height == 0 ||
            qint64(raw.width) * raw.height * 3 > MaxPageBytes) {
            error = QStringLiteral("page %1 cannot be read from Ghostscript").arg(page);
            return -1;
        }
        raw.pixels.resize(size_t(raw.width) * raw.height * 3);
        if (!reader.Read(raw.pixels.data(), qint64(raw.pixels.size()))) {
            error = QStringLiteral("page %1 ends early").arg(page);
            return -1;
        }
        if (!encoder.Add(std::move(raw)))
            break;
    }
    const int pages = encoder.Finish(&error);
    if (pages < 0)
        return -1;
    // Finished already when its output ended, which waitForFinished() counts as a failure.
    if (gs.state() != QProcess::NotRunning)
        gs.waitForFinished(int(deadline.remainingTime()));
    if (gs.state() != QProcess::NotRunning || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0 ||
        pages == 0) {
        error = QStringLiteral("the document cannot be rendered: %1")
                    .arg(QString::fromLocal8Bit(gs.readAllStandardError()));
        return -1;
    }
    return pages;
}

bool TCaptureRenderer::Render(const QString &document, const QString &spoolFolder, const QString &title,
                              TCaptureJob &job, QString &error)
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
    struct Cleanup
    {
        QStringList files;
        ~Cleanup()
        {
            for (const QString &file : files)
                QFile::remove(file);
        }
    } cleanup{{tiffPart, pdfPart, textPart}};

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
