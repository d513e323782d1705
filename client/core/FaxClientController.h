#pragma once

#include "client/core/ClientControllerServices.h"
#include "client/core/FaxFormCollection.h"
#include "client/core/TemplateCatalogue.h"
#include "client/faxserver/FaxServerEnvironment.h"
#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/system/JobTask.h"
#include "commons_clients/system/JobWorkFolder.h"
#include "documents/capture/SendRecord.h"

#include <QDateTime>
#include <QPointer>

#include <QString>
#include <QStringList>

#include <memory>

class TFaxEx;
struct TMailObject;

// The client's central object: one instance (`fcc`) from start-up to the exit command. Owns the
// transport layer, the printer object, the scan engine, the template and extension lists and the
// form collection, and carries out what the tray menu, the pipe, the window messages and the
// forms ask for.
class TFaxClientController
{
public:
    explicit TFaxClientController(TClientControllerServices services);
    ~TFaxClientController();
    TFaxClientController(const TFaxClientController &) = delete;
    TFaxClientController &operator=(const TFaxClientController &) = delete;

    // Transport.
    bool GetTransportLayer(IClientTransport *&transportLayer, TErrorObject &error);
    bool EnsureTransportLayer(TErrorObject &error);
    // As EnsureTransportLayer, but a connection that was open is signed in to again: the server may
    // have gone since the last sign-in. For what goes out without the user.
    bool ConfirmConnection(TErrorObject &error);
    // Another kind of account: the layer is made anew, refused while fax windows or sends hold it.
    bool ChangeTransport(TErrorObject &error);
    // Other credentials of the same kind of account: a layer that fax windows or sends hold stays
    // and signs in again with them; one nobody holds is made anew.
    bool RenewSignIn(TErrorObject &error);
    void Logout();
    IClientTransport *TransportLayer() const { return _transportLayer.get(); }
    bool IsConnectionReady() const;
    // Address-book cache, from the settings form; both need an open connection.
    void LoadDataForCache(bool cacheEnabled, qint64 intervalMs);
    void ChangeCacheInterval(qint64 intervalMs);

    // Lists and printer.
    bool LoadTemplates(bool showMessages);
    void LoadExtensions();
    bool PrinterInit(bool enableErrorMessages);
    bool PrinterDeInit(TErrorObject &error);
    bool SetResolution(int value, bool store);
    void ScanEngineInit();
    // The error folder of `scanDir` when none is set: its "error/" folder, or the user's own
    // data folder when others may write into the scan folder.
    static QString DefaultScanErrorFolder(const QString &scanDir);
    // The "Send to" link of the fax printer; there is no such folder to link into here.
    void SetSystemMenuShortcuts() {}
    // Loads the extension and template lists and initialises the printer: 1 when the printer is
    // ready, else -1.
    int Init();
    // -1 when the fax server asks for a newer client than this one, else 1.
    int CheckClientVersion();
    // Shows every open window in the current language.
    void DesignLanguage();
    TJobTask<bool> SendTiffAndTagsToPrinterObject(QString tiffName, QString tagsName);
    // The fax TIFF of the file printed to the fax printer, or empty; `tiffOnly`: it comes back to
    // the caller alone, made in `folder` (the caller's) or else in the work folder.
    TJobTask<QString> ConvertFile(const QString &fileName, bool showMessages, bool tiffOnly = false,
                                  const QString &folder = QString());

    // Windows.
    void NewFax();
    void NewFaxToSender(const QString &senderEmail, const QString &senderName);
    void SendMessageAsFax(const QString &messageId, const QString &messageParent);
    void ViewFax(const QString &messageId, const QString &messageParent, bool isIncomingFax, bool forceSave,
                 bool showFaxStatus);
    void ShowConfigForm();
    void ShowJournalForm();
    bool ShowDetailedJournalForm(const QDateTime &beginDateTime, const QDateTime &endDateTime, bool pendingsFaxesMode);
    int GetServerVersion();
    void ClearAllForms();

    // Mass fax, as a job: `jobFileName` names the job file in the work folder ("FaxEx.xml" when
    // empty); any other name than a job file's is refused with -1. Results: kSendFaxEx* of
    // client/ipc/WindowMessages.h. The fax of a job file is recorded in `record` (taken, in doubt,
    // sent) in `jobFolder`, where its converted documents go too.
    TJobTask<int> SendFaxEx(QString jobFileName = QString());
    TJobTask<int> SendFaxEx(QString faxNumbers, QString subject, QString bodyText, QString attachments, int templateID,
                            int enclosureID, QString receiverName, QString receiverCompany, QString receiverPhone,
                            QString senderName, QString senderCompany, QString senderPhone, QString senderFax,
                            QString delay, int printQuality, int sentNotification, int errorNotification,
                            QString massFaxID, TSendRecord record = TSendRecord(),
                            std::shared_ptr<TJobWorkFolder> jobFolder = nullptr);

    // Properties.
    IClientPrinter *QuorvanePrinter() const { return _quorvanePrinter.get(); }
    IClientScanEngine *ScanEngine() const { return _scanEngine.get(); }
    TFaxFormCollection &FormCollection() { return *_formCollection; }
    // The compose form `NewFax` opened last, while it is open.
    QObject *ActualFaxForm() const { return _faxForm.data(); }
    const TTemplateList &TemplatesList() const { return _catalogue->TemplatesList(); }
    const TTemplateList &EnclosuresList() const { return _catalogue->EnclosuresList(); }
    const QStringList &ExtensionsList() const { return _catalogue->ExtensionsList(); }
    int DefaultTemplatesID() const { return _catalogue->DefaultTemplatesID(); }
    int DefaultEnclosuresID() const { return _catalogue->DefaultEnclosuresID(); }
    bool TiffSupport() const { return _catalogue->TiffSupport(); }
    void SetTiffSupport(bool value) { _catalogue->SetTiffSupport(value); }
    const TFaxServerEnvironment &FaxServerEnvironment() const { return _faxServerEnvironment; }
    IFaxServerUi &FaxServerUi() const { return *_faxServerUi; }
    bool Destroyed() const { return _destroyed; }
    void SetDestroyed(bool value) { _destroyed = value; }
    QString ConvertedFile() const { return _convertedFile; }
    void SetConvertedFile(const QString &file) { _convertedFile = file; }
    bool Is2007Word() const { return _is2007Word; }
    QString FaxserverEMail() const { return _faxserverEMail; }
    QString TempFolder() const { return _tempFolder; }
    const TClientControllerServices &Services() const { return _services; }
    // A compose window's send uses the transport layer as a job does (see TTransportUse).
    void AcquireTransportUse() { ++_transportUsers; }
    void ReleaseTransportUse() { --_transportUsers; }

    // Only characters that can stand in a list of fax numbers.
    static bool IsAcceptableFaxNumberList(const QString &faxNumbers);
    // The fax-server address with "<TO>" replaced by the numbers (quoted when there are several).
    static QString MassFaxAddress(const QString &faxserverEMail, const QString &faxNumbers);
    // The order's recipients text: "name,number,phone,company" per number of the ";" list, joined
    // by ";". False (and `recipients` unchanged) when it would exceed kMaxMassFaxRecipientsText.
    static bool MassFaxRecipientsText(const QString &faxNumbers, const QString &receiverName,
                                      const QString &receiverPhone, const QString &receiverCompany,
                                      QString &recipients);
    // The order text travels as one mail body; a job whose recipients need more is refused.
    static constexpr qsizetype kMaxMassFaxRecipientsText = 16 * 1024 * 1024;

private:
    // A job uses the transport layer (on a thread of its own) while this lives: the layer is not
    // replaced meanwhile.
    class TTransportUse
    {
    public:
        explicit TTransportUse(TFaxClientController &controller) : m_controller(controller)
        {
            ++m_controller._transportUsers;
        }
        ~TTransportUse() { --m_controller._transportUsers; }
        TTransportUse(const TTransportUse &) = delete;
        TTransportUse &operator=(const TTransportUse &) = delete;

    private:
        TFaxClientController &m_controller;
    };

    void showTransportError(const TErrorObject &error);
    // Open fax windows or running sends work with the layer.
    bool transportHeld() const;
    // PrinterInit (false) without waiting for the printer lookup; false when the printer cannot.
    bool startPrinterInitInBackground();
    bool openCompose(const TComposeRequest &request, bool showWait);
    bool isInsideWorkFolder(const QString &file) const;
    // Gives the mail of a job's fax its Message-ID and has `record` learn what becomes of it.
    static void recordSend(TMailObject &mail, const TSendRecord &record);
    // Lists the mass-fax jobs a killed client had under way, before their folders go.
    void reportMassFaxJobsLeftBehind();

    TClientControllerServices _services;
    std::unique_ptr<IClientTransport> _transportLayer;
    std::unique_ptr<IClientPrinter> _quorvanePrinter;
    std::unique_ptr<TFaxFormCollection> _formCollection;
    QPointer<QObject> _faxForm;
    QString _convertedFile;
    QString _tempFolder;
    int _transportUsers = 0;
    bool _conversionDone = true;
    bool _printerInitError = false;
    bool _destroyed = false;
    bool _is2007Word = false;
    QString _faxserverEMail;
    QString _tempatesFolder;
    int _sendFaxResult = -1;
    TFaxServerEnvironment _faxServerEnvironment;
    std::shared_ptr<IFaxServerUi> _faxServerUiHolder;
    IFaxServerUi *_faxServerUi = nullptr;
    std::unique_ptr<TTemplateCatalogue> _catalogue;
    std::unique_ptr<IClientJournalWindows> _journalWindows;
    std::unique_ptr<IClientScanEngine> _scanEngine;
};

// The program-wide controller (null before start-up and after the exit command).
extern TFaxClientController *fcc;
