#include "platform/printing/CaptureRenderer.h"

#include "platform/printing/CaptureChannel.h"
#include "platform/printing/PrintQueue.h"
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
#include <QThread>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

constexpr uint32_t RowsPerStrip = 64;

// No fax page comes near this; a broken header must not ask for more.
constexpr qint64 MaxPageBytes = 256LL * 1024 * 1024;

// Ghostscript's page output, read straight from its pipe, with one deadline for the whole job.
class TPipeReader
{
public:
    TPipeReader(int fd, const QDeadlineTimer &deadline) : m_fd(fd), m_deadline(deadline) {}

    // False at the end of the stream or when the deadline passed.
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
            pollfd ready{m_fd, POLLIN, 0};
            const int waited = ::poll(&ready, 1, int(std::max<qint64>(0, m_deadline.remainingTime())));
            if (waited < 0 && errno == EINTR)
                continue;
            if (waited <= 0)
                return -1;
            const ssize_t got = ::read(m_fd, data, size_t(size));
            if (got < 0 && errno == EINTR)
                continue;
            return qint64(got);
        }
    }

    int m_fd;
    QDeadlineTimer m_deadline;
    char m_buffer[65536];
    size_t m_position = 0;
    size_t m_end = 0;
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

// The kinds of page Ghostscript's PNM output writes: a page of only black and white comes as a
// bitmap, one of greys as a grey map, anything else in colour, so that a text page crosses the
// pipe in a twenty-fourth of its colour size.
enum class TPnmKind {
    Bitmap, // P4: a set bit is black, rows padded to whole bytes
    Grey,   // P5
    Colour  // P6
};

struct TPnmHeader
{
    TPnmKind kind = TPnmKind::Colour;
    uint32_t width = 0;
    uint32_t height = 0;

    qint64 RowBytes() const
    {
        switch (kind) {
        case TPnmKind::Bitmap:
            return (qint64(width) + 7) / 8;
        case TPnmKind::Grey:
            return qint64(width);
        case TPnmKind::Colour:
            break;
        }
        return qint64(width) * 3;
    }
};

// The rest of a header whose first byte, 'P', was read.
bool readHeader(TPipeReader &reader, TPnmHeader &header)
{
    const int magic = reader.Next();
    if (magic == '4')
        header.kind = TPnmKind::Bitmap;
    else if (magic == '5')
        header.kind = TPnmKind::Grey;
    else if (magic == '6')
        header.kind = TPnmKind::Colour;
    else
        return false;
    quint32 depth = 255;
    return reader.Number(header.width) && reader.Number(header.height) &&
           (header.kind == TPnmKind::Bitmap || (reader.Number(depth) && depth == 255)) && header.width > 0 &&
           header.height > 0 && qint64(header.width) * header.height * 3 <= MaxPageBytes;
}

// Widens rows of a bitmap or grey map into RGB rows, pixel for pixel as the colour page would be.
void widenRows(const TPnmHeader &header, const char *in, char *out, uint32_t rows)
{
    const qint64 inRow = header.RowBytes();
    const size_t outRow = size_t(header.width) * 3;
    if (header.kind == TPnmKind::Grey) {
        for (uint32_t r = 0; r < rows; ++r) {
            const auto *grey = reinterpret_cast<const uchar *>(in + r * inRow);
            char *rgb = out + r * outRow;
            for (uint32_t x = 0; x < header.width; ++x, rgb += 3)
                rgb[0] = rgb[1] = rgb[2] = char(grey[x]);
        }
        return;
    }
    // Eight pixels at a time from a table: each byte of the bitmap gives 24 bytes of RGB.
    static const std::array<std::array<char, 24>, 256> eight = [] {
        std::array<std::array<char, 24>, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                for (int c = 0; c < 3; ++c)
                    table[size_t(byte)][size_t(bit * 3 + c)] = (byte & (0x80 >> bit)) ? char(0) : char(255);
        return table;
    }();
    const uint32_t whole = header.width / 8;
    const uint32_t rest = header.width % 8;
    for (uint32_t r = 0; r < rows; ++r) {
        const auto *bits = reinterpret_cast<const uchar *>(in + r * inRow);
        char *rgb = out + r * outRow;
        for (uint32_t b = 0; b < whole; ++b, rgb += 24)
            std::memcpy(rgb, eight[bits[b]].data(), 24);
        if (rest)
            std::memcpy(rgb, eight[bits[whole]].data(), rest * 3);
    }
}

// Reads a page's rows from Ghostscript strip by strip and compresses them into a one-page JPEG
// TIFF in memory; the raw page is never held whole. `raw` and `rgb` are strip buffers kept from
// page to page. Empty when the page cannot be read or compressed.
QByteArray encodePage(TPipeReader &reader, const TPnmHeader &header, std::vector<char> &raw, std::vector<char> &rgb)
{
    const std::unique_ptr<TMemoryTiff> file = TMemoryTiff::Create();
    if (!file)
        return QByteArray();
    TIFF *tiff = file->handle();
    setColourPageTags(tiff, header.width, header.height);
    const qint64 rowBytes = header.RowBytes();
    const size_t rgbRowBytes = size_t(header.width) * 3;
    rgb.resize(rgbRowBytes * RowsPerStrip);
    if (header.kind != TPnmKind::Colour)
        raw.resize(size_t(rowBytes) * RowsPerStrip);
    for (uint32_t row = 0, strip = 0; row < header.height; row += RowsPerStrip, ++strip) {
        const uint32_t rows = std::min<uint32_t>(RowsPerStrip, header.height - row);
        char *target = header.kind == TPnmKind::Colour ? rgb.data() : raw.data();
        if (!reader.Read(target, rowBytes * rows))
            return QByteArray();
        if (header.kind != TPnmKind::Colour)
            widenRows(header, raw.data(), rgb.data(), rows);
        if (TIFFWriteEncodedStrip(tiff, strip, rgb.data(), tmsize_t(rows * rgbRowBytes)) < 0)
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

// Takes the compressed pages of every Ghostscript as they come and writes them into the JPEG
// TIFF in document order; a page waits only for the pages before it. A page that never came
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

// Which pages one Ghostscript draws: every page, or every second one from the first or second.
struct TPageShare
{
    QString pageList; // empty: all pages
    int firstIndex = 0;
    int step = 1;
};

// The pages of `share` drawn by one Ghostscript onto fax pages as PNM pictures into a pipe of our
// own (its messages go to `messages`), compressed as they arrive: no uncompressed page is written
// to disk or held whole. Empty on success, else what went wrong; `drawn` counts the pages.
QString drawPages(const QString &pdf, const TPageShare &share, const QString &messages, TPageCollector &pages,
                  const QDeadlineTimer &deadline, int &drawn)
{
    drawn = 0;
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

    QStringList arguments = {
        QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-sDEVICE=pnmraw"),
        QStringLiteral("-r%1x%2").arg(TCaptureRenderer::ResolutionX).arg(TCaptureRenderer::ResolutionY),
        QStringLiteral("-g%1x%2").arg(TCaptureRenderer::PageWidth).arg(TCaptureRenderer::PageHeight),
        QStringLiteral("-dFIXEDMEDIA"), QStringLiteral("-dPDFFitPage"),
        // A fax page drawn in one piece, not in bands.
        QStringLiteral("-dMaxBitmap=%1").arg(MaxPageBytes)};
    if (!share.pageList.isEmpty())
        arguments << QStringLiteral("-sPageList=") + share.pageList;
    arguments << QStringLiteral("-sOutputFile=/dev/fd/3") << QStringLiteral("--") << pdf;
    QProcess gs;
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

    TPipeReader reader(channel[0], deadline);
    std::vector<char> raw, rgb;
    for (;; ++drawn) {
        const int index = share.firstIndex + drawn * share.step;
        const int first = reader.Next();
        if (first == -1)
            break; // the last page was the last
        TPnmHeader header;
        if (first != 'P' || !readHeader(reader, header))
            return QStringLiteral("page %1 cannot be read from Ghostscript").arg(index + 1);
        QByteArray encoded = encodePage(reader, header, raw, rgb);
        if (encoded.isEmpty())
            return QStringLiteral("page %1 cannot be read from Ghostscript").arg(index + 1);
        if (!pages.Add(index, std::move(encoded)))
            return QStringLiteral("page %1 cannot be written").arg(index + 1);
    }
    // Finished already when its output ended, which waitForFinished() counts as a failure.
    if (gs.state() != QProcess::NotRunning)
        gs.waitForFinished(int(std::max<qint64>(0, deadline.remainingTime())));
    // A share without pages is empty when the PDF tools counted more pages than Ghostscript finds.
    if (gs.state() != QProcess::NotRunning || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0 ||
        (drawn == 0 && share.firstIndex == 0))
        return QStringLiteral("the document cannot be rendered: %1").arg(gsMessages());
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
    // Two Ghostscripts draw every second page each, so that two cores draw and compress at once.
    // More do not pay: each one parses the whole document and takes its own start-up and memory,
    // which cost as much as drawing a few pages. One core, or a one-page document, gets one.
    const int cores = UsableCores::Count();
    const QDeadlineTimer deadline(ToolTimeoutMs);
    TiffPtr out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out) {
        error = QStringLiteral("cannot write %1").arg(target);
        return -1;
    }
    TPageCollector pages(out.get());
    if (cores == 1) {
        int drawn = 0;
        error = drawPages(pdf, {}, target + QStringLiteral(".gs"), pages, deadline, drawn);
        QFile::remove(target + QStringLiteral(".gs"));
        if (!error.isEmpty())
            return -1;
    } else {
        const std::array<TPageShare, 2> shares = {{{QStringLiteral("odd"), 0, 2}, {QStringLiteral("even"), 1, 2}}};
        std::array<QString, 2> errors;
        std::array<int, 2> drawn = {0, 0};
        const auto draw = [&](size_t share) {
            const QString messages = target + QStringLiteral(".gs%1").arg(share);
            errors[share] = drawPages(pdf, shares[share], messages, pages, deadline, drawn[share]);
            QFile::remove(messages);
        };
        std::thread odd(draw, 0);
        // The second Ghostscript only when the document has a second page; while the page count is
        // read, the first one already starts. Should the count be wrong, the even pages follow.
        const bool onePage = pdfPageCount(pdf) == 1;
        std::thread even;
        if (!onePage)
            even = std::thread(draw, 1);
        odd.join();
        if (even.joinable())
            even.join();
        else if (errors[0].isEmpty() && drawn[0] > 1)
            draw(1);
        for (const QString &failure : errors)
            if (!failure.isEmpty()) {
                error = failure;
                return -1;
            }
    }
    const int written = pages.Finish(error);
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
