#include "client/core/FaxClientController.h"

#include "client/compose/MailSendHooks.h"
#include "client/core/MassFaxJobRecord.h"
#include "client/faxserver/FaxServerAddress.h"
#include "client/faxserver/FaxServerUi.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/Autostart.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/system/JobWorkFolder.h"
#include "commons_clients/system/OffGuiThread.h"
#include "commons_clients/system/ShellExtensions.h"
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/system/WaitCursor.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/QtTranslations.h"
#include "commons_clients/texts/TextHelpers.h"
#include "documents/ordertext/FaxMessageConverter.h"
#include "platform/system/UserFolders.h"
#include "transports/core/AbstractTransportLayer.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>

TFaxClientController *fcc = nullptr;

namespace {

Q_LOGGING_CATEGORY(lcController, "qv.controller")

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The wait window for the time of one operation.
class WaitWindow
{
public:
    WaitWindow(IClientDialogs *dialogs, bool show) : m_dialogs(show ? dialogs : nullptr)
    {
        if (m_dialogs)
            m_dialogs->ShowWait(GetLanguageText(307));
    }
    ~WaitWindow()
    {
        if (m_dialogs)
            m_dialogs->CloseWait();
    }

private:
    IClientDialogs *m_dialogs;
};

// Without windows of its own the controller shows nothing and opens nothing.
IFaxServerUi &silentFaxServerUi()
{
    class TSilentFaxServerUi : public IFaxServerUi
    {
    public:
        void ShowMessage(QWidget *, const QString &, const QString &, TIcon) override {}
        bool AskYesNo(QWidget *, const QString &, const QString &) override { return false; }
        void ShowWait(QWidget *, const QString &) override {}
        void CloseWait() override {}
        bool OpenDocument(const QString &) override { return false; }
    };
    static TSilentFaxServerUi ui;
    return ui;
}

QString formatOrderTime(const QDateTime &time) { return time.toString(QStringLiteral("dd.MM.yyyy hh:mm")); }

// Job files a client that was killed had not read yet. Their callers were told the job failed
// when the connection to that client broke (a caller that still waits has no client to send
// them), so none of them is sent now: each goes, and the log says so.
void removeLeftJobFiles(const QString &workFolder)
{
    for (const QFileInfo &entry : QDir(workFolder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (!TFaxEx::IsJobFileName(entry.fileName()))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            qCWarning(lcController).noquote() << "Mass-fax job file of an earlier run removed, not sent (its caller "
                                                 "was told the job failed):"
                                              << entry.fileName();
    }
}

QString cleanRecipientField(const QString &field)
{
    QString cleaned = field.trimmed();
    cleaned.remove(QLatin1Char(','));
    cleaned.remove(QLatin1Char(';'));
    return cleaned;
}

} // namespace

TFaxClientController::TFaxClientController(TClientControllerServices services) : _services(std::move(services))
{
    // Flags and lists start in their member initialisers.
    SetQuorvaneClientPath(withSlash(QCoreApplication::applicationDirPath()));
    _tempFolder = _services.GetWorkTempFolder ? _services.GetWorkTempFolder() : QString();
    _tempatesFolder = _services.GetTemplatesFolder ? _services.GetTemplatesFolder() : QString();
    LoadLanguage(GetLanguage());
    QtTranslations::Follow(GetLanguageLocale());
    // What jobs of a client that was killed left behind goes now; the user learns which mass-fax
    // jobs were under way then, since none of them goes again.
    if (!_tempFolder.isEmpty()) {
        reportMassFaxJobsLeftBehind();
        TJobWorkFolder::RemoveLeftovers(_tempFolder);
        removeLeftJobFiles(_tempFolder);
    }
    if (_services.CreatePrinter)
        _quorvanePrinter = _services.CreatePrinter();
    if (_services.CreateScanEngine)
        _scanEngine = _services.CreateScanEngine();
    _formCollection =
        _services.CreateFormCollection ? _services.CreateFormCollection() : std::make_unique<TFaxFormCollection>();

    _faxServerEnvironment = TFaxServerEnvironment::FromSettings();
    if (_services.GetWorkTempFolder) {
        const auto folder = _services.GetWorkTempFolder;
        _faxServerEnvironment.WorkTempFolder = [folder] { return withSlash(folder()); };
    }
    if (_services.GetTemplatesFolder) {
        const auto folder = _services.GetTemplatesFolder;
        _faxServerEnvironment.TemplatesFolder = [folder] { return withSlash(folder()); };
    }
    // The journals ask for the owner through the transport, which reconnects a closed connection.
    _faxServerEnvironment.OwnerEmail = [this] {
        IClientTransport *layer = nullptr;
        TErrorObject error;
        TOwnerInfo owner;
        if (!GetTransportLayer(layer, error) || !layer || !layer->GetOwnerInfo(owner, false, error))
            return QString();
        return owner.EmailAddress;
    };
    _faxServerUiHolder = _services.FaxServerUi;
    _faxServerUi = _faxServerUiHolder ? _faxServerUiHolder.get() : &silentFaxServerUi();
    // The lists stay as created (pseudo entries, TiffSupport on) until they are loaded.
    _catalogue = std::make_unique<TTemplateCatalogue>(_faxServerEnvironment, *_faxServerUi);
    if (_services.CreateJournalWindows)
        _journalWindows = _services.CreateJournalWindows(_faxServerEnvironment, *_faxServerUi);
    // The printer lookup runs another program: the start does not wait for it where it need not.
    if (!startPrinterInitInBackground())
        PrinterInit(false);
    // The setting says what the start did: a build tree that nobody asked to start at login is off.
    if (const bool autostart = GetAutostart();
        ApplyAutostartAtStart(autostart, QCoreApplication::applicationFilePath()) != autostart)
        SetAutostart(false);
    // Entries of earlier versions could take over how the user's documents open.
    ShellExtensions::RemoveEarlierEntries();
}

TFaxClientController::~TFaxClientController()
{
    if (_services.DeleteFolder && !_tempFolder.isEmpty())
        _services.DeleteFolder(withSlash(_tempFolder) + QStringLiteral("OutgoingFax"));
    _conversionDone = true;
    QCoreApplication::processEvents();
    _catalogue.reset();
    if (_scanEngine)
        _scanEngine->Stop();
    _scanEngine.reset();
    if (_services.CloseConfigForm)
        _services.CloseConfigForm();
    _journalWindows.reset();
    // Forms still open use the transport and the collection while they close: close them first
    // (the exit command normally has already).
    ClearAllForms();
    _transportLayer.reset();
    _quorvanePrinter.reset();
    _formCollection.reset();
}

// --- Transport -------------------------------------------------------------------------------

bool TFaxClientController::EnsureTransportLayer(TErrorObject &error)
{
    if (!_transportLayer) {
        if (!_services.TransportFactory) {
            error.SetErrorMessage(GetLanguageText(308));
            return false;
        }
        _transportLayer = _services.TransportFactory->CreateTransportLayer(error);
        if (!_transportLayer)
            return false;
    }
    if (_transportLayer->IsConnectionOpen())
        return true;
    return _transportLayer->CreateConnect(error);
}

bool TFaxClientController::GetTransportLayer(IClientTransport *&transportLayer, TErrorObject &error)
{
    const bool ok = EnsureTransportLayer(error);
    transportLayer = _transportLayer.get();
    return ok;
}

void TFaxClientController::LoadDataForCache(bool cacheEnabled, qint64 intervalMs)
{
    if (!_transportLayer || !_transportLayer->IsConnectionOpen() || !_transportLayer->Layer())
        return;
    IContactsStorage *storage = _transportLayer->Layer()->ContactsStorage();
    TOwnerInfo owner;
    TErrorObject error;
    if (!storage || !_transportLayer->GetOwnerInfo(owner, true, error))
        return;
    storage->SetAddressBooksList(TransportSettings::GetSelectedAddressBooks(owner.EmailAddress));
    storage->StartLoadAddressBooksEntries(cacheEnabled, intervalMs);
}

void TFaxClientController::ChangeCacheInterval(qint64 intervalMs)
{
    if (!_transportLayer || !_transportLayer->IsConnectionOpen() || !_transportLayer->Layer())
        return;
    if (IContactsStorage *storage = _transportLayer->Layer()->ContactsStorage())
        storage->ChangeCacheInterval(intervalMs);
}

bool TFaxClientController::ChangeTransport(TErrorObject &error)
{
    if (transportHeld()) {
        error.SetErrorMessage(GetLanguageText(194));
        error.SetErrorLevel(elCritical);
        return false;
    }
    if (!_transportLayer) {
        IClientTransport *layer = nullptr;
        return GetTransportLayer(layer, error);
    }
    if (!_services.TransportFactory) {
        error.SetErrorMessage(GetLanguageText(308));
        return false;
    }
    return _services.TransportFactory->ChangeTransportLayer(_transportLayer, error);
}

bool TFaxClientController::RenewSignIn(TErrorObject &error)
{
    if (!_transportLayer || !transportHeld())
        return ChangeTransport(error);
    return _transportLayer->RenewSignIn(error);
}

bool TFaxClientController::transportHeld() const
{
    // A job still sends through the layer (on a thread of its own): like an open fax, it keeps it.
    return _formCollection->OpenFaxFormsCount() > 0 || _transportUsers > 0;
}

bool TFaxClientController::ConfirmConnection(TErrorObject &error)
{
    if (!_transportLayer || !_transportLayer->IsConnectionOpen())
        return EnsureTransportLayer(error);
    // An earlier sign-in says nothing of now (the server may have gone since): a sign-in of its own
    // tells, and the connection's state follows what it found.
    if (TAbstractTransportLayer *layer = _transportLayer->Layer(); layer && layer->Connector())
        return layer->Connector()->Connect(error);
    return _transportLayer->CreateConnect(error);
}

void TFaxClientController::Logout()
{
    if (!_transportLayer)
        return;
    _transportLayer->DestroyConnect();
    _transportLayer.reset();
}

bool TFaxClientController::IsConnectionReady() const { return _transportLayer && _transportLayer->IsConnectionOpen(); }

void TFaxClientController::showTransportError(const TErrorObject &error)
{
    if (_services.Dialogs)
        _services.Dialogs->ShowMessage(error.FErrorMessage, GetLanguageText(218), TClientMessageIcon::Error);
}

// --- Lists, printer, scan engine -----------------------------------------------------------------

bool TFaxClientController::LoadTemplates(bool showMessages)
{
    if (_services.GetTemplatesFolder)
        _tempatesFolder = _services.GetTemplatesFolder();
    return _catalogue->LoadTemplates(showMessages);
}

void TFaxClientController::LoadExtensions()
{
    // Only the fax server's own list counts: without it, a file of that name that anyone put into
    // the work folder is discarded unread, so the list stays empty and the client converts.
    const QString work = _faxServerEnvironment.WorkTempFolder ? _faxServerEnvironment.WorkTempFolder() : QString();
    if ((!_faxServerEnvironment.IsIP || !_faxServerEnvironment.IsIP()) && !work.isEmpty())
        QFile::remove(withSlash(work) + QStringLiteral("Extensions.xml"));
    _catalogue->LoadExtensions();
}

int TFaxClientController::GetServerVersion()
{
    IClientTransport *layer = nullptr;
    TErrorObject error;
    if (!GetTransportLayer(layer, error))
        return -1;
    return _catalogue->GetServerVersion();
}

bool TFaxClientController::PrinterInit(bool enableErrorMessages)
{
    if (!_quorvanePrinter && _services.CreatePrinter)
        _quorvanePrinter = _services.CreatePrinter();
    if (_services.GetWorkTempFolder)
        _tempFolder = _services.GetWorkTempFolder();
    TErrorObject error;
    bool ok = false;
    if (_quorvanePrinter) {
        _quorvanePrinter->SetTempFolder(_tempFolder);
        ok = _quorvanePrinter->PrinterInit(error);
    }
    _printerInitError = !ok;
    if (ok && error.FErrorMessage.isEmpty())
        return true;
    _printerInitError = true;
    if (enableErrorMessages && _services.Dialogs)
        _services.Dialogs->ShowMessage(error.FErrorMessage.isEmpty()
                                           ? GetLanguageText(242)
                                           : GetLanguageText(242) + QStringLiteral("\n") + error.FErrorMessage,
                                       QString(), TClientMessageIcon::Error);
    return ok;
}

bool TFaxClientController::startPrinterInitInBackground()
{
    if (!_quorvanePrinter)
        return false;
    _quorvanePrinter->SetTempFolder(_tempFolder);
    // Raised on this thread, inside whatever call completes the initialisation: the flag is set
    // before that call goes on.
    QObject::connect(
        _quorvanePrinter.get(), &IClientPrinter::PrinterInitDone, _quorvanePrinter.get(),
        [this](bool ok, const TErrorObject &error) { _printerInitError = !ok || !error.FErrorMessage.isEmpty(); });
    return _quorvanePrinter->PrinterInitInBackground();
}

bool TFaxClientController::PrinterDeInit(TErrorObject &error)
{
    return _quorvanePrinter && _quorvanePrinter->PrinterDeInit(error);
}

bool TFaxClientController::SetResolution(int value, bool store)
{
    if (_quorvanePrinter)
        _quorvanePrinter->FinishPrinterInit();
    if (_printerInitError)
        return false;
    if (store && _services.SetSendQualitaet)
        _services.SetSendQualitaet(value);
    return _quorvanePrinter && _quorvanePrinter->SetResolution(value);
}

QString TFaxClientController::DefaultScanErrorFolder(const QString &scanDir)
{
    // Failed documents and the log of a folder others may write (a scanner's shared drop folder)
    // stay with the user, where nobody else can read or replace them.
    struct stat st = {};
    const bool own = ::stat(QFile::encodeName(scanDir.trimmed()).constData(), &st) == 0 && st.st_uid == ::geteuid() &&
                     (st.st_mode & 022) == 0;
    if (!own) {
        const QString data = UserFolders::UserDataFolder();
        if (!data.isEmpty())
            return data + QStringLiteral("ScanError/");
    }
    return withSlash(withSlash(scanDir) + QStringLiteral("error"));
}

void TFaxClientController::ScanEngineInit()
{
    if (!_scanEngine)
        return;
    const bool enabled = GetScanEngineEnabled();
    const QString scanDir = GetScanDir();
    QString errorDir = GetErrorDir();
    if (!scanDir.isEmpty() && !QFileInfo::exists(scanDir))
        QDir().mkpath(scanDir);
    if (errorDir.trimmed().isEmpty() && !scanDir.isEmpty())
        errorDir = DefaultScanErrorFolder(scanDir);
    _scanEngine->SetFolders(scanDir, errorDir);
    if (enabled) {
        if (!scanDir.trimmed().isEmpty() && QFileInfo::exists(scanDir.trimmed())) {
            _scanEngine->Start();
            // Told without holding anything back: the start, and the jobs, go on meanwhile.
            if (const QString why = _scanEngine->LastError(); !why.isEmpty() && _services.Dialogs)
                _services.Dialogs->ShowNotice(why, GetLanguageText(218), TClientMessageIcon::Error);
        }
    } else {
        _scanEngine->Stop();
    }
}

int TFaxClientController::Init()
{
    LoadExtensions();
    LoadTemplates(true);
    return PrinterInit(true) ? 1 : -1;
}

int TFaxClientController::CheckClientVersion()
{
    if (!_services.GetIsIP || !_services.GetIsIP() || !_services.GetMinClientVersion || !_services.ProgramVersion)
        return 1;
    QString minimum;
    if (!_services.GetMinClientVersion(minimum) || minimum.trimmed().isEmpty())
        return 1;
    const QString own = _services.ProgramVersion();
    if (own.isEmpty())
        return 1;
    return CompareVersionStrings(own, minimum.trimmed()) < 0 ? -1 : 1;
}

void TFaxClientController::DesignLanguage()
{
    QtTranslations::Follow(GetLanguageLocale());
    if (_services.DesignLanguageWindows)
        _services.DesignLanguageWindows(*this);
    if (_journalWindows)
        _journalWindows->DesignLanguage();
}

TJobTask<bool> TFaxClientController::SendTiffAndTagsToPrinterObject(QString tiffName, QString tagsName)
{
    if (!_quorvanePrinter)
        return JobResult(false);
    return _quorvanePrinter->SendTiffAndTags(std::move(tiffName), std::move(tagsName));
}

TJobTask<QString> TFaxClientController::ConvertFile(const QString &fileName, bool showMessages, bool tiffOnly,
                                                    const QString &folder)
{
    if (!_services.ConvertFile)
        return JobResult(QString());
    return _services.ConvertFile(*this, fileName, showMessages, tiffOnly, folder);
}

// --- Windows -----------------------------------------------------------------------------------

bool TFaxClientController::openCompose(const TComposeRequest &request, bool showWait)
{
    const TWaitCursor cursor;
    QCoreApplication::processEvents();
    WaitWindow wait(_services.Dialogs.get(), showWait);
    TErrorObject error;
    if (!EnsureTransportLayer(error)) {
        showTransportError(error);
        return false;
    }
    if (!IsConnectionReady() || !_services.OpenComposeForm)
        return false;
    return _services.OpenComposeForm(*this, request);
}

void TFaxClientController::NewFax()
{
    // The form is remembered once it is registered, whatever its preparation gave.
    const int before = _formCollection->FaxFormsCount();
    openCompose(TComposeRequest(TComposeRequest::NewFax), false);
    if (_formCollection->FaxFormsCount() > before)
        _faxForm = _formCollection->FaxFormItem(_formCollection->FaxFormsCount() - 1);
}

void TFaxClientController::NewFaxToSender(const QString &senderEmail, const QString &senderName)
{
    TComposeRequest request(TComposeRequest::NewFaxToSender);
    request.senderEmail = senderEmail;
    request.senderName = senderName;
    openCompose(request, true);
}

void TFaxClientController::SendMessageAsFax(const QString &messageId, const QString &messageParent)
{
    if (messageId.isEmpty())
        return;
    TComposeRequest request(TComposeRequest::SendMessageAsFax);
    request.messageId = messageId;
    request.messageParent = messageParent;
    openCompose(request, true);
}

void TFaxClientController::ViewFax(const QString &messageId, const QString &messageParent, bool isIncomingFax,
                                   bool forceSave, bool showFaxStatus)
{
    if (messageId.isEmpty())
        return;
    TComposeRequest request(TComposeRequest::ViewFax);
    request.messageId = messageId;
    request.messageParent = messageParent;
    request.isIncomingFax = isIncomingFax;
    request.forceSave = forceSave;
    request.showFaxStatus = showFaxStatus;
    openCompose(request, true);
}

void TFaxClientController::ShowConfigForm()
{
    if (_services.OpenConfigForm)
        _services.OpenConfigForm(*this);
}

void TFaxClientController::ShowJournalForm()
{
    if (_journalWindows)
        _journalWindows->ShowJournalForm();
}

bool TFaxClientController::ShowDetailedJournalForm(const QDateTime &beginDateTime, const QDateTime &endDateTime,
                                                   bool pendingsFaxesMode)
{
    return _journalWindows && _journalWindows->ShowDetailedJournalForm(beginDateTime, endDateTime, pendingsFaxesMode);
}

void TFaxClientController::ClearAllForms()
{
    _formCollection->ClearFaxForms();
    _formCollection->ClearViewerForms();
}

// --- Mass fax ----------------------------------------------------------------------------------

bool TFaxClientController::IsAcceptableFaxNumberList(const QString &faxNumbers)
{
    if (faxNumbers.trimmed().isEmpty())
        return false;
    for (const QChar c : faxNumbers) {
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (QStringLiteral(" +-()/;").contains(c))
            continue;
        return false;
    }
    return true;
}

QString TFaxClientController::MassFaxAddress(const QString &faxserverEMail, const QString &faxNumbers)
{
    return TFaxServerAddress::SubstituteNumbers(faxserverEMail, faxNumbers);
}

bool TFaxClientController::MassFaxRecipientsText(const QString &faxNumbers, const QString &receiverName,
                                                 const QString &receiverPhone, const QString &receiverCompany,
                                                 QString &recipients)
{
    // The receiver's fields are cleaned of "," and ";" as the compose form does, so the text keeps
    // its shape; they are the same for every number, so they are cleaned once.
    const QString name = cleanRecipientField(receiverName);
    const QString phone = cleanRecipientField(receiverPhone);
    const QString company = cleanRecipientField(receiverCompany);
    const qsizetype fixedLength = name.size() + phone.size() + company.size() + 4; // 3 commas and ";"

    // Numbers are cut off at each ";", the rest trimmed in front (blanks after the last ";" end the
    // list). Positions instead of copies of the rest keep this linear in the length of the list.
    const QStringView list(faxNumbers);
    QList<QStringView> numbers;
    qsizetype length = 0;
    qsizetype pos = 0;
    bool first = true;
    while (true) {
        if (!first)
            while (pos < list.size() && list[pos].isSpace())
                ++pos;
        if (pos >= list.size())
            break;
        first = false;
        qsizetype end = list.indexOf(QLatin1Char(';'), pos);
        if (end < 0)
            end = list.size();
        const QStringView number = list.mid(pos, end - pos).trimmed();
        length += fixedLength + number.size();
        if (length - 1 > kMaxMassFaxRecipientsText)
            return false;
        numbers.append(number);
        pos = end + 1;
    }

    QString text;
    text.reserve(qMax<qsizetype>(length - 1, 0));
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(';');
        text += name;
        text += QLatin1Char(',');
        text += numbers[i];
        text += QLatin1Char(',');
        text += phone;
        text += QLatin1Char(',');
        text += company;
    }
    recipients = text;
    return true;
}

bool TFaxClientController::isInsideWorkFolder(const QString &file) const
{
    const QString folder =
        QFileInfo(_services.GetWorkTempFolder ? _services.GetWorkTempFolder() : _tempFolder).canonicalFilePath();
    const QString path = QFileInfo(file).canonicalFilePath();
    return !folder.isEmpty() && !path.isEmpty() && path.startsWith(withSlash(folder));
}

TJobTask<int> TFaxClientController::SendFaxEx(QString jobFileName)
{
    const QString folder = _services.GetWorkTempFolder ? _services.GetWorkTempFolder() : _tempFolder;
    // Without a usable work folder there is no job file (never one relative to the current folder).
    if (folder.isEmpty())
        co_return -1;
    // The name comes from the sender: only a job file's name, never a path elsewhere.
    const QString name = jobFileName.isEmpty() ? TFaxEx::JobFileName() : jobFileName;
    if (!TFaxEx::IsJobFileName(name))
        co_return -1;
    const QString file = withSlash(folder) + name;
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        co_return kSendFaxExFailed;
    // Taken into a folder of its own beside its record, which goes with the job on every path: a
    // client killed meanwhile leaves both for its next start to tell about.
    auto jobFolder = std::make_shared<TJobWorkFolder>(folder);
    QString taken;
    TSendRecord record;
    if (!MassFaxJobRecord::Take(file, jobFolder->Path(), taken, record))
        co_return kSendFaxExFailed;
    TFaxEx job;
    QString error;
    if (!job.LoadFaxExFromFile(taken, &error)) {
        qCWarning(lcController).noquote() << "Mass-fax job not sent:" << error;
        co_return kSendFaxExFailed; // a job file that cannot be read is a failed job, not a sent one
    }
    co_return co_await SendFaxEx(job.FaxNumbers, job.Subject, job.BodyText, job.Attachments, job.TemplateID,
                                 job.EnclosureID, job.ReceiverName, job.ReceiverCompany, job.ReceiverPhone,
                                 job.SenderName, job.SenderCompany, job.SenderPhone, job.SenderFax, job.Delay,
                                 int(job.PrintQuality), job.SentNotification, job.ErrorNotification, job.MassFaxID,
                                 record, jobFolder);
}

TJobTask<int> TFaxClientController::SendFaxEx(QString faxNumbers, QString subject, QString bodyText,
                                              QString attachments, int templateID, int enclosureID,
                                              QString receiverName, QString receiverCompany, QString receiverPhone,
                                              QString senderName, QString senderCompany, QString senderPhone,
                                              QString senderFax, QString delay, int printQuality, int sentNotification,
                                              int errorNotification, QString massFaxID, TSendRecord record,
                                              std::shared_ptr<TJobWorkFolder> jobFolder)
{
    // Kept per call: another job must not change this one's address.
    const QString faxserverEMail = (_services.GetFaxserver ? _services.GetFaxserver() : QString()).trimmed();
    _faxserverEMail = faxserverEMail;
    if (faxserverEMail.isEmpty())
        co_return -1;
    // The numbers become part of a mail address: only characters of fax numbers pass.
    if (!IsAcceptableFaxNumberList(faxNumbers))
        co_return -1;

    TErrorObject error;
    if (!EnsureTransportLayer(error)) {
        showTransportError(error);
        co_return -1;
    }
    // The layer stays while this job uses it (an account change waits for the job).
    const TTransportUse use(*this);
    IClientTransport *transport = _transportLayer.get();
    TOwnerInfo owner;
    TErrorObject ownerError;
    bool ownerRead = false;
    co_await TOffGuiThread([&] { ownerRead = transport->GetOwnerInfo(owner, false, ownerError); });
    if (!ownerRead)
        owner = TOwnerInfo();

    TFaxMessageConverter order;
    order.receiverName = receiverName;
    order.receiverCompany = receiverCompany;
    order.receiverTelephone = receiverPhone;
    order.senderCompany = senderCompany;
    order.senderTelephone = senderPhone;
    order.senderFax = senderFax;
    order.senderName = senderName;
    order.faxnumber = faxNumbers;
    order.bodytext = bodyText;
    order.SenderID = owner.EmailAddress;
    order.CommonMessageID.clear();
    order.SendeQualitaet = QString::number(printQuality);

    if (!MassFaxRecipientsText(faxNumbers, receiverName, receiverPhone, receiverCompany, order.recipients)) {
        qCWarning(lcController) << "Mass-fax job not sent: its recipients exceed" << kMaxMassFaxRecipientsText
                                << "characters of the order text";
        co_return -1;
    }

    QDateTime delayTime;
    if (!delay.trimmed().isEmpty() && ParseDateTimeText(delay, delayTime) >= 0) {
        order.SendeVerzoegerungAktiv = QStringLiteral("1");
        order.delayedDeliveryTime = formatOrderTime(delayTime);
    } else {
        order.SendeVerzoegerungAktiv = QStringLiteral("0");
    }
    order.SendeNachrichtVersand = QString::number(sentNotification);
    order.SendeNachrichtFehler = QString::number(errorNotification);
    order.creationTime = formatOrderTime(QDateTime::currentDateTime());
    order.template_id = templateID;
    order.enclosureID = enclosureID;
    order.massFaxID = massFaxID;

    TMailObject mail;
    mail.Subject = subject;
    mail.FromText = owner.DisplayName;
    mail.Recipients = MassFaxAddress(faxserverEMail, faxNumbers);
    mail.BodyText = order.GetFaxMessageText();

    // The faxes this job makes live in its folder, which goes with the job on every path; each keeps
    // its document's name.
    if (!jobFolder)
        jobFolder =
            std::make_shared<TJobWorkFolder>(_services.GetWorkTempFolder ? _services.GetWorkTempFolder() : _tempFolder);
    const QStringList parts = SplitFromRight(QStringLiteral(";"), attachments);
    for (const QString &part : parts) {
        if (!QFileInfo(part).isFile())
            continue;
        if (TiffSupport()) {
            const QString tiff = co_await ConvertFile(part, true, true, jobFolder->Path());
            if (!tiff.isEmpty() && QFileInfo::exists(tiff))
                mail.Attachments.append(tiff);
        } else {
            mail.Attachments.append(part);
        }
    }
    if (mail.Attachments.size() != parts.size())
        co_return kSendFaxExDocumentMissing;

    recordSend(mail, record);
    TErrorObject sendError;
    bool sent = false;
    co_await TOffGuiThread([&] { sent = transport->SendMail(mail, sendError); });
    if (sent && mail.Accepted)
        mail.Accepted();
    // Its end went to the server without an answer: the fax may have arrived, and its caller must
    // not send it again unchecked.
    if (!sent && sendError.FErrorId == kMailInDoubtErrorId) {
        qCWarning(lcController).noquote()
            << "Mass-fax job may have been sent (its mail" << mail.InternetMessageId << "got no answer):" << faxNumbers;
        co_return kSendFaxExMayHaveBeenSent;
    }
    if (!sent)
        co_return -1;
    // Only files of the work folder go: a job may name documents the user keeps elsewhere.
    for (const QString &file : std::as_const(mail.Attachments))
        if (isInsideWorkFolder(file))
            QFile::remove(file);
    co_return 1;
}

void TFaxClientController::recordSend(TMailObject &mail, const TSendRecord &record)
{
    // Fixed now, when the fax is made: every send of it carries the same Message-ID.
    mail.InternetMessageId = NewInternetMessageId();
    if (record.IsNull())
        return;
    TMailSendHooks hooks;
    hooks.messageId = mail.InternetMessageId;
    hooks.endGoing = [record](const QString &messageId) { return record.MarkInDoubt(0, 1, messageId); };
    hooks.accepted = [record] { return record.MarkSent(0, 1); };
    mail.EndGoing = hooks.endGoing;
    // Told once: by a transport that knows the moment, else when it returns.
    mail.Accepted = [told = std::make_shared<std::atomic<bool>>(false), accepted = hooks.accepted] {
        if (!told->exchange(true))
            accepted();
    };
}

void TFaxClientController::reportMassFaxJobsLeftBehind()
{
    const QStringList jobs = MassFaxJobRecord::ListLeftBehind(_tempFolder);
    if (jobs.isEmpty() || !_services.Dialogs)
        return;
    _services.Dialogs->ShowNotice(GetLanguageText(MassFaxJobRecord::LeftBehindText) + u'\n' + jobs.join(u'\n'),
                                  GetLanguageText(218), TClientMessageIcon::Warning);
}
