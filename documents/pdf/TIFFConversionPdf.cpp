// The PDF exports of TTIFFConversion.
#include "documents/imaging/TIFFConversion.h"

#include "documents/imaging/DocumentsLog.h"
#include "documents/pdf/SynopseConversion.h"
#include "platform/system/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Lines of an A4 page (297 mm) at r lines per inch.
int a4Lines(double r) { return qRound(297.0 / 25.4 * r); }

// Reserves a fresh hidden name beside target for output that replaces target only when complete.
QString reserveTempBeside(const QString &target)
{
    // The hidden name lies in the target's directory, so the final rename stays within one file
    // system.
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = info.absolutePath() + "/." + info.fileName() + "." +
                             QString::number(QRandomGenerator::global()->generate(), 16) + ".part";
        QFile file(name);
        // NewOnly fails on an existing name. The file is left behind, empty, for the converter to
        // fill.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // A failure without a name clash, such as an unwritable directory, ends the retries at
        // once.
        if (!QFileInfo::exists(name))
            break;
    }
    return QString();
}

} // namespace

// Example: 200 x 200 dpi with a tallest page of 2000 lines gives 205 x 205 and a minimum height of
// 2397 lines. With 3000 lines, which exceeds 2397, the scale becomes 3000 / 2339, so the
// resolution is 257 x 257 and the minimum height 3005. The tallest page then fits one A4 height.
TTIFFConversion::TPdfGeometry TTIFFConversion::PdfGeometry(int resX, int resY, int tallest)
{
    // A fax page is 215 mm wide, an A4 page 210 mm: scale so the page comes out as A4.
    const double x = resX > 0 ? resX : 200;
    const double y = resY > 0 ? resY : 200;
    const double k = 215.0 / 210.0;
    TPdfGeometry g{qRound(x * k), qRound(y * k), 0};
    if (tallest > a4Lines(g.newY)) {
        const double m = double(tallest) / a4Lines(y);
        g.newY = qRound(y * m);
        g.newX = qRound(x * m);
    }
    g.minHeight = a4Lines(g.newY);
    return g;
}

int TTIFFConversion::ConvertTIFFToPDF(const QString &TIFFFilename, const QString &PDFFilename, const QString &sCmd,
                                      int timeoutMs)
{
    // The TIFF tags are changed only in this copy, never in the caller's file.
    const QString copy = CopyAsTempFile(TIFFFilename);
    if (copy.isEmpty())
        return -1;
    int result = -1;
    QString output;
    try {
        const TPdfGeometry g = PdfGeometry(GetTIFFResX(copy), GetTIFFResY(copy), GetTIFFMaxLength(copy));
        SetMinHeight(copy, g.minHeight);
        SetTIFFRes(copy, g.newX, g.newY);
        output = reserveTempBeside(PDFFilename);
        if (!output.isEmpty()) {
            const QStringList arguments{"-x", QString::number(g.newX),
                                        "-y", QString::number(g.newY),
                                        "-a", "Quorvane",
                                        "-t", "Fax",
                                        "-s", "Fax",
                                        "-c", "Quorvane",
                                        "-p", "A4",
                                        "-o", output,
                                        copy};
            const TProcessResult run = TProcessRunner::Run(sCmd, arguments, timeoutMs);
            // Warns only when the program ran and failed, quoting up to 200 characters of the last
            // line of its error output.
            if (run.started && !run.ok())
                qCWarning(lcDocuments).noquote()
                    << sCmd << "failed with exit code" << run.exitCode << "-"
                    << QString::fromLocal8Bit(run.standardError.trimmed().split('\n').last()).left(200);
            // Success needs a clean exit, a non-empty output file and a successful rename onto
            // PDFFilename.
            if (run.ok() && QFileInfo(output).size() > 0 &&
                std::rename(QFile::encodeName(output).constData(), QFile::encodeName(PDFFilename).constData()) == 0)
                result = 1;
        }
    } catch (const std::exception &) {
        result = -1;
    }
    // On any failure the partial output is deleted, and the temporary copy is always deleted.
    if (!output.isEmpty() && result != 1)
        QFile::remove(output);
    QFile::remove(copy);
    return result;
}

int TTIFFConversion::ConvertTiffToPDFSynopse(const QString &TiffName, const QString &PDFName, int Compression)
{
    return TSynopseConversion::ConvertTiff2PDF(TiffName, PDFName, Compression);
}
