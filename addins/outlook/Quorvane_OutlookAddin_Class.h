#pragma once

#include "addins/common/ClientProcesses.h"
#include "addins/common/CommandBarsEventSink.h"
#include "addins/common/CommandButtonEventSink.h"
#include "addins/common/PipeChannel.h"
#include "addins/common/WaitClock.h"
#include "addins/outlook/ApplicationEvents.h"
#include "addins/outlook/InspectorsEvents.h"
#include "addins/outlook/ItemEvents.h"
#include "addins/outlook/OutlookAddinUi.h"
#include "platform/office/OutlookHost.h"

#include <QString>

#include <memory>

// The Outlook add-in: a new-fax command (a button on the "Standard" bar of hosts before version
// 12, a ribbon tab from 12 on); on the context menu of one selected mail, new fax to the sender
// and send as fax, or resend for the client's sent faxes; and sent or saved faxes that the user
// opens are shown by the client instead. It acts only while the client is set to Exchange.
class TQuorvane_OutlookAddin_Class
{
public:
    static const QString kNewFaxTag;
    static const QString kSendFaxToSenderTag;
    static const QString kSendAsFaxTag;
    static const QString kResendFaxTag;

    static inline const QString kSentFaxClass = QStringLiteral("IPM.Note.QuorvaneMessage");
    static inline const QString kSavedFaxClass = QStringLiteral("IPM.Note.QuorvaneMessageSaved");
    static inline const QString kReceivedFaxClass = QStringLiteral("IPM.Note.QuorvaneMessageIn");
    // PR_SMTP_ADDRESS under its proptag schema name.
    static inline const QString kSmtpAddressProperty =
        QStringLiteral("http://schemas.microsoft.com/mapi/proptag/0x39FE001E");
    static constexpr int kExchangeAccount = 2;
    static constexpr int kItemContextMenu = 0;

    TQuorvane_OutlookAddin_Class(IClientProcesses &processes, IWaitClock &clock,
                                 TAddinPipeChannel::PipeFactory pipeFactory, IOutlookAddinUi &ui);
    ~TQuorvane_OutlookAddin_Class();

    bool OnConnection(IOutlookHost *hostApp);
    void OnDisconnection();
    QString GetCustomUI(const QString &ribbonId = QString()) const;

    void NewFaxRibbonClick() { NewFaxClick(); }
    void NewFaxClick();
    void SendFaxToSenderClick();
    void SendAsFaxClick();
    void ResendFaxClick();
    void OpenOutgoingFax();
    void OpenSavedFax();

    // Host events.
    void ItemContextMenuDisplay(const std::shared_ptr<IOutlookCommandBar> &commandBar,
                                const std::shared_ptr<IOutlookSelection> &selection);
    void ContextMenuClose(int contextMenu);
    void CommandBarsUpdate();
    // Takes over the opening of a sent or saved fax; while a command runs, the add-in cannot serve
    // it and the host opens the item itself.
    void NewInspector(const std::shared_ptr<IOutlookInspector> &inspector);

    static QString GetSenderAddress(IOutlookItem *item, bool oldOutlook);
    // Older than 12: the dotted parts compared as numbers, a missing part counting 0.
    static bool IsOlderThanRibbonVersion(const QString &version);

    bool IsOldOutlook() const { return _isoldOutlook; }
    std::shared_ptr<IOutlookItem> CurrentMailItem() const { return _currentMailItem; }
    bool HasPipeClient() const { return m_channel != nullptr; }
    TCommandOutcome LastOutcome() const { return m_lastOutcome; }

private:
    void LoadAddinLanguage();
    void AddContextMenuButtons(const std::shared_ptr<IOutlookCommandBar> &bar,
                               const std::shared_ptr<IOutlookSelection> &selection);
    void AddContextButton(IOutlookCommandBar &bar, const QString &tag, const QString &caption, int position,
                          std::unique_ptr<TCommandButtonEventSink> &sink, std::shared_ptr<IOutlookButton> &button,
                          void (TQuorvane_OutlookAddin_Class::*handler)());
    void RemoveContextButtons();
    void RemoveAddinUserInterface();
    void releaseCurrentItem();
    void runCommand(const QString &word);
    void createPipeClient();

    QString label(int number, const char *fallback) const;

    IClientProcesses &m_processes;
    IWaitClock &m_clock;
    TAddinPipeChannel::PipeFactory m_pipeFactory;
    IOutlookAddinUi &m_ui;

    IOutlookHost *_host = nullptr;
    std::shared_ptr<IOutlookCommandBar> _faxBar;
    std::shared_ptr<IOutlookButton> _newFaxButton;
    std::unique_ptr<TCommandButtonEventSink> _newFaxButtonEventSink;
    std::shared_ptr<IOutlookButton> _sendFaxToSenderButton;
    std::unique_ptr<TCommandButtonEventSink> _sendFaxToSenderEventSink;
    std::shared_ptr<IOutlookButton> _sendAsFaxButton;
    std::unique_ptr<TCommandButtonEventSink> _sendAsFaxEventSink;
    std::shared_ptr<IOutlookButton> _resendFaxButton;
    std::unique_ptr<TCommandButtonEventSink> _resendFaxEventSink;
    std::unique_ptr<TApplicationEvents> _applicationEvents;
    std::unique_ptr<TCommandBarsEventSink> _commandBarsEvents;
    std::unique_ptr<TInspectorsEvents> _inspectorsEvents;
    std::unique_ptr<TItemEvents> _itemEvents;
    // The item of the last context menu or opened fax; a command takes its own handle when it
    // starts, since events during its waits replace this one.
    std::shared_ptr<IOutlookItem> _currentMailItem;
    std::unique_ptr<TAddinPipeChannel> m_channel;
    bool _blockAction = false;
    TCommandOutcome m_lastOutcome = TCommandOutcome::NotRun;
    bool _langError = false;
    bool _isoldOutlook = false;
};
