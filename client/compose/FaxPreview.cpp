/*
 * Builds a preview of a fax as the recipient gets it. Run keeps only the documents that are TIFF
 * files with pages. RenderTemplate fills the enclosure and cover-sheet templates from
 * TPreviewFields and sets Pages each time, then hands the filled file to the injected renderer.
 * Run merges the cover sheet, the documents and the enclosure into a numbered TIFF in the work
 * folder and writes a PDF from it. Printed TIFFs are deleted before Run returns.
 */
#include "client/compose/FaxPreview.h"

#include "documents/imaging/TIFFConversion.h"
#include "documents/merge/WPToolsMailMerger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString withSlash(const QString &folder)
{
    // Only a non-empty folder gets a trailing slash, so an empty folder leaves names as relative
    // paths.
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// An empty path, such as a failed rendering's, or a negative page count both count as 0 pages.
int pageCount(const QString &tiff) { return tiff.isEmpty() ? 0 : qMax(0, TTIFFConversion::GetTIFFPageCount(tiff)); }

} // namespace

void TPreviewFields::Set(const QString &name, const QString &value, bool isRtfFile)
{
    // A name matching in another case replaces the value in place, so the field keeps its position
    // and the wrapper address that earlier List() results point to.
    for (auto &[fieldName, wrapper] : m_fields)
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0) {
            *wrapper = TStringWrapper(value, isRtfFile);
            return;
        }
    m_fields.emplace_back(name, std::make_unique<TStringWrapper>(value, isRtfFile));
}

QString TPreviewFields::Value(const QString &name) const
{
    for (const auto &[fieldName, wrapper] : m_fields)
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return wrapper->value;
    return QString();
}

QStringList TPreviewFields::Names() const
{
    QStringList names;
    for (const auto &field : m_fields)
        names << field.first;
    return names;
}

TMergeFieldList TPreviewFields::List() const
{
    TMergeFieldList list;
    for (const auto &[fieldName, wrapper] : m_fields)
        list << qMakePair(fieldName, static_cast<const TStringWrapper *>(wrapper.get()));
    return list;
}

bool TFaxPreview::TemplateFileExists(const QString &templatesFolder, int templateId)
{
    // Id -4 is treated as having no template file.
    if (templateId == -4)
        return false;
    const QString name = GetTemplateFileName(templatesFolder, templateId);
    return !name.isEmpty() && QFileInfo(withSlash(templatesFolder) + name).isFile();
}

bool TFaxPreview::IsFaxTiff(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix();
    return (suffix.compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0 ||
            suffix.compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0) &&
           TTIFFConversion::GetTIFFPageCount(file) > 0;
}

QString TFaxPreview::FreeBaseName(const QString &workFolder)
{
    const QString folder = withSlash(workFolder);
    // Counts up from 1 until neither file exists; e.g. with FaxPreview_1.pdf present, FaxPreview_2
    // is chosen.
    for (int n = 1;; ++n) {
        const QString base = QStringLiteral("%1FaxPreview_%2").arg(folder).arg(n);
        // an earlier preview may still be open in a viewer: it is left alone
        if (!QFileInfo::exists(base + QStringLiteral(".tiff")) && !QFileInfo::exists(base + QStringLiteral(".pdf")))
            return base;
    }
}

QString TFaxPreview::RenderTemplate(TPreviewFields &fields, int templateId, int pages, const QString &templatesFolder)
{
    // Pages is set before List() is taken, so the filled template shows this count.
    fields.Set(QStringLiteral("Pages"), QString::number(pages));
    const QString name = GetTemplateFileName(templatesFolder, templateId);
    if (name.isEmpty())
        return QString();
    const TMergeFieldList list = fields.List();
    const QString filled = FillRtfTemplate(withSlash(templatesFolder) + name, &list, QString());
    if (filled.isEmpty() || !QFileInfo(filled).isFile())
        return QString();
    // Counts each template that was filled, even when the renderer then fails.
    ++m_renderings;
    const QString tiff = m_renderer ? m_renderer(filled) : QString();
    // The filled template is removed whether printing worked or not.
    QFile::remove(filled);
    return !tiff.isEmpty() && QFileInfo(tiff).isFile() ? tiff : QString();
}

TFaxPreview::Result TFaxPreview::Run(const Input &in, TPreviewFields &fields)
{
    Result result;
    m_renderings = 0;
    QStringList pages;
    int total = 0;
    for (const QString &file : in.documents) {
        if (IsFaxTiff(file)) {
            pages << file;
            total += pageCount(file);
        } else {
            result.skipped << file;
        }
    }

    QStringList rendered;
    // lastRendered tells whether the latest render gave a TIFF; only the first failure is kept in
    // the result.
    bool lastRendered = true;
    const auto render = [&](int id, int pageTotal) {
        const QString tiff = RenderTemplate(fields, id, pageTotal, in.templatesFolder);
        lastRendered = !tiff.isEmpty();
        if (lastRendered) {
            rendered << tiff;
        } else if (!result.renderingFailed) {
            result.renderingFailed = true;
            result.failedTemplateId = id;
        }
        return tiff;
    };

    // The enclosure is printed with Pages 1 only to add its page count to the total.
    if (in.hasEnclosure)
        total += pageCount(render(in.enclosureId, 1));
    if (in.hasCoverSheet) {
        // The cover sheet first assumes one page: with 3 document pages and a 2-page enclosure it
        // gets Pages 6. If it prints as 2 pages, the total becomes 7 and it is printed again with
        // 7.
        QString cover = render(in.coverSheetId, total + 1);
        const int coverPages = pageCount(cover);
        total += coverPages;
        if (coverPages != 1)
            cover = render(in.coverSheetId, total);
        if (lastRendered)
            pages.prepend(cover);
    }
    // The enclosure is printed again with the final total and goes after the documents.
    if (in.hasEnclosure) {
        const QString enclosure = render(in.enclosureId, total);
        if (lastRendered)
            pages << enclosure;
    }
    result.renderings = m_renderings;

    // Without its cover sheet or enclosure it is not the fax that is sent; without a work folder
    // there is no place for the preview.
    if (!result.renderingFailed && !pages.isEmpty() && !in.workFolder.isEmpty()) {
        const QString base = FreeBaseName(in.workFolder);
        const QString tiff = base + QStringLiteral(".tiff");
        if (TTIFFConversion::MergeTIFFFiles(pages, tiff) > 0)
            result.tiff = tiff;
        const QString pdf = base + QStringLiteral(".pdf");
        // A PDF is tried only once the merged TIFF was written.
        if (!result.tiff.isEmpty() && TTIFFConversion::ConvertTiffToPDFSynopse(tiff, pdf, 50) > 0 &&
            QFileInfo(pdf).isFile())
            result.pdf = pdf;
    }
    // The merged TIFF holds their pages, so the printed TIFFs go; duplicates are dropped so no
    // path is removed twice.
    rendered.removeDuplicates();
    for (const QString &file : std::as_const(rendered))
        QFile::remove(file);
    return result;
}
