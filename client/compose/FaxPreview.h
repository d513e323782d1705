#pragma once

#include "documents/merge/StringWrapper.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The merge fields of a preview: names in the order they were set, each with its value.
class TPreviewFields
{
public:
    // Replaces the value of a field of that name (without case), else appends the field.
    void Set(const QString &name, const QString &value, bool isRtfFile = false);
    QString Value(const QString &name) const;
    QStringList Names() const;
    TMergeFieldList List() const;

private:
    std::vector<std::pair<QString, std::unique_ptr<TStringWrapper>>> m_fields;
};

// The whole fax as the recipient gets it: the cover sheet filled with the order's fields, the
// documents and the enclosure, merged into one TIFF and written as PDF. The templates are filled
// here and printed by the renderer, which returns the fax TIFF of the printed pages (empty when
// printing failed). The total page count is one of the fields, so the enclosure is printed once
// to count its pages, and the cover sheet again when it does not fit on one page.
class TFaxPreview
{
public:
    using Renderer = std::function<QString(const QString &filledTemplate)>;

    struct Input
    {
        QStringList documents; // in list order
        int coverSheetId = -1;
        bool hasCoverSheet = false; // a real cover sheet is chosen
        int enclosureId = -1;
        bool hasEnclosure = false;
        QString templatesFolder;
        QString workFolder;
    };

    struct Result
    {
        QString tiff;        // the merged fax; empty when nothing was made
        QString pdf;         // empty when no PDF was written
        QStringList skipped; // documents that are no fax TIFF and are not part of the preview
        int renderings = 0;  // templates printed
        bool renderingFailed = false;
        int failedTemplateId = 0; // the cover sheet or enclosure that could not be printed
    };

    explicit TFaxPreview(Renderer renderer) : m_renderer(std::move(renderer)) {}

    // The template of the id filled with the fields ("Pages" set to `pages`) and printed; the fax
    // TIFF, or empty.
    QString RenderTemplate(TPreviewFields &fields, int templateId, int pages, const QString &templatesFolder);
    static bool TemplateFileExists(const QString &templatesFolder, int templateId);
    Result Run(const Input &in, TPreviewFields &fields);

    // "FaxPreview_<n>" in the work folder for the first n from 1 whose TIFF and PDF are both free.
    static QString FreeBaseName(const QString &workFolder);
    static bool IsFaxTiff(const QString &file);

private:
    Renderer m_renderer;
    int m_renderings = 0;
};
