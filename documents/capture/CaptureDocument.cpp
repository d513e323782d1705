/*
 * Turns a file to be faxed into something the print path accepts. Prepare asks KindOf for the
 * kind, judged by content signature first and extension second. PDF and PostScript pass through
 * unchanged. Pictures, plain text and office documents are written into a new PDF in the work
 * folder, whose name newPdfName reserves, through picturesToPdf, TextToPdf or a headless office
 * conversion. The TPrinterPageSetup paper sizes the pages the client lays out itself, and
 * ConvertedMimeTypes and OfficeProgram report what can be handled.
 */
#include "documents/capture/CaptureDocument.h"

#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/FileHelpers.h"
#include "platform/system/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

QByteArray head(const QString &file)
{
    QFile f(file);
    // Up to 1024 bytes, enough for the signatures KindOf checks; an unreadable file gives empty.
    return f.open(QIODevice::ReadOnly) ? f.read(1024) : QByteArray();
}

QString newPdfName(const QString &workFolder, const QString &file)
{
    const QString folder = workFolder.endsWith(QLatin1Char('/')) ? workFolder : workFolder + QLatin1Char('/');
    const QString base =
        QFileInfo(file).completeBaseName().isEmpty() ? QStringLiteral("Document") : QFileInfo(file).completeBaseName();
    // Creating the file with NewOnly reserves the name: "Report.txt" gives "Report.pdf", then
    // "Report_2.pdf" and so on while names are taken. The empty file stays as the reservation;
    // after 10001 tries the result is empty.
    for (int n = 1;; ++n) {
        const QString name =
            folder + (n == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(n)) + QStringLiteral(".pdf");
        QFile probe(name);
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (n > 10000)
            return QString();
    }
}

// The paper and orientation of the user's settings, on which a document the client lays out
// itself is put, as the queue puts what other programs print.
void setPaper(QPdfWriter &writer, const TPrinterPageSetup &page)
{
    // Any size other than "Letter" or "Legal" gives A4.
    const QPageSize size = page.pageSize == QLatin1String("Letter")  ? QPageSize(QPageSize::Letter)
                           : page.pageSize == QLatin1String("Legal") ? QPageSize(QPageSize::Legal)
                                                                     : QPageSize(QPageSize::A4);
    writer.setPageSize(size);
    writer.setPageOrientation(page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Every picture of the file on a page of its own, fitted inside the margins.
bool picturesToPdf(const QString &file, const QString &pdf, const TPrinterPageSetup &paper)
{
    QImageReader reader(file);
    QImage first = reader.read();
    if (first.isNull())
        return false;
    QPdfWriter writer(pdf);
    setPaper(writer, paper);
    // 200 dots per inch sets the pixel size of the page rectangle the images are scaled into.
    writer.setResolution(200);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QImage image = first;
    // Each frame of a multi-frame file, such as a TIFF with several pages, gets a page; the first
    // needs no newPage since the writer starts with one.
    for (bool firstPage = true; !image.isNull(); firstPage = false) {
        if (!firstPage)
            writer.newPage();
        const QRect page = painter.viewport();
        // Scaled to the largest size that fits while keeping proportions, placed at the top left;
        // small pictures are enlarged too.
        const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), size), image);
        image = reader.jumpToNextImage() ? reader.read() : QImage();
    }
    return painter.end();
}

bool officeToPdf(const QString &file, const QString &pdf, QString &error)
{
    // Both folders lie beside the target and are deleted with their contents when the function
    // returns.
    QTemporaryDir out(QFileInfo(pdf).absolutePath() + QStringLiteral("/office-XXXXXX"));
    QTemporaryDir profile(QFileInfo(pdf).absolutePath() + QStringLiteral("/profile-XXXXXX"));
    if (!out.isValid() || !profile.isValid())
        return false;
    // The private user profile keeps the headless run from sharing the user's own office profile.
    const TProcessResult result =
        TProcessRunner::Run(TCaptureDocument::OfficeProgram(),
                            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                             QStringLiteral("--outdir"), out.path(), QFileInfo(file).absoluteFilePath()},
                            TCaptureDocument::OfficeTimeoutMs, QString(),
                            // Minutes at worst: a quit ends it (the program waits for this thread).
                            [] { return EventServingWait::Cancelled(); });
    // The converter writes "<base name>.pdf" into the output folder.
    const QString made = out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"));
    if (!result.ok() || !QFileInfo(made).isFile()) {
        error = QStringLiteral("LibreOffice could not convert %1").arg(file);
        return false;
    }
    // The reserved empty file is removed first, since QFile::rename does not replace an existing
    // file.
    QFile::remove(pdf);
    return QFile::rename(made, pdf);
}

QStringList printableExtensions() { return {QStringLiteral("pdf"), QStringLiteral("ps"), QStringLiteral("eps")}; }

QStringList textExtensions()
{
    return {QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("log"), QStringLiteral("csv")};
}

QStringList officeExtensions()
{
    return {QStringLiteral("rtf"),  QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("odt"),
            QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ods"),  QStringLiteral("ppt"),
            QStringLiteral("pptx"), QStringLiteral("odp"),  QStringLiteral("wpd")};
}

} // namespace

QStringList TCaptureDocument::ConvertedMimeTypes()
{
    const QMimeDatabase mimes;
    QStringList types;
    for (const QStringList &extensions :
         {printableExtensions(), PictureFileExtensions(), textExtensions(), officeExtensions()})
        for (const QString &extension : extensions) {
            const QMimeType type =
                mimes.mimeTypeForFile(QStringLiteral("document.") + extension, QMimeDatabase::MatchExtension);
            // Extensions the database does not know map to the default type and are skipped; a
            // type shared by two extensions is listed once.
            if (type.isValid() && !type.isDefault() && !types.contains(type.name()))
                types << type.name();
        }
    return types;
}

QString TCaptureDocument::OfficeProgram()
{
    // "soffice" is tried before "libreoffice"; the result is empty when neither is on the search
    // path.
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

TCaptureDocument::TKind TCaptureDocument::KindOf(const QString &file)
{
    const QByteArray start = head(file);
    // Content wins over the extension: a ".txt" file starting with "%!" counts as printable.
    if (start.startsWith("%PDF-") || start.startsWith("%!"))
        return dkPrintable;
    const QString ext = QFileInfo(file).suffix().toLower();
    static const QStringList printable = printableExtensions();
    static const QStringList text = textExtensions();
    static const QStringList office = officeExtensions();
    if (printable.contains(ext))
        return dkPrintable;
    if (IsPictureFile(file))
        return dkPicture;
    if (text.contains(ext))
        return dkText;
    if (office.contains(ext))
        return dkOffice;
    return dkUnsupported;
}

bool TCaptureDocument::TextToPdf(const QString &file, const QString &pdf, const TPrinterPageSetup &page)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(10);
    document.setDefaultFont(font);
    // A form feed starts a new sheet, as on any printer.
    QString text = QString::fromUtf8(in.readAll());
    // CR is dropped so CR LF lines end with LF alone; a bare CR vanishes without breaking the
    // line.
    text.remove(QLatin1Char('\r'));
    QTextCursor cursor(&document);
    QTextBlockFormat newSheet;
    newSheet.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    const QTextBlockFormat plain;
    const QStringList sheets = text.split(QLatin1Char('\f'));
    for (qsizetype sheet = 0; sheet < sheets.size(); ++sheet) {
        const QStringList lines = sheets.at(sheet).split(QLatin1Char('\n'));
        for (qsizetype line = 0; line < lines.size(); ++line) {
            // The first line of the first sheet goes into the document's initial block; each later
            // sheet's first line opens a block with a page break before it.
            if (sheet > 0 && line == 0)
                cursor.insertBlock(newSheet);
            else if (line > 0)
                cursor.insertBlock(plain);
            cursor.insertText(lines.at(line));
        }
    }
    QPdfWriter writer(pdf);
    setPaper(writer, page);
    document.print(&writer);
    // QTextDocument::print reports nothing, so a non-empty file is taken as success.
    return QFileInfo(pdf).size() > 0;
}

// Returns 0 with printable set, -1 with error set, or NoAssociation when no converter exists.
// madeFile is true only for a PDF written here, never for a file passed through.
int TCaptureDocument::Prepare(const QString &file, const QString &workFolder, QString &printable, bool &madeFile,
                              QString &error, const TPrinterPageSetup &page)
{
    printable.clear();
    madeFile = false;
    if (!QFileInfo(file).isFile()) {
        error = QStringLiteral("no such file: %1").arg(file);
        return -1;
    }
    const TKind kind = KindOf(file);
    // Passed through as it is; madeFile stays false.
    if (kind == dkPrintable) {
        printable = file;
        return 0;
    }
    // Office files count as unsupported when no office program is found.
    if (kind == dkUnsupported || (kind == dkOffice && OfficeProgram().isEmpty())) {
        error = QStringLiteral("no print path for %1").arg(file);
        return NoAssociation;
    }
    const QString pdf = newPdfName(workFolder, file);
    if (pdf.isEmpty()) {
        error = QStringLiteral("cannot write into %1").arg(workFolder);
        return -1;
    }
    bool ok = false;
    if (kind == dkPicture)
        ok = picturesToPdf(file, pdf, page);
    else if (kind == dkText)
        ok = TextToPdf(file, pdf, page);
    else
        ok = officeToPdf(file, pdf, error);
    if (!ok) {
        // Removes the reserved or partly written PDF; an error the office conversion already set
        // is kept.
        QFile::remove(pdf);
        if (error.isEmpty())
            error = QStringLiteral("cannot read %1").arg(file);
        return -1;
    }
    printable = pdf;
    madeFile = true;
    return 0;
}
