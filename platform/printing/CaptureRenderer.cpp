#include "platform/printing/CaptureRenderer.h"

#include "platform/printing/CaptureChannel.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <tiffio.h>

#include <memory>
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

int TCaptureRenderer::CompressPages(const QString &rawTiff, const QString &target, QString &error)
{
    TiffPtr in(TIFFOpen(QFile::encodeName(rawTiff).constData(), "r"));
    if (!in) {
        error = QStringLiteral("cannot read %1").arg(rawTiff);
        return -1;
    }
    TiffPtr out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out) {
        error = QStringLiteral("cannot write %1").arg(target);
        return -1;
    }
    int pages = 0;
    do {
        uint32_t width = 0, height = 0;
        uint16_t samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG;
        TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(in.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(in.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(in.get(), TIFFTAG_PLANARCONFIG, &planar);
        if (samples != 3 || bits != 8 || planar != PLANARCONFIG_CONTIG || width == 0 || height == 0) {
            error = QStringLiteral("page %1 is not 8-bit RGB").arg(pages + 1);
            return -1;
        }
        TIFF *o = out.get();
        TIFFSetField(o, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(o, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(o, TIFFTAG_JPEGQUALITY, 85);
        TIFFSetField(o, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, 64);
        TIFFSetField(o, TIFFTAG_XRESOLUTION, double(ResolutionX));
        TIFFSetField(o, TIFFTAG_YRESOLUTION, double(ResolutionY));
        TIFFSetField(o, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<unsigned char> row(size_t(width) * 3);
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(in.get(), row.data(), y) < 0 || TIFFWriteScanline(o, row.data(), y) < 0) {
                error = QStringLiteral("page %1 row %2 cannot be copied").arg(pages + 1).arg(y);
                return -1;
            }
        }
        if (!TIFFWriteDirectory(o)) {
            error = QStringLiteral("page %1 cannot be written").arg(pages + 1);
            return -1;
        }
        ++pages;
    } while (TIFFReadDirectory(in.get()));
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
    const QString raw = stem + QStringLiteral(".raw.part");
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
    } cleanup{{raw, tiffPart, pdfPart, textPart}};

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
    const TProcessResult render = TProcessRunner::Run(
        QStringLiteral("gs"),
        {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
         QStringLiteral("-sDEVICE=tiff24nc"), QStringLiteral("-r%1x%2").arg(ResolutionX).arg(ResolutionY),
         QStringLiteral("-sPAPERSIZE=a4"), QStringLiteral("-dFIXEDMEDIA"), QStringLiteral("-dPDFFitPage"),
         QStringLiteral("-sOutputFile=") + raw, QStringLiteral("--"), pdf},
        ToolTimeoutMs);
    if (!render.ok() || !QFileInfo(raw).isFile()) {
        QFile::remove(tiff);
        error = QStringLiteral("the document cannot be rendered: %1").arg(QString::fromLocal8Bit(render.standardError));
        return false;
    }
    const int pages = CompressPages(raw, tiffPart, error);
    if (pages <= 0) {
        QFile::remove(tiff);
        return false;
    }
    // The text is a help for the fax field commands; a document without one still prints.
    const TProcessResult text = TProcessRunner::Run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, textPart}, ToolTimeoutMs);
    QString tags;
    if (text.ok() && QFileInfo(textPart).isFile()) {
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
