#pragma once

#include "documents/merge/StringWrapper.h"

#include <QByteArray>
#include <QString>

// Fills cover-sheet templates: every "<<Name>>" of an RTF template, in the body, headers and
// footers and also when split across groups, becomes the value of that field; a name without
// a value leaves nothing. The rest of the template keeps its formatting.
class TWPToolsMailMerger
{
public:
    // Writes the merged template to the target (a new temporary .rtf when empty) and returns
    // its name; empty when the template is missing, no fields are given or writing fails.
    QString FillTemplate(const QString &ATemplatefilename, const TMergeFieldList *AFields,
                         const QString &ATargetfilename);

    // The merge on RTF data; an empty array when the data is not RTF.
    static QByteArray Merge(const QByteArray &rtf, const TMergeFieldList &fields);

private:
    const TMergeFieldList *FFields = nullptr;
};

// FillTemplate with a merger of its own.
QString FillRtfTemplate(const QString &templateFile, const TMergeFieldList *fields, const QString &targetFile);

// The "filename" of the row of "FaxTemplates.xml" in the templates folder whose "id" is the id;
// empty when the list is missing, no row matches, or the name is not a plain file name (a path
// or "..") that would lead out of the templates folder.
QString GetTemplateFileName(const QString &templatesFolder, int templateId);
