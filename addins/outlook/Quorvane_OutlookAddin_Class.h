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
    void ItemContextMenuDisplay(IOutlookCommandBar *commandBar, IOutlookSelection *selection);
    void ContextMenuClose(int contextMenu);
    void CommandBarsUpdate();
    void NewInspector(IOutlookInspector *inspector);

    static QString GetSenderAddress(IOutlookItem *item, bool oldOutlook);
    // Older than 12: the dotted parts compared as numbers, a missing part counting 0.
    static bool IsOlderThanRibbonVersion(const QString &version);

    bool IsOldOutlook() const { return _isoldOutlook; }
    IOutlookItem *CurrentMailItem() const { return _currentMailItem; }
    bool HasPipeClient() const { return m_channel != nullptr; }

private:
    void LoadAddinLanguage();
    void AddContextMenuButtons(IOutlookCommandBar *bar, IOutlookSelection *selection);
    void AddContextButton(IOutlookCommandBar *bar, const QString &tag, const QString &caption, int position,
                          std::unique_ptr<TCommandButtonEventSink> &sink, IOutlookButton *&button,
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
    IOutlookCommandBar *_faxBar = nullptr;
    IOutlookButton *_newFaxButton = nullptr;
    std::unique_ptr<TCommandButtonEventSink> _newFaxButtonEventSink;
    IOutlookButton *_sendFaxToSenderButton = nullptr;
    std::unique_ptr<TCommandButtonEventSink> _sendFaxToSenderEventSink;
    IOutlookButton *_sendAsFaxButton = nullptr;
    std::unique_ptr<TCommandButtonEventSink> _sendAsFaxEventSink;
    IOutlookButton *_resendFaxButton = nullptr;
    std::unique_ptr<TCommandButtonEventSink> _resendFaxEventSink;
    std::unique_ptr<TApplicationEvents> _applicationEvents;
    std::unique_ptr<TCommandBarsEventSink> _commandBarsEvents;
    std::unique_ptr<TInspectorsEvents> _inspectorsEvents;
    std::unique_ptr<TItemEvents> _itemEvents;
    IOutlookItem *_currentMailItem = nullptr;
    std::unique_ptr<TAddinPipeChannel> m_channel;
    bool _blockAction = false;
    bool _langError = false;
    bool _isoldOutlook = false;
};
