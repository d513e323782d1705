#include "platform/printing/CaptureRenderer.h"

#include "platform/printing/CaptureChannel.h"
#include "platform/printing/DrawingLimits.h"
#include "platform/printing/GhostscriptConfinement.h"
#include "platform/printing/GhostscriptSession.h"
#include "platform/printing/PdfPageSizes.h"
#include "platform/printing/PrintQueue.h"
#include "platform/printing/PrinterPageEncoder.h"
#include "platform/system/MemoryTiff.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UsableCores.h"
#include "platform/system/UserFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QThread>

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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

// No fax page comes near this; a broken header must not ask for more.
constexpr qint64 MaxPageBytes = 256LL * 1024 * 1024;

// Ghostscript's page output, read straight from its pipe, with one deadline for the whole job.
class TPipeReader
{
public:
    TPipeReader(int fd, const QDeadlineTimer &deadline, const std::atomic<bool> *stop)
        : m_fd(fd), m_deadline(deadline), m_stop(stop)
    {
    }

    // False at the end of the stream, when the deadline passed or the stop came.
    bool Read(char *data, qint64 size)
    {
        const qint64 buffered = std::min<qint64>(size, qint64(m_end - m_position));
        std::memcpy(data, m_buffer + m_position, size_t(buffered));
        m_position += size_t(buffered);
        data += buffered;
        size -= buffered;
        // Large reads go straight into the caller's memory, small ones through the buffer.
        while (size >= qint64(sizeof m_buffer)) {
            const qint64 got = readSome(data, size);
            if (got <= 0)
                return false;
            data += got;
            size -= got;
        }
        while (size > 0) {
            if (m_position == m_end) {
                const qint64 got = readSome(m_buffer, qint64(sizeof m_buffer));
                if (got <= 0)
                    return false;
                m_position = 0;
                m_end = size_t(got);
            }
            const qint64 part = std::min<qint64>(size, qint64(m_end - m_position));
            std::memcpy(data, m_buffer + m_position, size_t(part));
            m_position += size_t(part);
            data += part;
            size -= part;
        }
        return true;
    }

    int Next()
    {
        char c = 0;
        return Read(&c, 1) ? int(uchar(c)) : -1;
    }

    // A decimal number of a PNM header after blanks and comments; it ends with one blank.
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
    qint64 readSome(char *data, qint64 size)
    {
        for (;;) {
            if (m_stop && m_stop->load())
                return -1;
            // In slices, so that a stop is seen soon.
            const qint64 left = std::max<qint64>(0, m_deadline.remainingTime());
            pollfd ready{m_fd, POLLIN, 0};
            const int waited = ::poll(&ready, 1, int(std::min<qint64>(left, kStopPollMs)));
            if (waited < 0 && errno == EINTR)
                continue;
            if (waited == 0 && left > kStopPollMs)
                continue;
            if (waited <= 0)
                return -1;
            const ssize_t got = ::read(m_fd, data, size_t(size));
            if (got < 0 && errno == EINTR)
                continue;
            return qint64(got);
        }
    }

    static constexpr qint64 kStopPollMs = 100;

    int m_fd;
    QDeadlineTimer m_deadline;
    const std::atomic<bool> *m_stop;
    char m_buffer[65536];
    size_t m_position = 0;
    size_t m_end = 0;
};

// Ghostscript's PNM output. It draws in grey, as the fax holds no colour: a page of only black and
// white comes as a bitmap (P4, an eighth of a grey map), any other as a grey map (P5, a third of a
// colour page); colour (P6) is still read.
struct TPnmHeader
{
    TPrinterPageEncoder::TKind kind = TPrinterPageEncoder::TKind::Colour;
    uint32_t width = 0;
    uint32_t height = 0;

    qint64 RowBytes() const { return TPrinterPageEncoder::RowBytes(kind, width); }
};

// The rest of a header whose first byte, 'P', was read.
bool readHeader(TPipeReader &reader, TPnmHeader &header)
{
    const int magic = reader.Next();
    if (magic == '4')
        header.kind = TPrinterPageEncoder::TKind::Bitmap;
    else if (magic == '5')
        header.kind = TPrinterPageEncoder::TKind::Grey;
    else if (magic == '6')
        header.kind = TPrinterPageEncoder::TKind::Colour;
    else
        return false;
    quint32 depth = 255;
    return reader.Number(header.width) && reader.Number(header.height) &&
           (header.kind == TPrinterPageEncoder::TKind::Bitmap || (reader.Number(depth) && depth == 255)) &&
           header.width > 0 && header.height > 0 && qint64(header.width) * header.height * 3 <= MaxPageBytes;
}

// Appends a page compressed by TPrinterPageEncoder to the document's TIFF as it is.
bool appendPage(TIFF *out, const QByteArray &encoded)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Open(encoded);
    if (!file)
        return false;
    TIFF *in = file->handle();
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height))
        return false;
    TPrinterPageEncoder::SetPageTags(out, TPrinterPageEncoder::KindOf(in), width, height);
    // The JPEG tables and colour tags that libtiff added while compressing a colour page belong to
    // its strips.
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

// Takes the compressed pages of every Ghostscript as they come and writes them into the
// printer's TIFF in document order; a page waits only for the pages before it. A page that never came
// leaves no gap: the pages after it follow in order.
class TPageCollector
{
public:
    explicit TPageCollector(TIFF *out) : m_out(out) {}

    // False once a page could not be written.
    bool Add(int index, QByteArray encoded)
    {
        const std::lock_guard lock(m_mutex);
        if (m_failed)
            return false;
        m_encoded.emplace(index, std::move(encoded));
        appendInOrder(false);
        return !m_failed;
    }

    // Writes the pages left; their number in all, or -1 with `error` set.
    int Finish(QString &error)
    {
        const std::lock_guard lock(m_mutex);
        appendInOrder(true);
        if (m_failed)
            error = m_error;
        return m_failed ? -1 : m_written;
    }

private:
    // With `all`, also the pages after a gap.
    void appendInOrder(bool all)
    {
        while (!m_failed && !m_encoded.empty() && (all || m_encoded.begin()->first == m_next)) {
            const auto first = m_encoded.begin();
            if (first->second.isEmpty() || !appendPage(m_out, first->second)) {
                m_error = QStringLiteral("page %1 cannot be written").arg(first->first + 1);
                m_failed = true;
                return;
            }
            m_next = first->first + 1;
            m_encoded.erase(first);
            ++m_written;
        }
    }

    TIFF *m_out;
    std::mutex m_mutex;
    std::map<int, QByteArray> m_encoded;
    int m_next = 0;
    int m_written = 0;
    bool m_failed = false;
    QString m_error;
};

// Compresses the pages read from Ghostscript on worker threads, several at once, while the next
// pages are read. The raw pages waiting or being compressed take no more than a budget of memory
// (a larger page alone), so that colour pages do not pile up when Ghostscript draws faster than
// they are compressed; their buffers serve again for later pages, unfilled.
class TPageEncoders
{
public:
    struct TRawPage
    {
        int index = 0;
        TPnmHeader header;
        std::unique_ptr<char[]> pixels;
        qint64 capacity = 0;
    };

    // Grey pages become `finishAsFax`'s pages once `useFinish` says so, which they wait for up to
    // kDecisionWaitMs from now; after that they stay grey.
    TPageEncoders(TPageCollector &pages, int workers, const TFaxDrawing *finishAsFax,
                  std::shared_future<bool> useFinish)
        : m_pages(pages), m_finishAsFax(finishAsFax && finishAsFax->finish ? finishAsFax : nullptr),
          m_useFinish(std::move(useFinish)),
          m_decisionDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecisionWaitMs))
    {
        for (int w = 0; w < workers; ++w)
            m_workers.emplace_back([this] { run(); });
    }
    ~TPageEncoders() { Finish(); }
    TPageEncoders(const TPageEncoders &) = delete;
    TPageEncoders &operator=(const TPageEncoders &) = delete;

    // A buffer for a raw page of `bytes`, once the pages before it leave room for it.
    TRawPage Take(qint64 bytes)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held == 0 || m_held + bytes <= kBudget; });
        TRawPage page;
        const auto spare = std::find_if(m_spare.begin(), m_spare.end(),
                                        [&](const TRawPage &buffer) { return buffer.capacity >= bytes; });
        if (spare != m_spare.end()) {
            page = std::move(*spare);
            m_spare.erase(spare);
            m_spareBytes -= page.capacity;
        } else {
            page.pixels.reset(new char[size_t(bytes)]);
            page.capacity = bytes;
        }
        m_held += page.capacity;
        return page;
    }

    // Hands a filled page over; false once a page could not be compressed or written.
    bool Add(TRawPage page)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(page));
        m_changed.notify_all();
        return m_failed < 0;
    }

    // Waits until every page handed over is done; the first page that failed, or -1.
    int Finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
            m_changed.notify_all();
        }
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        return m_failed;
    }

private:
    static constexpr qint64 kBudget = 48LL * 1024 * 1024;
    // The job's text is read beside the drawing and is usually there long before the first page.
    static constexpr int kDecisionWaitMs = 10000;

    bool finishesAsFax() const
    {
        return m_finishAsFax && m_useFinish.valid() &&
               m_useFinish.wait_until(m_decisionDeadline) == std::future_status::ready && m_useFinish.get();
    }

    // The page as the printer's TIFF holds it: a grey page finished as the fax's page where that
    // applies, else as it was drawn.
    QByteArray encode(TPrinterPageEncoder &encoder, const TRawPage &page) const
    {
        const TPnmHeader &header = page.header;
        if (header.kind == TPrinterPageEncoder::TKind::Grey && finishesAsFax()) {
            QByteArray bitmap;
            if (m_finishAsFax->finish(reinterpret_cast<const uchar *>(page.pixels.get()), int(header.width),
                                      int(header.height), bitmap) &&
                bitmap.size() ==
                    TPrinterPageEncoder::RowBytes(TPrinterPageEncoder::TKind::Bitmap, header.width) * header.height)
                return encoder.Encode(bitmap.constData(), TPrinterPageEncoder::TKind::Bitmap, header.width,
                                      header.height);
        }
        return encoder.Encode(page.pixels.get(), header.kind, header.width, header.height);
    }

    void run()
    {
        TPrinterPageEncoder encoder;
        for (;;) {
            TRawPage page;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_queue.empty() || m_closing; });
                if (m_queue.empty())
                    return;
                page = std::move(m_queue.front());
                m_queue.pop_front();
            }
            QByteArray encoded;
            try {
                encoded = encode(encoder, page);
            } catch (const std::exception &) {
                // out of memory: the page fails below
            }
            const bool written = !encoded.isEmpty() && m_pages.Add(page.index, std::move(encoded));
            const std::lock_guard lock(m_mutex);
            if (!written && (m_failed < 0 || page.index < m_failed))
                m_failed = page.index;
            m_held -= page.capacity;
            if (m_held + m_spareBytes + page.capacity <= kBudget) {
                m_spareBytes += page.capacity;
                m_spare.push_back(std::move(page));
            }
            m_changed.notify_all();
        }
    }

    TPageCollector &m_pages;
    const TFaxDrawing *m_finishAsFax;
    std::shared_future<bool> m_useFinish;
    std::chrono::steady_clock::time_point m_decisionDeadline;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TRawPage> m_queue;
    std::vector<TRawPage> m_spare;
    qint64 m_held = 0; // capacity of the pages taken and not yet done
    qint64 m_spareBytes = 0;
    int m_failed = -1;
    bool m_closing = false;
};

// The PNM pages Ghostscript writes to `fd`, compressed side by side as they arrive. Empty on
// success, else what went wrong; `drawn` counts the pages. `pastLimit` tells a document past
// TDrawingLimits, which is read no further.
QString readPages(int fd, TPageCollector &pages, const QDeadlineTimer &deadline, int &drawn,
                  const TFaxDrawing *finishAsFax, const std::shared_future<bool> &useFinish,
                  const std::atomic<bool> *stopAsked, bool &pastLimit)
{
    drawn = 0;
    qint64 drawnBytes = 0;
    TPipeReader reader(fd, deadline, stopAsked);
    TPageEncoders encoders(pages, std::clamp(UsableCores::Count(), 1, 4), finishAsFax, useFinish);
    for (;; ++drawn) {
        const int first = reader.Next();
        // A stop between two pages is no end of the document: Ghostscript still draws the next one.
        if (first == -1 && stopAsked && stopAsked->load())
            return QStringLiteral("the drawing was stopped at page %1").arg(drawn + 1);
        if (first == -1)
            break; // the last page was the last
        TPnmHeader header;
        if (first != 'P' || !readHeader(reader, header))
            return QStringLiteral("page %1 cannot be read from Ghostscript").arg(drawn + 1);
        drawnBytes += header.RowBytes() * header.height;
        if (drawn >= TDrawingLimits::MaxPages() || drawnBytes > TDrawingLimits::MaxDrawnBytes) {
            pastLimit = true;
            return TDrawingLimits::PastLimitText();
        }
        TPageEncoders::TRawPage page;
        try {
            page = encoders.Take(header.RowBytes() * header.height);
        } catch (const std::bad_alloc &) {
            return QStringLiteral("no memory for page %1").arg(drawn + 1);
        }
        page.index = drawn;
        page.header = header;
        if (!reader.Read(page.pixels.get(), header.RowBytes() * header.height))
            return QStringLiteral("page %1 cannot be read from Ghostscript").arg(drawn + 1);
        if (!encoders.Add(std::move(page)))
            break;
    }
    if (const int failed = encoders.Finish(); failed >= 0)
        return QStringLiteral("page %1 cannot be written").arg(failed + 1);
    return QString();
}

} // namespace

QStringList TCaptureRenderer::DrawingArguments()
{
    return {QStringLiteral("-sDEVICE=pgnmraw"), QStringLiteral("-r%1x%2").arg(ResolutionX).arg(ResolutionY),
            QStringLiteral("-g%1x%2").arg(PageWidth).arg(PageHeight), QStringLiteral("-dFIXEDMEDIA"),
            QStringLiteral("-dPDFFitPage"),
            // Colours become the grey of the luminance weights the dithering has always used (0.30,
            // 0.59, 0.11), not the colour-managed grey, which draws pure red as a light 50 % grey that
            // a threshold turns white.
            QStringLiteral("-dUseFastColor=true"),
            // A fax page drawn in one piece, not in bands.
            QStringLiteral("-dMaxBitmap=%1").arg(MaxPageBytes), TDrawingLimits::LastPageArgument()};
}

namespace {

// The pages of a PDF drawn by Ghostscript onto fax pages as PNM pictures into a pipe of our own
// (its messages go to `messages`) and compressed side by side as they arrive: no uncompressed
// page is written to disk. Empty on success, else what went wrong; `drawn` counts the pages.
QString drawPages(const QString &pdf, const QString &messages, TPageCollector &pages, const QDeadlineTimer &deadline,
                  int &drawn, const TFaxDrawing *finishAsFax, const std::shared_future<bool> &useFinish,
                  const std::atomic<bool> *stopAsked, bool &pastLimit)
{
    drawn = 0;
    const TGhostscriptConfinement confinement(QFileInfo(messages).absolutePath());
    if (!confinement.IsValid())
        return QStringLiteral("no temporary folder for Ghostscript beside %1").arg(messages);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe for Ghostscript");
    struct Close
    {
        int &fd;
        ~Close()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closeRead{channel[0]}, closeWrite{channel[1]};
    // Larger than the default, so that Ghostscript writes a page in fewer turns (may be refused).
    ::fcntl(channel[0], F_SETPIPE_SZ, 1 << 20);

    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                             QStringLiteral("-dNOPAUSE")};
    arguments << TCaptureRenderer::DrawingArguments() << confinement.Arguments();
    arguments << QStringLiteral("-sOutputFile=/dev/fd/3") << QStringLiteral("--") << pdf;
    QProcess gs;
    gs.setProcessEnvironment(confinement.Environment());
    gs.setProcessChannelMode(QProcess::MergedChannels);
    gs.setStandardOutputFile(messages);
    const int writeEnd = channel[1];
    gs.setChildProcessModifier([writeEnd] {
        // Descriptor 3 of Ghostscript is the pipe's writing end, without close-on-exec.
        if (writeEnd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(writeEnd, 3);
    });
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
    ::close(channel[1]);
    channel[1] = -1;
    const auto gsMessages = [&] {
        QFile file(messages);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.read(64 * 1024)) : QString();
    };

    if (QString read = readPages(channel[0], pages, deadline, drawn, finishAsFax, useFinish, stopAsked, pastLimit);
        !read.isEmpty())
        return read;
    // Finished already when its output ended, which waitForFinished() counts as a failure.
    if (gs.state() != QProcess::NotRunning)
        gs.waitForFinished(int(std::max<qint64>(0, deadline.remainingTime())));
    if (gs.state() != QProcess::NotRunning || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0 ||
        drawn == 0)
        return QStringLiteral("the document cannot be rendered: %1").arg(gsMessages());
    return QString();
}

// The pages laid out on the paper and in the orientation of `options` by CUPS's own page filter,
// with the fax printer's description, as the queue does it. False when the filter is not there,
// fails or would change nothing: the pages are then drawn as they are.
bool layOutPages(const QString &pdf, const QString &title, const QStringList &options, const QString &target,
                 const std::function<bool()> &stopped)
{
    const QString filter = QStringLiteral("/usr/lib/cups/filter/pdftopdf");
    const QString ppd = TPrintQueue::PpdFileFor(QCoreApplication::applicationDirPath());
    if (!QFileInfo(filter).isExecutable() || !QFileInfo(ppd).isFile())
        return false;
    // Pages already on the paper come out of the filter as they went in: a process and a read of
    // the whole document saved, for the client's own PDFs and most merged letters.
    if (const std::optional<QSizeF> paper = PdfPageSizes::PaperOf(ppd, options);
        paper && PdfPageSizes::PagesAreThePaper(pdf, *paper))
        return false;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PPD"), ppd);
    // The filter grows and gives back its heap hundreds of times a document; a 16 MB margin on
    // each growth spares it four fifths of its page faults and about half its time.
    const QString tunables = environment.value(QStringLiteral("GLIBC_TUNABLES"));
    environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                       (tunables.isEmpty() ? QString() : tunables + QLatin1Char(':')) +
                           QStringLiteral("glibc.malloc.top_pad=16777216"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(target);
    process.setStandardInputFile(QProcess::nullDevice());
    // A filter's arguments: job, user, title, copies, options, file.
    process.start(filter, {QStringLiteral("1"), qEnvironmentVariable("USER"), title, QStringLiteral("1"),
                           options.join(QLatin1Char(' ')), pdf});
    const QDeadlineTimer deadline(TCaptureRenderer::ToolTimeoutMs);
    while (!process.waitForFinished(TProcessRunner::StopPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired() || stopped()) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && isPdf(target);
}

} // namespace

namespace {

// The pages of a PDF drawn by a Ghostscript kept running, through a PNM file in its folder. The
// page count, or -1 with `error` set (`pastLimit` when the document is past TDrawingLimits);
// nothing is written to `target` then.
int renderInSession(TGhostscriptSession &session, const QString &pdf, const QString &target,
                    const QDeadlineTimer &deadline, QString &error, const TFaxDrawing *finishAsFax,
                    const std::shared_future<bool> &useFinish, const std::atomic<bool> *stop, bool &pastLimit)
{
    QTemporaryFile pnm(session.Folder() + QStringLiteral("pages-XXXXXX.pnm"));
    if (!pnm.open()) {
        error = QStringLiteral("cannot write into %1").arg(session.Folder());
        return -1;
    }
    const QString pnmPath = pnm.fileName();
    pnm.close();
    if (!session.Draw(pdf, pnmPath, deadline, error, stop, &pastLimit))
        return -1;
    const int fd = ::open(QFile::encodeName(pnmPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot read %1").arg(pnmPath);
        return -1;
    }
    // The pages are read once; the file need not stay for that.
    pnm.remove();
    TiffPtr out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    int written = -1;
    if (out) {
        TPageCollector pages(out.get());
        int drawn = 0;
        error = readPages(fd, pages, deadline, drawn, finishAsFax, useFinish, stop, pastLimit);
        if (error.isEmpty())
            written = pages.Finish(error);
    } else {
        error = QStringLiteral("cannot write %1").arg(target);
    }
    ::close(fd);
    if (written == 0)
        error = QStringLiteral("the document has no pages");
    return written > 0 ? written : -1;
}

} // namespace

int TCaptureRenderer::RenderPages(const QString &pdf, const QString &target, QString &error,
                                  const TFaxDrawing *finishAsFax, std::shared_future<bool> useFinish,
                                  const std::atomic<bool> *stop, TGhostscriptSession *session)
{
    // One Ghostscript draws every page: a second one would parse the document and start up again,
    // which costs more than drawing a page. Its pages are compressed side by side.
    const QDeadlineTimer deadline(ToolTimeoutMs);
    bool pastLimit = false;
    if (session && session->Takes(pdf)) {
        // Half the time at most, so that a Ghostscript of its own has the rest.
        const int drawn = renderInSession(*session, pdf, target, QDeadlineTimer(deadline.remainingTime() / 2), error,
                                          finishAsFax, useFinish, stop, pastLimit);
        if (drawn > 0)
            return drawn;
        // The limit holds for the document, however it is drawn.
        if (pastLimit) {
            QFile::remove(target);
            return PastLimit;
        }
        // A Ghostscript of its own draws it as any other document, and says why it cannot.
        qWarning("a document of a run is drawn on its own: %s", qPrintable(error));
        error.clear();
    }
    TiffPtr out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out) {
        error = QStringLiteral("cannot write %1").arg(target);
        return -1;
    }
    TPageCollector pages(out.get());
    int drawn = 0;
    error =
        drawPages(pdf, target + QStringLiteral(".gs"), pages, deadline, drawn, finishAsFax, useFinish, stop, pastLimit);
    QFile::remove(target + QStringLiteral(".gs"));
    if (!error.isEmpty())
        return pastLimit ? PastLimit : -1;
    const int written = pages.Finish(error);
    if (written == 0)
        error = QStringLiteral("the document has no pages");
    return written > 0 ? written : -1;
}

bool TCaptureRenderer::Render(const QString &document, const QString &spoolFolder, const QString &title,
                              TCaptureJob &job, QString &error, const QStringList &pageOptions,
                              const TFaxDrawing *faxDrawing, const std::atomic<bool> *stop,
                              TGhostscriptSession *session)
{
    job = TCaptureJob();
    const std::function<bool()> stopped = [stop] { return stop && stop->load(); };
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
        const TGhostscriptConfinement confinement(folder);
        if (!confinement.IsValid()) {
            QFile::remove(tiff);
            error = QStringLiteral("no temporary folder for Ghostscript in %1").arg(folder);
            return false;
        }
        // A page past the limit is enough to refuse the document once it is drawn.
        const TProcessResult ps = TProcessRunner::Run(
            QStringLiteral("gs"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                        QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                        TDrawingLimits::LastPageArgument(), QStringLiteral("-sOutputFile=") + pdfPart}
                << confinement.Arguments() << QStringLiteral("--") << document,
            ToolTimeoutMs, QString(), stopped, confinement.Environment());
        if (!ps.ok()) {
            QFile::remove(tiff);
            error = QStringLiteral("the document cannot be read: %1").arg(QString::fromLocal8Bit(ps.standardError));
            return false;
        }
        pdf = pdfPart;
    }
    if (!pageOptions.isEmpty() && layOutPages(pdf, title, pageOptions, laidOutPart, stopped))
        pdf = laidOutPart;
    // The text is read while the pages are drawn; it is a help for the fax field commands, so a
    // document without one still prints. Whether grey pages may become fax pages at once depends
    // on it.
    std::promise<bool> finishDecided;
    bool textRead = false;
    std::thread text([&] {
        const TProcessResult extracted = TProcessRunner::Run(
            QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, textPart}, ToolTimeoutMs,
            QString(), stopped);
        textRead = extracted.ok();
        bool applies = false;
        if (faxDrawing && faxDrawing->appliesTo) {
            try {
                QFile file(textPart);
                applies = faxDrawing->appliesTo(
                    textRead && file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
            } catch (const std::exception &) {
                // the pages stay as drawn
            }
        }
        finishDecided.set_value(applies);
    });
    const int pages = RenderPages(pdf, tiffPart, error, faxDrawing, finishDecided.get_future().share(), stop, session);
    text.join();
    if (pages <= 0) {
        QFile::remove(tiff);
        job.pastLimit = pages == PastLimit;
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
