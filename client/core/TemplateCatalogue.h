#pragma once

#include "client/core/TemplateList.h"
#include "client/faxserver/FaxServerEnvironment.h"

#include <QStringList>

class IFaxServerUi;

// The controller's cover-sheet, enclosure and extension lists with their defaults, filled from
// "FaxTemplates.xml" in the templates folder and "Extensions.xml" in the work folder (fetched
// from the fax server while `IsIP` is on). The controller's LoadTemplates, LoadExtensions and
// GetServerVersion hand over to the functions of the same name here.
class TTemplateCatalogue
{
public:
    static constexpr int kDefaultTemplateId = -5;
    static constexpr int kNoTemplateId = -4;
    // The name of the cover sheet written in the program's language ("Cover sheet", "Deckblatt").
    static constexpr int kLanguageCoverSheetText = 90667;

    TTemplateCatalogue(TFaxServerEnvironment environment, IFaxServerUi &ui);

    // Whether a listed cover sheet (its text as listed, " *" marking the server's default) is the one
    // named in the program's language: without a choice of the user's, every window preselects it.
    static bool IsLanguageCoverSheet(const QString &listedText, int id);

    // The entry of pseudo id `kDefaultTemplateId` or `kNoTemplateId` in the cover-sheet list, or
    // with `enclosure` in the enclosure list, as it reads in the current language; empty for
    // another id.
    static QString PseudoEntryText(int id, bool enclosure);

    // Refreshes the templates folder from the server (with `IsIP`) and rebuilds both lists.
    // True only when the list file was read through.
    bool LoadTemplates(bool showMessages);
    // Refreshes the list of extensions the server converts itself and `TiffSupport`.
    void LoadExtensions();
    int GetServerVersion() const;

    const TTemplateList &TemplatesList() const { return m_templates; }
    const TTemplateList &EnclosuresList() const { return m_enclosures; }
    const QStringList &ExtensionsList() const { return m_extensions; }
    int DefaultTemplatesID() const { return m_defaultTemplatesID; }
    int DefaultEnclosuresID() const { return m_defaultEnclosuresID; }
    // True: the client converts documents to fax TIFF itself.
    bool TiffSupport() const { return m_tiffSupport; }
    void SetTiffSupport(bool value) { m_tiffSupport = value; }
    QString TemplatesFolder() const { return m_templatesFolder; }

private:
    // Marks a load in progress for as long as it lives.
    class TBusy
    {
    public:
        explicit TBusy(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
        ~TBusy() { m_flag = m_was; }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;

    private:
        bool &m_flag;
        bool m_was;
    };

    void resetTemplateLists();
    bool readTemplateList(const QString &file);
    void applyUserDefaults();
    // Id of the listed cover sheet named in the program's language; kDefaultTemplateId when none is.
    int languageCoverSheetId() const;

    TFaxServerEnvironment m_env;
    IFaxServerUi &m_ui;
    TTemplateList m_templates;
    TTemplateList m_enclosures;
    QStringList m_extensions;
    int m_defaultTemplatesID = kDefaultTemplateId;
    int m_defaultEnclosuresID = kNoTemplateId;
    bool m_tiffSupport = true;
    QString m_templatesFolder;
    bool m_refreshing = false;
    bool m_loadingExtensions = false;
};
