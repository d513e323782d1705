#pragma once

#include "addins/word/MailMergeChoices.h"

#include <QList>
#include <QString>

// The fixed cover-sheet and enclosure lists of the mail-merge window: the pseudo entries, then the
// records of the client's template list file, with the defaults to preselect.
struct TMailMergeTemplateLists
{
    QList<TTemplateEntry> templates;
    QList<TTemplateEntry> enclosures;
    int defaultTemplatesID = -5;
    int defaultEnclosuresID = -4;

    // `file` may be missing or unreadable: only the pseudo entries then. The defaults from the
    // settings win when their id is in the list; without one, the cover sheet named in the program's
    // language does, then the server's default.
    static TMailMergeTemplateLists Load(const QString &file, int settingTemplate, int settingEnclosure);
};
