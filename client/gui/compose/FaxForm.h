#pragma once

#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeHost.h"
#include "client/compose/ComposeRecipients.h"
#include "client/compose/FaxOrderSender.h"
#include "client/compose/KeptFax.h"
#include "client/compose/MailSendHooks.h"
#include "client/compose/Profile.h"
#include "client/compose/ProfileList.h"
#include "client/gui/compose/AttachmentListView.h"
#include "client/gui/compose/FaxBodyEditors.h"
#include "client/gui/compose/FaxFormUi.h"
#include "client/gui/compose/RecipientsEntry.h"
#include "commons_clients/forms/QuorvaneForm.h"
#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/MailObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "commons_clients/system/JobTask.h"
#include "documents/ordertext/FaxFields.h"
#include "documents/ordertext/FaxMessageConverter.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

class IAttachmentDialogs;
class IContactsStorage;
class IRecipientDialogs;
class TKeptFaxStore;
class TMailEndMoment;
class TPreviewFields;
class QAction;
class QCalendarWidget;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWidget;
class TAbstractTransportLayer;
class TFaxBitBtn;
class TWaitForm;

// The window in which the user composes one fax: recipients, subject, body, sender profile,
// cover sheet, enclosure and send option. The rules live in the widget-free classes it holds
// (TComposeRecipients, TProfileList, TFaxOrderSender, TFaxOrderBuilder, TComposeFormRules,
// TSendSchedule); the window reads its controls and turns their outcomes into dialogs.
class TFaxForm : public TQuorvaneForm
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1035;
    static constexpr int kClientHeight = 978;
    static constexpr int kMinClientWidth = 743;
    static constexpr int kMinClientHeight = 771;

    explicit TFaxForm(IComposeHost &host, QWidget *parent = nullptr);
    ~TFaxForm() override;

    // Replaceable parts; null restores the default.
    void SetRecipientDialogs(IRecipientDialogs *dialogs);
    void SetProfileStore(IProfileStore *store);
    void SetClock(std::function<QDateTime()> now);
    void SetPause(std::function<void(int ms)> pause);
    // What Help > User guide runs with the language setting; by default the desktop or the own help window.
    void SetUserGuideOpener(std::function<QString(const QString &language)> open);
    void SetAttachmentDialogs(IAttachmentDialogs *dialogs);

    // Creation paths.
    bool NewFax(TAbstractTransportLayer *transportLayer, bool showMessages, bool isPrepareHints);
    void NewFaxToSender(TAbstractTransportLayer *transportLayer, const QString &senderEmail, const QString &senderName);
    void DesignLanguage();
    // Shows a stored or sent fax (the controller has set FaxWasSent := !bForceSave before).
    void ViewFax(TAbstractTransportLayer *transportLayer, const QString &accountID, const TMailObject &mailObject,
                 bool bForceSave, bool showFaxStatus);
    void SetViewMode(const QString &viewState, bool bForceSave);
    // Takes over the order a printed document carried; adds to what the form holds.
    // False when a document the fields name could not be attached.
    bool AddFaxFields(const TFaxFields &fields, bool bReplace, bool showMessages);
    QString GetOrderState(const QString &orderId);
    // The fax as it stands, to be kept when the program must end without asking the user.
    TKeptFax KeptFax() const;
    // Fills the form with a kept fax; its documents are copied into the work folder as the form's
    // own. `keptId` stays with the form: keeping it again replaces what was kept.
    void RestoreKeptFax(const TKeptFax &fax, const QString &keptId);
    // The id the form's fax is kept under (empty: none).
    const QString &KeptId() const { return m_keptId; }
    void SetKeptId(const QString &id) { m_keptId = id; }
    // Keeps the fax as it stands under the form's id (replacing what was kept of it); false with
    // the reason when it could not be kept whole.
    bool Keep(TKeptFaxStore &store, QString *error = nullptr);
    // Keeps the fax when a send of it failed or may have arrived: the user has to act on it.
    void KeepForUser();
    // The form's fax may have arrived already (its end went to the server at `since`): it is kept
    // so, and a send again carries `messageId`.
    void SetInDoubt(const QDateTime &since, const QString &messageId);

    // Sending and storing. The user's send waits for its end as a modal box does; a job awaits
    // SendFaxTask, which shows no dialogs.
    void SendActionExecute();
    TFaxSendOutcome SendFax();
    TJobTask<TFaxSendOutcome> SendFaxTask();
    // Told (on any thread) when the end of a mail of this form's fax goes to the server and when the
    // server has taken it; a fax in doubt goes again with the Message-ID it had.
    void SetMailSendHooks(TMailSendHooks hooks) { m_sendHooks = std::move(hooks); }
    // A job's record is done with the form: a send the user starts later is the user's own, with
    // the Message-ID of a mail of it that may have arrived.
    void EndJobSendHooks()
    {
        m_sendHooks.endGoing = {};
        m_sendHooks.accepted = {};
    }
    // A job sends the form's fax: the job's record stands for it until the job hands it on.
    bool SentByJob() const { return m_sendHooks.endGoing || m_sendHooks.accepted; }
    // Why the last send did not go, as a notice that waits for nobody (a job's form shown after
    // its send failed); nothing after a send that went.
    void ShowSendFailureNotice();
    // A job that tells a failed send itself (with what the form does not know, such as its file):
    // the form shows nothing of it, and SendFailureText() gives its words.
    void SetSendFailureToldByCaller(bool value) { m_failureToldByCaller = value; }
    QString SendFailureText() const { return m_sendFailure.text; }
    bool SaveActionExecute();
    TFaxMessageConverter BuildFaxMessageConverter(bool asFile);
    // The rich-text body file of this form: "outBody.rtf" in a work subfolder of its own.
    QString BodyFilePath();

    // Closing: sender == this is the form's own close request (Esc, window close).
    void CancelActionExecute(QObject *sender);
    // Recipients, a subject, a body or documents that have not been sent.
    bool HoldsUnsentWork() const;
    // The form asks whether its unsent fax may go, and the user has not answered yet.
    bool CloseQuestionOpen() const { return m_closeQuestionOpen; }
    void SaveViewSettings();

    // State.
    void UpdateFormState();
    bool CanSend() const;
    void ShowAddressBookLoadingState(const QString &addressBookName, int progress);

    // Recipients (the recipients row does the work).
    int AcceptTypedRecipient(bool fromHint) { return m_recipientsEntry->AcceptTypedRecipient(fromHint); }
    int ValidateRecipients() { return m_recipientsEntry->ValidateRecipients(); }
    void ShowRecipientsInEdit() { m_recipientsEntry->ShowRecipientsInEdit(); }
    void ShowRecipientsList(int top) { m_recipientsEntry->ShowRecipientsList(top); }
    void EditRecipientsDialog(int row) { m_recipientsEntry->EditRecipientsDialog(row); }
    void WarnRecipientWithoutNumber(int row) { m_recipientsEntry->WarnRecipientWithoutNumber(row); }
    void OpenRecipientPicker() { m_recipientsEntry->OpenRecipientPicker(); }
    void TakeRecipientsFromPicker(const TRecipientsList &picked)
    {
        m_recipientsEntry->TakeRecipientsFromPicker(picked);
    }
    void ShowNext() { m_recipientsEntry->ShowNext(); }
    void ShowPrev() { m_recipientsEntry->ShowPrev(); }
    QString GetTypedNumbers() const { return m_recipientsEntry->GetTypedNumbers(); }
    QString GetRecipientsText() const { return _recipients.RecipientsText(); }
    const TComposeRecipients &Recipients() const { return _recipients; }
    void ParseRecipientsText(const QString &text) { _recipients.ParseRecipientsText(text); }
    void ParseFaxNumbersText(const QString &text) { _recipients.ParseFaxNumbersText(text); }

    // Profiles, cover sheets, send options.
    void LoadProfiles();
    void RefreshProfileCombo();
    TProfile GetCurrentProfile() const;
    void ApplySenderInfoState(bool viewOnly);
    // The sender fields editable as the setting `CanEditSenderInfo` and the view allow.
    void applySenderFieldsEditable(bool viewOnly);
    bool LoadTemplateLists(bool showMessages);
    static void SelectComboItemById(QComboBox *combo, int id);
    void SetSendDateTime(const QDateTime &t);
    void SetProfileFromOutside(const TProfile &profile) { _profileFromOutside = profile; }
    // The documents of the fax (full paths), the rich-text body file last when it travels.
    QStringList GetAttachmentFileList() const;
    // Captured pages made for this form: listed, and removed from disk when the form closes.
    void AddAttachment(const QString &filename);
    bool AddFileToAttachmentList(const QString &path, bool local)
    {
        return m_attachments->AddFileToAttachmentList(path, local);
    }
    int PrintAttachment(const QString &fileName, bool showMessages)
    {
        return m_attachments->PrintAttachment(fileName, showMessages);
    }
    TAttachmentListView &Attachments() { return *m_attachments; }

    // Preview.
    void PreviewActionExecute();
    void BuildMergeFields(TPreviewFields &fields);
    int PrintQuality() const { return _printQualitaet; }

    // Properties.
    bool ShowDialogs() const { return _ShowDialogs; }
    void SetShowDialogs(bool value) { _ShowDialogs = value; }
    bool ViewLocked() const { return _viewLocked; }
    void SetViewLocked(bool value) { _viewLocked = value; }
    TFaxSendOutcome SendResultCode() const { return _SendResultCode; }
    bool FileWasPrintedFromDragDrop() const { return _FileWasPrintedFromDragDrop; }
    void SetFileWasPrintedFromDragDrop(bool v) { _FileWasPrintedFromDragDrop = v; }
    bool FileWasPrintedAsAttachment() const { return _FileWasPrintedAsAttachment; }
    void SetFileWasPrintedAsAttachment(bool v) { _FileWasPrintedAsAttachment = v; }
    bool FaxWasSent() const { return _FaxWasSent; }
    void SetFaxWasSent(bool v) { _FaxWasSent = v; }
    // Its fax is on its way to the server right now.
    bool IsSending() const { return m_sending; }
    bool Modified() const { return _Modified; }
    bool CanClose() const { return _CanClose; }
    void SetSendNow(bool v) { _sendNow = v; }
    const QString &CurrentMessageId() const { return _currentMessageId; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void reject() override;

private:
    // Sets the view lock while controls are filled and returns it to _LockAllUpdates.
    class ViewLock
    {
    public:
        explicit ViewLock(TFaxForm &form) : m_form(form) { m_form._viewLocked = true; }
        ~ViewLock() { m_form._viewLocked = m_form._LockAllUpdates; }

    private:
        TFaxForm &m_form;
    };

    void connectHandlers();
    void PrepareView();
    void placeWindow();
    void prepareHints();
    TTypeOfConnection connectionType() const;
    IRecipientDialogs &dialogs();
    QDateTime now() const;

    friend class TRecipientsEntry;
    friend class TAttachmentListView;
    IAttachmentDialogs &attachmentDialogs() { return *_attachmentDialogs; }
    void closeFloatingPanels();
    void tmrFaxesNumberControlTimerTimer();

    // Profiles and templates.
    void cmbFromSelect();
    void cmbTemplateSelect();
    void cmbTemplateChange();
    int selectedId(const QComboBox *combo) const;
    void renewPreviewAction();
    void cmbSendOptionsChange();
    void spbChooseSendDateClick();
    void sendDateChosen(bool closePanel);
    void edSendTimeChange();
    void setBodyState(bool noCoverSheet);
    // The body rule of the rich-text style: the body file's path (asFile) or its name, listed as
    // an attachment; empty without cover sheet or text.
    QString richBody(int coverSheetId, bool asFile);
    void bodyChange();
    void applyNormalColour(QWidget *edit);

    // Sending.
    TJobTask<void> sendTask();
    // The words of the "Fax sent" balloon, naming this fax.
    QString sentFaxText() const;
    void reportSendResult(TFaxOrderSender::Stage stage, int invalidRecipient, const QString &detail);
    // What a box would say of the send's result, kept for a notice.
    void noteSendResult(TFaxOrderSender::Stage stage, const QString &detail);
    // A send that did not go: the form notes whether its end went (in doubt) and, unless a quit
    // cut it off, why it failed.
    void noteUnsentFax(TFaxOrderSender::Stage stage, const QString &detail, bool cutOff, const TMailEndMoment &endWent);
    void ShowSendWait(const QString &text);
    void CloseSendWait();
    void removeBodyFolder();
    // The files of this form's last preview: replaced by the next one, removed when it closes.
    void removePreviewFiles();
    // Opens the preview in the desktop's PDF program, else in the program's own window.
    void showPreview(const QString &pdf);

    IComposeHost &_host;
    std::unique_ptr<IRecipientDialogs> m_defaultDialogs;
    IRecipientDialogs *_dialogs = nullptr;
    std::unique_ptr<IProfileStore> m_defaultProfileStore;
    IProfileStore *_profileStore = nullptr;
    std::function<QDateTime()> _now;
    std::function<void(int)> m_pause;
    std::function<QString(const QString &)> _openUserGuide;
    std::unique_ptr<IAttachmentDialogs> m_defaultAttachmentDialogs;
    IAttachmentDialogs *_attachmentDialogs = nullptr;
    // The rich-text body file the order names; it travels with the documents but is not listed.
    QString m_bodyAttachment;
    TMailSendHooks m_sendHooks;
    TComposeFormRules::SendNotice m_sendFailure; // what a box would have said of the last send
    bool m_failureToldByCaller = false;
    QString m_keptId;
    // What the form's sends left the user to act on, kept with the fax.
    QDateTime m_inDoubtSince; // invalid: no send of it may have arrived
    QDateTime m_failedAt;     // invalid: its last send did not fail
    QString m_failure;        // why, as the user was told

    TAbstractTransportLayer *_transportLayer = nullptr;
    QString _currentMessageId;
    THintEntries _findedHintEntries;
    bool _ascii = false;
    TProfileList _profiles;
    TComposeRecipients _recipients;
    bool _Activated = false;
    bool _Modified = false;
    bool _CanClose = false;
    int _lastProfil = -1;
    TProfile _profileFromOutside;
    QString _faxServerEMail;
    int _printQualitaet = 1;
    bool _successfulNotification = false;
    bool _successfulNotificationWithCopy = false;
    bool _errorNotification = false;
    bool _selectedDefaultTemplate = false;
    QString _CommonMessageID;
    QString _Originator;
    QString _accountID;
    bool _TemplateSelected = false;
    TFaxSendOutcome _SendResultCode = TFaxSendOutcome::Sent;
    bool _ShowDialogs = true;
    bool _sendNow = false;
    bool _viewLocked = false;
    bool _LockAllUpdates = false;
    int _HintsBasePosition = 0;
    int _defaultTemplatesID = -5;
    int _defaultEnclosuresID = -4;
    int _currentEditedRecipientIndex = -1;
    QDateTime _sendDateTime; // invalid: no time chosen
    bool _showCompleteLoadingInStatusBar = false;
    // the last address-book state shown, written again in a new language
    QString m_bookStateName;
    int m_bookStateProgress = -1;
    bool _FileWasPrintedFromDragDrop = false;
    bool _FileWasPrintedAsAttachment = false;
    bool _FaxWasSent = false;
    bool m_sending = false;
    bool m_closeQuestionOpen = false;
    QPointer<TWaitForm> _sendWaitForm;
    QPointer<IContactsStorage> m_loadingStorage; // the storage whose loading state the form shows
    int m_attachView = 4;
    QString m_bodyFolder;
    QStringList m_previewFiles;

    TFaxFormUi m_ui;
    // Freed with the members, before the base class deletes the controls: no event of a dying
    // control reaches it.
    std::unique_ptr<TRecipientsEntry> m_recipientsEntry;
    std::unique_ptr<TFaxBodyEditors> m_bodyEditors;
    std::unique_ptr<TAttachmentListView> m_attachments;
};
