/*
 * Connects the add-in to the Word host and routes its two commands. OnConnection loads the
 * language texts and keeps the host; for hosts older than the ribbon version it finds or adds two
 * tagged buttons on the "Standard" bar and wires click sinks to them, while newer hosts get only
 * the XML of GetCustomUI, whose onAction names match the ribbon click methods. Both paths end in
 * PrintToFaxPrinter or OpenMassFax, which check host and client first. OnDisconnection drops sinks
 * and buttons, deletes the tagged buttons and closes the mail-merge form.
 */
#include "addins/word/Quorvane_WordAddin_Class.h"

#include "addins/common/AddinHost.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/office/MailMergeDataSource.h"

#include <exception>

// The tags let FindButtonByTag find buttons added in an earlier session, so they are reused rather
// than added twice.
const QString TQuorvane_WordAddin_Class::kSendAsFaxTag = QStringLiteral("{6F0B3C52-8E41-4C7A-9D21-3A5E7B1C0F11}");
const QString TQuorvane_WordAddin_Class::kMassFaxTag = QStringLiteral("{A93D7E04-2B6C-4F58-8E17-C4D2B95A6E22}");

namespace {

constexpr int kTextNoHost = 50055;
constexpr int kTextNoPrinter = 50056;
constexpr int kTextPrintFailed = 50057;
constexpr int kTextNoClient = 50058;

} // namespace

TQuorvane_WordAddin_Class::TQuorvane_WordAddin_Class(IClientProcesses &processes, IWordAddinUi &ui)
    : m_processes(processes), m_ui(ui)
{
}

TQuorvane_WordAddin_Class::~TQuorvane_WordAddin_Class() = default;

bool TQuorvane_WordAddin_Class::IsOlderThanRibbonVersion(const QString &version)
{
    return ::IsOlderThanRibbonVersion(version);
}

void TQuorvane_WordAddin_Class::LoadAddinLanguage()
{
    // Also switches both labels to their fixed English texts.
    _langError = !LoadAddinLanguageTexts();
    if (_langError)
        m_ui.ShowMessage(QStringLiteral("No loading languages for Quorvane Word Addin!"));
}

QString TQuorvane_WordAddin_Class::SendAsFaxLabel() const
{
    return _langError ? QStringLiteral("Send as fax") : GetLanguageText(79);
}

QString TQuorvane_WordAddin_Class::MassFaxLabel() const
{
    return _langError ? QStringLiteral("Send massfax") : GetLanguageText(66);
}

void TQuorvane_WordAddin_Class::releaseButtons()
{
    // Sinks go before the buttons they are connected to.
    toPrintButtonEventsSink.reset();
    mergeFaxButtonEventsSink.reset();
    UToPrintButton.reset();
    UMergeFaxButton.reset();
    UFaxBar.reset();
}

bool TQuorvane_WordAddin_Class::OnConnection(IWordHost *hostApp)
{
    // Each connection starts from nothing, so an early return leaves no button or host of a
    // previous one.
    releaseButtons();
    _host = nullptr;
    LoadAddinLanguage();
    if (!hostApp) {
        m_ui.ShowMessage(GetLanguageText(kTextNoHost));
        // A missing host is reported but not treated as a failed connection.
        return true;
    }
    _host = hostApp;
    _isoldWord = IsOlderThanRibbonVersion(_host->Version());
    // Newer hosts stop here; their ribbon comes from GetCustomUI.
    if (!_isoldWord)
        return true;

    UFaxBar = _host->CommandBar(QStringLiteral("Standard"));
    if (!UFaxBar)
        return false;
    // Reuses the button with the tag; only when none is found is one added, at the bar's current
    // control count plus the offset.
    const auto findOrAdd = [this](const QString &tag, int offset) {
        std::shared_ptr<ICommandBarButton> button = UFaxBar->FindButtonByTag(tag);
        return button ? button : UFaxBar->AddButton(tag, UFaxBar->ControlCount() + offset);
    };
    UToPrintButton = findOrAdd(kSendAsFaxTag, 1);
    UMergeFaxButton = findOrAdd(kMassFaxTag, 2);
    // Returns false with the buttons still held; the next releaseButtons drops them.
    if (!UToPrintButton || !UMergeFaxButton)
        return false;

    toPrintButtonEventsSink = std::make_unique<TCommandButtonEventSink>();
    toPrintButtonEventsSink->FOnClick = [this](const std::shared_ptr<ICommandBarButton> &, bool &) {
        PrintToFaxPrinter();
    };
    mergeFaxButtonEventsSink = std::make_unique<TCommandButtonEventSink>();
    mergeFaxButtonEventsSink->FOnClick = [this](const std::shared_ptr<ICommandBarButton> &, bool &) { OpenMassFax(); };
    try {
        toPrintButtonEventsSink->Connect(UToPrintButton);
        mergeFaxButtonEventsSink->Connect(UMergeFaxButton);
    } catch (const std::exception &) {
        // A failed connect leaves no half-wired button behind.
        releaseButtons();
        return false;
    }
    const struct
    {
        std::shared_ptr<ICommandBarButton> button;
        QString tag;
        QString label;
        QString picture;
    } buttons[] = {{UToPrintButton, kSendAsFaxTag, SendAsFaxLabel(), QStringLiteral("sendasfaxico")},
                   {UMergeFaxButton, kMassFaxTag, MassFaxLabel(), QStringLiteral("sendmassfaxico")}};
    // Tag, tooltip, style and picture are set on reused buttons too, so the tooltip follows the
    // current language.
    for (const auto &entry : buttons) {
        entry.button->SetTag(entry.tag);
        entry.button->SetTooltipText(entry.label);
        entry.button->SetStyle(ICommandBarButton::IconOnly);
        entry.button->SetPicture(entry.picture);
    }
    return true;
}

void TQuorvane_WordAddin_Class::OnDisconnection()
{
    releaseButtons();
    if (_host) {
        // The version is read again rather than trusting the stored flag.
        _isoldWord = IsOlderThanRibbonVersion(_host->Version());
        if (_isoldWord) {
            if (const std::shared_ptr<ICommandBar> bar = _host->CommandBar(QStringLiteral("Standard"))) {
                // Buttons are found by tag, so ones added in earlier sessions are deleted as well.
                for (const QString &tag : {kSendAsFaxTag, kMassFaxTag})
                    if (const std::shared_ptr<ICommandBarButton> button = bar->FindButtonByTag(tag))
                        button->Delete();
            }
        }
    }
    // The form is closed even without a host.
    m_ui.CloseMailMergeForm();
    _host = nullptr;
}

QString TQuorvane_WordAddin_Class::GetCustomUI(const QString &) const
{
    // The labels come from language files: escaped, so "&" or "<" in a translation keeps the
    // document well-formed.
    const auto attribute = [](const QString &text) { return text.toHtmlEscaped(); };
    return QStringLiteral("<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" "
                          "loadImage=\"IcoToButton\">  <ribbon>    <tabs>      "
                          "<tab id=\"CustomTab\" label=\"Quorvane\">        <group id=\"FaxGroup\">          "
                          "<button id=\"SendAsFaxButton\" label=\"") +
           attribute(SendAsFaxLabel()) +
           QStringLiteral("\" size=\"large\" image=\"sendasfaxico32\" onAction=\"SendAsFaxRibbonClick\"/>\r\n"
                          "          <button id=\"SendMassFaxButton\" label=\"") +
           attribute(MassFaxLabel()) +
           QStringLiteral("\" size=\"large\" image=\"sendmassfaxico32\" onAction=\"SendMassFaxRibbonClick\"/>"
                          "        </group>      </tab>    </tabs>  </ribbon></customUI>");
}

void TQuorvane_WordAddin_Class::PrintToFaxPrinter()
{
    if (!_host) {
        m_ui.ShowMessage(GetLanguageText(kTextNoHost));
        return;
    }
    if (!m_processes.IsClientRunningForCurrentUser()) {
        m_ui.ShowMessage(GetLanguageText(kTextNoClient));
        return;
    }
    QString printer;
    try {
        // A failing lookup leaves the name empty, so it ends in the no-printer message.
        printer = GetFaxprinter().trimmed();
    } catch (const std::exception &) {
    }
    if (printer.isEmpty()) {
        m_ui.ShowMessage(GetLanguageText(kTextNoPrinter));
        return;
    }
    QString previous;
    // Marks that the host's printer was switched, so the restore in the catch runs only when there
    // is one to undo.
    bool printerChanged = false;
    try {
        previous = _host->ActivePrinter();
        _host->SetActivePrinter(printer);
        printerChanged = true;
        _host->PrintActiveDocument();
        // Restores the previous printer on the normal path as well.
        _host->SetActivePrinter(previous);
    } catch (const std::exception &) {
        // The user's own printer comes back also when printing failed.
        if (printerChanged) {
            try {
                _host->SetActivePrinter(previous);
            } catch (const std::exception &) {
            }
        }
        m_ui.ShowMessage(GetLanguageText(kTextPrintFailed));
    }
}

void TQuorvane_WordAddin_Class::OpenMassFax()
{
    if (!_host) {
        m_ui.ShowMessage(GetLanguageText(kTextNoHost));
        return;
    }
    if (!m_processes.IsClientRunningForCurrentUser()) {
        m_ui.ShowMessage(GetLanguageText(kTextNoClient));
        return;
    }
    const std::shared_ptr<IMailMergeDataSource> source = _host->MailMergeDataSource();
    // A data source with a blank name counts as none.
    if (!source || source->Name().trimmed().isEmpty()) {
        m_ui.ShowMessageBox(GetLanguageText(68), GetLanguageText(69));
        return;
    }
    m_ui.OpenMailMergeForm(*_host, source->FieldNames());
}
