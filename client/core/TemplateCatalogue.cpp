/*
 * Builds the cover-sheet and enclosure lists. Each list starts with its pseudo entries, then takes
 * the records of the list file, and finally has the user's defaults applied. LoadTemplates can
 * first refresh the templates folder from the server; when that fails, only the pseudo entries are
 * offered. LoadExtensions fetches the extension list into a work file, reads it and deletes it;
 * TiffSupport follows from whether any extension came back. Both loads can be asked for again
 * while an event-serving wait is running, and a busy flag for each load stops a second fetch from
 * starting beside the first.
 */
#include "client/core/TemplateCatalogue.h"

#include "client/faxserver/ClientLog.h"
#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/FaxServerUnreachable.h"
#include "client/faxserver/FaxServerVersion.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/records/ClientDataPacket.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Wraps the language text in angle brackets: a text "X" becomes "<X>".
QString pseudoEntry(int textNumber) { return QStringLiteral("<%1>").arg(GetLanguageText(textNumber)); }

// A template file that lies in the folder without any content (a download that came without data).
bool isEmptyFile(const QString &folder, const QString &fileName)
{
    // The folder and the name are joined directly, so the folder must already end in a separator.
    // A name that is not a plain file name is never checked on disk and stays listed.
    if (folder.isEmpty() || !TFaxTCPClient::IsPlainFileName(fileName))
        return false;
    const QFileInfo info(folder + fileName);
    // A missing file is not a file, so it stays listed; only a zero-byte file that exists is
    // dropped.
    return info.isFile() && info.size() == 0;
}
} // namespace

TTemplateCatalogue::TTemplateCatalogue(TFaxServerEnvironment environment, IFaxServerUi &ui)
    : m_env(std::move(environment)), m_ui(ui)
{
}

void TTemplateCatalogue::resetTemplateLists()
{
    m_defaultTemplatesID = kDefaultTemplateId;
    m_defaultEnclosuresID = kNoTemplateId;
    m_templates.Clear();
    m_enclosures.Clear();
    // The cover-sheet list starts with the default entry (-5) at index 0 and the "none" entry (-4)
    // at index 1; the enclosure list starts with "none" only.
    m_templates.Add(PseudoEntryText(kDefaultTemplateId, false), kDefaultTemplateId);
    m_templates.Add(PseudoEntryText(kNoTemplateId, false), kNoTemplateId);
    m_enclosures.Add(PseudoEntryText(kNoTemplateId, true), kNoTemplateId);
}

QString TTemplateCatalogue::PseudoEntryText(int id, bool enclosure)
{
    if (id == kNoTemplateId)
        return pseudoEntry(enclosure ? 20046 : 20005);
    // For an enclosure, kDefaultTemplateId has no entry, so the result is empty, as it is for
    // every other id.
    return id == kDefaultTemplateId && !enclosure ? pseudoEntry(32) : QString();
}

bool TTemplateCatalogue::LoadTemplates(bool showMessages)
{
    m_templatesFolder = TFaxServerEnvironment::FileInFolder(m_env.TemplatesFolder(), QString());
    // Asked again while a refresh waits for the server (a window opened meanwhile): the folder is
    // not fetched a second time beside it, the list on hand is read.
    const bool refreshing = m_refreshing;
    // TBusy puts back the value it found. In a nested call it finds true and restores true, so
    // only the outermost call sets the flag back to false.
    const TBusy busy(m_refreshing);
    bool refreshFailed = false;
    // An empty templates folder counts as a failed refresh, just like a failed download.
    if (m_env.IsIP() && !refreshing &&
        (m_templatesFolder.isEmpty() ||
         !TFaxTCPClient::GetNewTemplatesFromServer(m_templatesFolder, m_env.ServerIP(), m_env.ServerPort()))) {
        refreshFailed = true;
        // Quitting ended the refresh: nobody is left to read why.
        if (showMessages && !EventServingWait::Cancelled())
            m_ui.ShowMessage(nullptr, FaxServerUnreachable::Text(m_env.ServerIP(), m_env.ServerPort()),
                             GetLanguageText(FaxServerUnreachable::kCaption), IFaxServerUi::iconInformation);
        // While a scan job runs, the failure also goes to the scan log.
        if (m_env.ScanJobRunning())
            m_env.ScanLog(FormatText(QStringLiteral("LoadTemplates error: %s"),
                                     {FaxServerUnreachable::LogLine(m_env.ServerIP(), m_env.ServerPort())}),
                          2);
    }
    const QString file = TFaxServerEnvironment::FileInFolder(m_templatesFolder, QStringLiteral("FaxTemplates.xml"));
    resetTemplateLists();
    bool result = false;
    // After a failed refresh the file is not read even if it exists: the lists keep only their
    // pseudo entries and the result is false.
    if (!refreshFailed && !file.isEmpty() && QFile::exists(file))
        result = readTemplateList(file);
    // This runs even when nothing was read, so a user's choice that is not listed falls back to a
    // pseudo id.
    applyUserDefaults();
    return result;
}

bool TTemplateCatalogue::readTemplateList(const QString &file)
{
    // A list may hold many thousand records: it is read beside the GUI thread, which keeps
    // answering the program's own servers meanwhile.
    TTemplateList templates = m_templates;
    TTemplateList enclosures = m_enclosures;
    int defaultTemplate = m_defaultTemplatesID;
    int defaultEnclosure = m_defaultEnclosuresID;
    bool read = false;
    // The folder is copied into a local so the worker reads it without touching the member.
    const QString folder = m_templatesFolder;
    EventServingWait::Run([&] {
        TClientDataPacket packet;
        if (!packet.LoadFromFile(file))
            return;
        const QString mark = QStringLiteral(" *");
        for (int i = 0; i < packet.RecordCount(); ++i) {
            int id = 0;
            if (!packet.AsInteger(i, QStringLiteral("id"), id))
                continue; // a record without a usable id cannot be chosen
            const QString fileName = packet.AsString(i, QStringLiteral("filename"));
            if (isEmptyFile(folder, fileName)) {
                qCWarning(lcClient).noquote() << "template" << fileName << "is empty and not offered";
                continue;
            }
            const bool enclosure = packet.AsBoolean(i, QStringLiteral("isEnclosure"));
            const bool standard = packet.AsBoolean(i, QStringLiteral("isStandardTemplate"));
            // When several records are flagged as standard, the last one of each kind wins.
            if (standard)
                (enclosure ? defaultEnclosure : defaultTemplate) = id;
            // A standard record shows a trailing mark, so "Letter" is listed as "Letter *";
            // IsLanguageCoverSheet strips that mark again.
            const QString text = packet.AsString(i, QStringLiteral("description")) + (standard ? mark : QString());
            (enclosure ? enclosures : templates).Add(text, id);
        }
        // This is set only after the loop, so a file that fails to load leaves `read` false.
        read = true;
    });
    if (!read)
        return false;
    m_templates = std::move(templates);
    m_enclosures = std::move(enclosures);
    m_defaultTemplatesID = defaultTemplate;
    m_defaultEnclosuresID = defaultEnclosure;
    return true;
}

bool TTemplateCatalogue::IsLanguageCoverSheet(const QString &listedText, int id)
{
    const QString name = GetLanguageText(kLanguageCoverSheetText).trimmed();
    const QString mark = QStringLiteral(" *");
    QString text = listedText;
    if (text.endsWith(mark))
        text.chop(mark.size());
    // If the language name is "Cover sheet", the listed text "cover sheet *" loses its mark and
    // matches without regard to case. Pseudo entries (negative ids) never match, and neither does
    // anything when the name is empty.
    return id >= 0 && !name.isEmpty() && text.trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

int TTemplateCatalogue::languageCoverSheetId() const
{
    for (int i = 0; i < m_templates.Count(); ++i)
        if (IsLanguageCoverSheet(m_templates.At(i).Text, m_templates.At(i).ID))
            return m_templates.At(i).ID;
    // The fallback is negative, so the `own >= 0` test in applyUserDefaults fails and the standard
    // read from the file stays.
    return kDefaultTemplateId;
}

void TTemplateCatalogue::applyUserDefaults()
{
    const int userTemplate = m_env.DefaultTemplateClient();
    // The user's cover sheet wins only if it is listed: a choice of 12 that is missing from the
    // list gives kDefaultTemplateId (-5), not the server's standard.
    if (userTemplate != kDefaultTemplateId) {
        m_defaultTemplatesID = userTemplate;
        if (m_templates.IndexOfId(m_defaultTemplatesID) < 0)
            m_defaultTemplatesID = kDefaultTemplateId;
    } else if (const int own = languageCoverSheetId(); own >= 0) {
        // Without a cover sheet of the user's choice the default one is that of the program's
        // language, when the list holds one by that language's name.
        m_defaultTemplatesID = own;
    }
    const int userEnclosure = m_env.DefaultEnclosuTemplate();
    // A user choice of kNoTemplateId keeps the server's standard enclosure; any other id that is
    // not listed falls back to kNoTemplateId.
    if (userEnclosure != kNoTemplateId) {
        m_defaultEnclosuresID = userEnclosure;
        if (m_enclosures.IndexOfId(m_defaultEnclosuresID) < 0)
            m_defaultEnclosuresID = kNoTemplateId;
    }
}

void TTemplateCatalogue::LoadExtensions()
{
    // Asked again while the list is being fetched: the running fetch fills it.
    if (m_loadingExtensions)
        return;
    const TBusy busy(m_loadingExtensions);
    // The list is emptied first, so a failed fetch or read ends with no extensions and TiffSupport
    // on.
    m_extensions.clear();
    const QString file = m_env.WorkFile(QStringLiteral("Extensions.xml"));
    if (file.isEmpty()) {
        m_tiffSupport = true;
        return;
    }
    bool fetchFailed = false;
    // Without IsIP nothing is fetched, and an existing file from earlier is read instead.
    if (m_env.IsIP())
        fetchFailed = !TFaxTCPClient::GetExtensionsFromServer(file, m_env.ServerIP(), m_env.ServerPort());
    if (!fetchFailed && QFile::exists(file)) {
        QStringList extensions;
        EventServingWait::Run([&] {
            TClientDataPacket packet;
            if (packet.LoadFromFile(file))
                for (int i = 0; i < packet.RecordCount(); ++i)
                    extensions.append(packet.AsString(i, QStringLiteral("extension")).trimmed());
        });
        m_extensions = std::move(extensions);
    }
    // The work file is deleted on every call, whether it was read or not.
    QFile::remove(file);
    // If the server named "pdf" and "docx", the client leaves the conversion to the server
    // (false); with an empty list it converts to TIFF itself.
    m_tiffSupport = m_extensions.isEmpty();
}

int TTemplateCatalogue::GetServerVersion() const { return TFaxServerVersion::GetServerVersion(m_env); }
