/*
 * Builds the cover-sheet and enclosure lists of the mail-merge window and picks the entry to
 * preselect in each. Load starts both lists with bracketed pseudo entries (templates -5 then -4,
 * enclosures -4), appends the records of the client's packet file, and then settles the defaults:
 * a setting other than the pseudo id must be found by hasId, or the pseudo id is used.
 */
#include "addins/word/MailMergeTemplateLists.h"

#include "client/core/TemplateCatalogue.h"
#include "commons_clients/records/ClientDataPacket.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QFileInfo>

namespace {

// A plain linear scan; a duplicate id counts as present.
bool hasId(const QList<TTemplateEntry> &list, int id)
{
    for (const TTemplateEntry &entry : list)
        if (entry.id == id)
            return true;
    return false;
}

} // namespace

TMailMergeTemplateLists TMailMergeTemplateLists::Load(const QString &file, int settingTemplate, int settingEnclosure)
{
    TMailMergeTemplateLists lists;
    // Wraps a language text in angle brackets, so a text "X" becomes "<X>".
    const auto pseudo = [](int number) { return QLatin1Char('<') + GetLanguageText(number) + QLatin1Char('>'); };
    lists.templates = {{pseudo(32), -5}, {pseudo(20005), -4}};
    lists.enclosures = {{pseudo(20046), -4}};
    TClientDataPacket packet;
    // A missing path, a folder or a file that fails to load leaves only the pseudo entries.
    if (!file.isEmpty() && QFileInfo(file).isFile() && packet.LoadFromFile(file)) {
        for (int i = 0; i < packet.RecordCount(); ++i) {
            int id = 0;
            // A record without a readable integer id is skipped entirely, standard flag included.
            if (!packet.AsInteger(i, QStringLiteral("id"), id))
                continue;
            const bool enclosure = packet.AsBoolean(i, QStringLiteral("isEnclosure"));
            const bool standard = packet.AsBoolean(i, QStringLiteral("isStandardTemplate"));
            // When several records of one kind are standard, the last one read wins.
            if (standard)
                (enclosure ? lists.defaultEnclosuresID : lists.defaultTemplatesID) = id;
            const QString text =
                packet.AsString(i, QStringLiteral("description")) + (standard ? QStringLiteral(" *") : QString());
            (enclosure ? lists.enclosures : lists.templates).append({text, id});
        }
    }
    // For example, settingTemplate 7 with no record 7 gives -5, dropping the server's standard as
    // well.
    if (settingTemplate != -5) {
        lists.defaultTemplatesID = hasId(lists.templates, settingTemplate) ? settingTemplate : -5;
    } else {
        // as the fax window: the cover sheet of the program's language comes before the server's
        for (const TTemplateEntry &entry : lists.templates)
            if (TTemplateCatalogue::IsLanguageCoverSheet(entry.text, entry.id)) {
                lists.defaultTemplatesID = entry.id;
                break;
            }
    }
    if (settingEnclosure != -4)
        lists.defaultEnclosuresID = hasId(lists.enclosures, settingEnclosure) ? settingEnclosure : -4;
    return lists;
}
