#pragma once

#include "addins/common/ClientProcesses.h"
#include "addins/common/CommandButtonEventSink.h"
#include "addins/word/WordAddinUi.h"
#include "platform/office/CommandBar.h"
#include "platform/office/WordHost.h"

#include <QString>

#include <memory>

// The Word add-in: "send as fax" prints the active document to the client's fax printer, "mass
// fax" opens the mail-merge window. Old hosts (before version 12) get two buttons on the
// "Standard" bar, newer ones the ribbon of GetCustomUI. The add-in never starts the client.
class TQuorvane_WordAddin_Class
{
public:
    static const QString kSendAsFaxTag;
    static const QString kMassFaxTag;

    TQuorvane_WordAddin_Class(IClientProcesses &processes, IWordAddinUi &ui);
    ~TQuorvane_WordAddin_Class();

    // False when the old host has no "Standard" bar.
    bool OnConnection(IWordHost *hostApp);
    void OnDisconnection();
    QString GetCustomUI(const QString &ribbonId = QString()) const;

    void SendAsFaxRibbonClick() { PrintToFaxPrinter(); }
    void SendMassFaxRibbonClick() { OpenMassFax(); }
    void PrintToFaxPrinter();
    void OpenMassFax();

    QString SendAsFaxLabel() const;
    QString MassFaxLabel() const;
    bool IsOldWord() const { return _isoldWord; }

    // Older than 12: the dotted parts compared as numbers, a missing part counting 0.
    static bool IsOlderThanRibbonVersion(const QString &version);

private:
    void LoadAddinLanguage();
    void releaseButtons();

    IClientProcesses &m_processes;
    IWordAddinUi &m_ui;
    IWordHost *_host = nullptr;
    std::shared_ptr<ICommandBar> UFaxBar;
    std::shared_ptr<ICommandBarButton> UToPrintButton;
    std::shared_ptr<ICommandBarButton> UMergeFaxButton;
    std::unique_ptr<TCommandButtonEventSink> toPrintButtonEventsSink;
    std::unique_ptr<TCommandButtonEventSink> mergeFaxButtonEventsSink;
    bool _langError = false;
    bool _isoldWord = false;
};
