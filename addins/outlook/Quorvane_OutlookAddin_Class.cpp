/*
 * Runs the add-in over the host's object model. OnConnection clears any earlier state, then wires
 * the event sinks that fit the host version. Context-menu events put buttons on the selected mail,
 * and opening a sent or saved fax is taken over. Each click or fax opening goes through
 * runCommand, which sends one word over the pipe channel and waits for the reply. While it waits,
 * _blockAction makes the event handlers stand aside. RemoveAddinUserInterface tears everything
 * down and runs on connection, disconnection and destruction, so it must work whether or not a
 * host is set.
 */
#include "addins/outlook/Quorvane_OutlookAddin_Class.h"

#include "addins/common/AddinHost.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <exception>

const QString TQuorvane_OutlookAddin_Class::kNewFaxTag = QStringLiteral("{3D6A1F28-94B0-4C1E-8A57-0E2B6C9D4F31}");
const QString TQuorvane_OutlookAddin_Class::kSendFaxToSenderTag =
    QStringLiteral("{B71E4C09-5A2D-4F86-9C30-6D8E1A2F7B42}");
const QString TQuorvane_OutlookAddin_Class::kSendAsFaxTag = QStringLiteral("{5C28E7A1-0F4B-4D93-B6E2-9A1C3D5E8F53}");
const QString TQuorvane_OutlookAddin_Class::kResendFaxTag = QStringLiteral("{E04B9D36-7C1A-4E25-8F49-2B6D0A3C1E64}");

namespace {

constexpr int kTextNoHost = 50055;
constexpr int kTextPleaseWait = 307;

// True only when GetAccountType equals kExchangeAccount. A lookup that throws counts as not
// Exchange, so callers stay idle instead of passing the exception on to the host.
bool exchangeAccount()
{
    try {
        return GetAccountType() == TQuorvane_OutlookAddin_Class::kExchangeAccount;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

TQuorvane_OutlookAddin_Class::TQuorvane_OutlookAddin_Class(IClientProcesses &processes, IWaitClock &clock,
                                                           TAddinPipeChannel::PipeFactory pipeFactory,
                                                           IOutlookAddinUi &ui)
    : m_processes(processes), m_clock(clock), m_pipeFactory(std::move(pipeFactory)), m_ui(ui)
{
}

// Buttons, sinks and the channel are released before the members are destroyed.
TQuorvane_OutlookAddin_Class::~TQuorvane_OutlookAddin_Class() { RemoveAddinUserInterface(); }

bool TQuorvane_OutlookAddin_Class::IsOlderThanRibbonVersion(const QString &version)
{
    return ::IsOlderThanRibbonVersion(version);
}

void TQuorvane_OutlookAddin_Class::LoadAddinLanguage()
{
    // _langError switches label and the sender caption to their built-in English texts.
    _langError = !LoadAddinLanguageTexts();
    if (_langError)
        m_ui.ShowMessage(QStringLiteral("No loading languages for Quorvane Outlook Addin!"));
}

QString TQuorvane_OutlookAddin_Class::label(int number, const char *fallback) const
{
    // For example, label(84, "New fax") gives "New fax" when the texts failed to load, and
    // language text 84 otherwise.
    return _langError ? QString::fromLatin1(fallback) : GetLanguageText(number);
}

// The item and its Open sink are dropped together, so the cancelling Open hook never outlives the
// item it was connected for.
void TQuorvane_OutlookAddin_Class::releaseCurrentItem()
{
    _currentMailItem.reset();
    _itemEvents.reset();
}

void TQuorvane_OutlookAddin_Class::createPipeClient()
{
    // Replaces any earlier channel and uses the add-in's own timing.
    m_channel =
        std::make_unique<TAddinPipeChannel>(m_processes, m_clock, m_pipeFactory, TPipeChannelTiming::OutlookAddin());
}

bool TQuorvane_OutlookAddin_Class::OnConnection(IOutlookHost *hostApp)
{
    // Clears what a previous connection left behind before the new host is stored.
    RemoveAddinUserInterface();
    _blockAction = false;
    LoadAddinLanguage();
    _host = hostApp;
    if (!exchangeAccount()) {
        // RemoveAddinUserInterface also sets _host to null, so a non-Exchange connection keeps no
        // host. It still reports success, so the host keeps the add-in loaded but idle.
        RemoveAddinUserInterface();
        return true;
    }
    // Without a host only the message is shown. No channel is created, so later commands send
    // nothing.
    if (!_host) {
        m_ui.ShowMessage(GetLanguageText(kTextNoHost));
        return true;
    }
    // The version picks the wiring: a Standard-bar button plus command-bar events on old hosts,
    // and application context-menu events on newer ones, whose button comes from GetCustomUI.
    _isoldOutlook = IsOlderThanRibbonVersion(_host->Version());
    try {
        _inspectorsEvents = std::make_unique<TInspectorsEvents>();
        _inspectorsEvents->_OnNewInspector = [this](const std::shared_ptr<IOutlookInspector> &inspector) {
            NewInspector(inspector);
        };
        _inspectorsEvents->Connect(_host->InspectorsEvents());

        if (_isoldOutlook) {
            // A missing Standard bar is tolerated. There is then no new-fax button, but the
            // command-bar events below are still connected.
            try {
                _faxBar = _host->CommandBar(QStringLiteral("Standard"));
            } catch (const std::exception &) {
                _faxBar.reset();
            }
            if (_faxBar) {
                _newFaxButtonEventSink = std::make_unique<TCommandButtonEventSink>();
                _newFaxButtonEventSink->FOnClick = [this](const std::shared_ptr<ICommandBarButton> &, bool &) {
                    NewFaxClick();
                };
                // A button with the tag left from an earlier session is reused. Otherwise one is
                // appended after the last control, at ControlCount()+1.
                _newFaxButton = _faxBar->FindButtonByTag(kNewFaxTag);
                if (!_newFaxButton)
                    _newFaxButton = _faxBar->AddButton(kNewFaxTag, _faxBar->ControlCount() + 1);
                _newFaxButtonEventSink->Connect(_newFaxButton);
                _newFaxButton->SetTag(kNewFaxTag);
                _newFaxButton->SetTooltipText(label(84, "New fax"));
                _newFaxButton->SetStyle(ICommandBarButton::IconOnly);
                _newFaxButton->SetPicture(QStringLiteral("newfaxico"));
                _newFaxButton->SetVisible(true);
                _faxBar->SetVisible(true);
            }
            _commandBarsEvents = std::make_unique<TCommandBarsEventSink>();
            _commandBarsEvents->_OnUpdate = [this] { CommandBarsUpdate(); };
            _commandBarsEvents->Connect(_host->CommandBarsEvents());
        } else {
            _applicationEvents = std::make_unique<TApplicationEvents>();
            _applicationEvents->_OnItemContextMenuDisplay =
                [this](const std::shared_ptr<IOutlookCommandBar> &bar,
                       const std::shared_ptr<IOutlookSelection> &selection) { ItemContextMenuDisplay(bar, selection); };
            _applicationEvents->_OnContextMenuClose = [this](int menu) { ContextMenuClose(menu); };
            _applicationEvents->Connect(_host->ApplicationEvents());
        }
    } catch (const std::exception &) {
        return false;
    }
    // The channel exists only after all wiring succeeded.
    createPipeClient();
    return true;
}

void TQuorvane_OutlookAddin_Class::OnDisconnection() { RemoveAddinUserInterface(); }

QString TQuorvane_OutlookAddin_Class::GetCustomUI(const QString &) const
{
    // An empty document gives no ribbon tab when the client is not set to Exchange.
    if (!exchangeAccount())
        return QString();
    // The label comes from a language file: escaped, so "&" or "<" in a translation keeps the
    // document well-formed.
    return QStringLiteral("<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" "
                          "loadImage=\"IcoToButton\">  <ribbon>    <tabs>      "
                          "<tab id=\"CustomTab\" label=\"Quorvane\">        <group id=\"FaxGroup\">          "
                          "<button id=\"NewFaxButton\" label=\"") +
           label(84, "New Fax").toHtmlEscaped() +
           QStringLiteral("\" size=\"large\" image=\"newfaxico32\" onAction=\"NewFaxRibbonClick\"/>"
                          "        </group>      </tab>    </tabs>  </ribbon></customUI>");
}

void TQuorvane_OutlookAddin_Class::ItemContextMenuDisplay(const std::shared_ptr<IOutlookCommandBar> &commandBar,
                                                          const std::shared_ptr<IOutlookSelection> &selection)
{
    // Ignored while a command runs. Otherwise the previous item and buttons are dropped and new
    // buttons are built for this menu. Errors are swallowed so the host's menu still opens.
    if (_blockAction)
        return;
    try {
        releaseCurrentItem();
        if (commandBar && selection) {
            RemoveContextButtons();
            AddContextMenuButtons(commandBar, selection);
        }
    } catch (const std::exception &) {
    }
}

void TQuorvane_OutlookAddin_Class::ContextMenuClose(int contextMenu)
{
    // Only the item context menu's closing removes the buttons; other menus leave them.
    if (contextMenu == kItemContextMenu)
        RemoveContextButtons();
}

void TQuorvane_OutlookAddin_Class::CommandBarsUpdate()
{
    // Old hosts have no context-menu event, so each bars update scans the bars, which are numbered
    // from 1. The first bar named "Context Menu", in any case, gets fresh buttons.
    if (_blockAction || !_host)
        return;
    try {
        releaseCurrentItem();
        const int count = _host->CommandBarCount();
        for (int i = 1; i <= count; ++i) {
            const std::shared_ptr<IOutlookCommandBar> bar = _host->CommandBarAt(i);
            if (bar && bar->Name().compare(QLatin1String("Context Menu"), Qt::CaseInsensitive) == 0) {
                // The old click sinks are dropped first, so no earlier handler stays connected
                // when AddContextButton replaces the buttons.
                _sendFaxToSenderEventSink.reset();
                _sendAsFaxEventSink.reset();
                _resendFaxEventSink.reset();
                AddContextMenuButtons(bar, _host->Selection());
                break;
            }
        }
    } catch (const std::exception &) {
    }
}

void TQuorvane_OutlookAddin_Class::AddContextMenuButtons(const std::shared_ptr<IOutlookCommandBar> &bar,
                                                         const std::shared_ptr<IOutlookSelection> &selection)
{
    // The handles are only forgotten here, not deleted from the menu. Deletion is
    // RemoveContextButtons' job.
    _sendFaxToSenderButton.reset();
    _sendAsFaxButton.reset();
    _resendFaxButton.reset();
    releaseCurrentItem();
    if (!bar || !selection)
        return;
    try {
        // A selection of more than one item gets no buttons, and neither does any selection while
        // a command runs.
        if (selection->Count() > 1 || _blockAction)
            return;
        _currentMailItem = selection->Item(1);
        if (!_currentMailItem || _currentMailItem->Class() != IOutlookItem::kMailClass)
            return;
        const QString messageClass = _currentMailItem->MessageClass();
        // Received and saved faxes get no buttons. Sent faxes get only Resend. Every other mail
        // gets Send fax to sender and Send as fax.
        if (messageClass == kReceivedFaxClass || messageClass == kSavedFaxClass)
            return;
        // Protection is lowered to 0 while adding and then restored to its previous value. The
        // inner handler restores it on failure too, before rethrowing.
        const int protection = bar->Protection();
        bar->SetProtection(0);
        try {
            const int count = bar->ControlCount();
            if (messageClass == kSentFaxClass) {
                // Positions count+1 and count+2 append the buttons after the existing controls.
                AddContextButton(*bar, kResendFaxTag, label(85, "Resend fax"), count + 1, _resendFaxEventSink,
                                 _resendFaxButton, &TQuorvane_OutlookAddin_Class::ResendFaxClick);
            } else {
                // With the texts missing and no sender name the caption is "Send fax to sender".
                // Otherwise it is text 185, a space and the name.
                QString name = _currentMailItem->SenderName();
                if (name.isEmpty())
                    name = QStringLiteral("sender");
                const QString caption = _langError ? QStringLiteral("Send fax to %1").arg(name)
                                                   : QStringLiteral("%1 %2").arg(GetLanguageText(185), name);
                AddContextButton(*bar, kSendFaxToSenderTag, caption, count + 1, _sendFaxToSenderEventSink,
                                 _sendFaxToSenderButton, &TQuorvane_OutlookAddin_Class::SendFaxToSenderClick);
                AddContextButton(*bar, kSendAsFaxTag, label(93, "Send as fax"), count + 2, _sendAsFaxEventSink,
                                 _sendAsFaxButton, &TQuorvane_OutlookAddin_Class::SendAsFaxClick);
            }
        } catch (...) {
            // The menu keeps the protection it had, also when adding failed.
            bar->SetProtection(protection);
            throw;
        }
        bar->SetProtection(protection);
    } catch (const std::exception &) {
        // On failure the item is dropped, so later clicks find no item for their parameters.
        _currentMailItem.reset();
    }
}

void TQuorvane_OutlookAddin_Class::AddContextButton(IOutlookCommandBar &bar, const QString &tag, const QString &caption,
                                                    int position, std::unique_ptr<TCommandButtonEventSink> &sink,
                                                    std::shared_ptr<IOutlookButton> &button,
                                                    void (TQuorvane_OutlookAddin_Class::*handler)())
{
    // An existing button with the tag is reused, else one is added at position. A null result
    // throws, which the caller's handler sees after restoring protection.
    button = bar.FindButtonByTag(tag);
    if (!button)
        button = bar.AddButton(tag, position);
    if (!button)
        throw THostError("The button was not added");
    // The new sink replaces the one held in the caller's member. Its click calls the given member
    // function through the pointer.
    sink = std::make_unique<TCommandButtonEventSink>();
    sink->Connect(button);
    sink->FOnClick = [this, handler](const std::shared_ptr<ICommandBarButton> &, bool &) { (this->*handler)(); };
    button->SetTag(tag);
    button->SetCaption(caption);
    button->SetVisible(true);
}

void TQuorvane_OutlookAddin_Class::RemoveContextButtons()
{
    // A button whose deletion throws is skipped, so the others are still deleted and every handle
    // and sink is cleared afterwards.
    for (const std::shared_ptr<IOutlookButton> &button : {_sendFaxToSenderButton, _sendAsFaxButton, _resendFaxButton}) {
        if (!button)
            continue;
        try {
            button->Delete();
        } catch (const std::exception &) {
        }
    }
    _sendFaxToSenderEventSink.reset();
    _sendAsFaxEventSink.reset();
    _resendFaxEventSink.reset();
    _sendFaxToSenderButton.reset();
    _sendAsFaxButton.reset();
    _resendFaxButton.reset();
}

void TQuorvane_OutlookAddin_Class::RemoveAddinUserInterface()
{
    // Safe to call repeatedly. With no host it only resets members.
    _faxBar.reset();
    if (_host) {
        try {
            // The version is read again because this runs in OnConnection before _isoldOutlook is
            // set. The button is found by tag, so one left from an earlier session is removed too.
            _isoldOutlook = IsOlderThanRibbonVersion(_host->Version());
            if (_isoldOutlook) {
                if (const std::shared_ptr<IOutlookCommandBar> bar = _host->CommandBar(QStringLiteral("Standard")))
                    if (const std::shared_ptr<IOutlookButton> button = bar->FindButtonByTag(kNewFaxTag))
                        button->Delete();
            }
        } catch (const std::exception &) {
        }
    }
    // Sinks and the channel are released before the host pointer is cleared at the end.
    _newFaxButtonEventSink.reset();
    RemoveContextButtons();
    m_channel.reset();
    _commandBarsEvents.reset();
    _applicationEvents.reset();
    _inspectorsEvents.reset();
    releaseCurrentItem();
    _newFaxButton.reset();
    _host = nullptr;
}

void TQuorvane_OutlookAddin_Class::NewInspector(const std::shared_ptr<IOutlookInspector> &inspector)
{
    // A running command keeps its item, and an item opened meanwhile is left to the host: the
    // client cannot be asked to show it now, and cancelling the opening would show it nowhere.
    if (_blockAction)
        return;
    // The previous item and its Open sink are dropped even when the new inspector holds no fax.
    releaseCurrentItem();
    if (!inspector)
        return;
    try {
        _currentMailItem = inspector->CurrentItem();
        if (!_currentMailItem || _currentMailItem->Class() != IOutlookItem::kMailClass)
            return;
        const QString messageClass = _currentMailItem->MessageClass();
        // Only sent faxes (ViewOutgoingFax) and saved faxes (ViewSavedFax) are taken over.
        // Received faxes and other mail open normally.
        const bool sent = messageClass == kSentFaxClass;
        if (!sent && messageClass != kSavedFaxClass)
            return;
        // The client shows the fax: the host's own window for it is cancelled.
        _itemEvents = std::make_unique<TItemEvents>();
        _itemEvents->_OnOpen = [](bool &cancel) { cancel = true; };
        _itemEvents->Connect(_currentMailItem);
        // runCommand blocks until the client answers, and the Open sink stays connected during the
        // wait.
        if (sent)
            OpenOutgoingFax();
        else
            OpenSavedFax();
    } catch (const std::exception &) {
        // On failure the item and sink are dropped, so the host's Open is not cancelled.
        releaseCurrentItem();
    }
}

QString TQuorvane_OutlookAddin_Class::GetSenderAddress(IOutlookItem *item, bool oldOutlook)
{
    // Old hosts use the sender address, prefixed when the address type is EX in any case: type
    // "ex" with address "a" gives "FEX-a". Newer hosts read kSmtpAddressProperty. A null item or a
    // failing read gives an empty string.
    if (!item)
        return QString();
    try {
        if (oldOutlook) {
            const QString address = item->SenderEmailAddress();
            if (item->SenderEmailType().compare(QLatin1String("EX"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("FEX-%1").arg(address);
            return address;
        }
        return item->SenderProperty(kSmtpAddressProperty);
    } catch (const std::exception &) {
        return QString();
    }
}

void TQuorvane_OutlookAddin_Class::runCommand(const QString &word)
{
    if (!exchangeAccount() || _blockAction)
        return;
    // The flag makes the event handlers and any other command stand aside until the reply or
    // timeout.
    _blockAction = true;
    // The command acts on the item it started with, whatever the host raises during the waits.
    const std::shared_ptr<IOutlookItem> item = _currentMailItem;
    const bool oldOutlook = _isoldOutlook;
    // The channel calls this to fill the parameters. NewFax needs none. Any other word without an
    // item returns false. NewFaxToSender sends the sender's address and name. The rest send
    // "<word>_MessageID" with the EntryID, e.g. "ViewSavedFax_MessageID".
    const auto parameters = [&word, &item, oldOutlook](TAddinPipeChannel::Parameters &out) {
        if (word == QLatin1String("NewFax"))
            return true;
        if (!item)
            return false;
        if (word == QLatin1String("NewFaxToSender"))
            out = {{QStringLiteral("NewFaxToSender_Email"), GetSenderAddress(item.get(), oldOutlook)},
                   {QStringLiteral("NewFaxToSender_SenderName"), item->SenderName()}};
        else
            out = {{word + QStringLiteral("_MessageID"), item->EntryID()}};
        return true;
    };
    // The outcome stays NotSent unless sending succeeded, even when no channel exists or sending
    // threw.
    m_lastOutcome = TCommandOutcome::NotSent;
    bool sent = false;
    try {
        m_ui.ShowWaitWindow(GetLanguageText(kTextPleaseWait));
        sent = m_channel && m_channel->SendPipeCommand(word, true, parameters);
    } catch (const std::exception &) {
    }
    // The wait runs whenever a channel exists, but only a sent command records Completed or
    // NoCompletion from it.
    const bool completed = m_channel && m_channel->WaitForResponse();
    if (sent)
        m_lastOutcome = completed ? TCommandOutcome::Completed : TCommandOutcome::NoCompletion;
    // The wait window closes and the flag clears after every send, whether it succeeded, failed or
    // threw.
    m_ui.CloseWaitWindow();
    _blockAction = false;
}

// Each entry point maps to one pipe command word. The ribbon click also arrives here through
// NewFaxRibbonClick.
void TQuorvane_OutlookAddin_Class::NewFaxClick() { runCommand(QStringLiteral("NewFax")); }
void TQuorvane_OutlookAddin_Class::SendFaxToSenderClick() { runCommand(QStringLiteral("NewFaxToSender")); }
void TQuorvane_OutlookAddin_Class::SendAsFaxClick() { runCommand(QStringLiteral("SendAsFax")); }
void TQuorvane_OutlookAddin_Class::ResendFaxClick() { runCommand(QStringLiteral("ResentFax")); }
void TQuorvane_OutlookAddin_Class::OpenOutgoingFax() { runCommand(QStringLiteral("ViewOutgoingFax")); }
void TQuorvane_OutlookAddin_Class::OpenSavedFax() { runCommand(QStringLiteral("ViewSavedFax")); }
