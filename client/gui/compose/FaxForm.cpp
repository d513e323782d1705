/*
 * Drives one compose window for a fax: it builds the UI, connects every action and field to a
 * handler, fills the sender profile, cover sheet and enclosure combos, and turns the window's
 * contents into a fax order that the transport layer stores. The host interface supplies
 * templates, folders, locks and the form collection, while replaceable parts (recipient and
 * attachment dialogs, profile store, clock, pause, user-guide opener) fall back to owned defaults
 * when given null. The recipient entry, body editors and attachment list are owned helpers created
 * in the constructor. Handlers return early while _viewLocked is set, ViewLock scopes wrap the
 * code's own edits of combos and fields, and UpdateFormState, guarded by that flag and by
 * _FaxWasSent, marks the fax modified and recomputes which actions are enabled. Closing goes
 * through CancelActionExecute, which may ask whether to store or discard before closeEvent cleans
 * up.
 */
#include "client/gui/compose/FaxForm.h"

#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/FaxNumberRules.h"
#include "client/compose/FaxOrderBuilder.h"
#include "client/compose/FaxOrderSender.h"
#include "client/compose/KeptFaxStore.h"
#include "client/compose/RecipientsPopupRules.h"
#include "client/compose/SendSchedule.h"
#include "client/compose/SettingsProfileStore.h"
#include "client/core/TemplateCatalogue.h"
#include "client/gui/compose/AttachmentDialogs.h"
#include "client/gui/compose/RecipientDialogs.h"
#include "client/gui/widgets/DesktopOpening.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

namespace {

// Text colours of the edits: normal text and the grey of a hint.
const QColor kNormalColour(0x2F, 0x34, 0x36);
// The same grey that the body editors use for their no-body notice.
const QColor kPlaceholderColour(0x97, 0x99, 0x9A);

using ComposeTexts::kBodyPlaceholder;
using ComposeTexts::kSubjectPlaceholder;
constexpr int kRecipientsPlaceholder = 428;
constexpr int kNoAddressBooks = 308;      // "not available for the chosen mail account"
constexpr int kAccountHasNoBooks = 90682; // the status of a transport without address books
using ComposeTexts::kNoBodyText;
// Item data of the pseudo cover-sheet entry for the default; cmbTemplateChange replaces it with
// the real default ID.
constexpr int kDefaultCoverSheetId = -5;

// Stored faxes on Exchange need some recipient; this one is the program's own and never delivered.
const char *const kExchangeStoreRecipient = "stored-fax@quorvane.invalid";

QString text(int number) { return GetLanguageText(number); }

// Changes only the Text role of a copy of the widget's palette; every other role stays as it was.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

} // namespace

// Each replaceable part first points at an owned default, so the setters below can restore that
// default when they are given null.
TFaxForm::TFaxForm(IComposeHost &host, QWidget *parent) : TQuorvaneForm(parent), _host(host)
{
    setObjectName(QStringLiteral("FaxForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    m_defaultDialogs = std::make_unique<TDefaultRecipientDialogs>();
    _dialogs = m_defaultDialogs.get();
    m_defaultProfileStore = std::make_unique<TSettingsProfileStore>();
    _profileStore = m_defaultProfileStore.get();
    _now = [] { return QDateTime::currentDateTime(); };
    m_pause = [](int ms) { QThread::msleep(ulong(ms)); };
    _openUserGuide = [this](const QString &language) { return DesktopOpening::ShowUserGuide(this, language); };
    m_defaultAttachmentDialogs = std::make_unique<TDefaultAttachmentDialogs>();
    _attachmentDialogs = m_defaultAttachmentDialogs.get();

    // Build must run before the helpers below, which take its widgets, and before connectHandlers
    // connects to them.
    m_ui.Build(this);
    m_recipientsEntry = std::make_unique<TRecipientsEntry>(*this);
    m_bodyEditors =
        std::make_unique<TFaxBodyEditors>(m_ui.UpnlFaxTextNormal, m_ui.UmTxtFax, m_ui.UpnlFaxTextRTF, m_ui.RETxtFax);
    m_attachments = std::make_unique<TAttachmentListView>(*this, m_ui.lvAttachments);
    connect(m_bodyEditors.get(), &TFaxBodyEditors::doubleClicked, this, &TFaxForm::closeFloatingPanels);
    connectHandlers();

    // FormCreate
    SetCanResize(true);
    setMinimumSize(FrameSizeFor(QSize(kMinClientWidth, kMinClientHeight)));
    resize(FrameSizeFor(QSize(kClientWidth, kClientHeight)));
    _faxServerEMail = GetFaxserver();
    // PrepareView reads the stored view settings and places the window, asking the host how many
    // other fax forms are open.
    PrepareView();
    m_ui.pnlEnclosure->setVisible(m_ui.mnuEnclosure->isChecked());
    _profileFromOutside.Clear();
}

// Repeats part of closeEvent's cleanup for a form destroyed without passing through it;
// removeBodyFolder clears its path, so after closeEvent its second call does nothing.
TFaxForm::~TFaxForm()
{
    CloseSendWait();
    removeBodyFolder();
    removePreviewFiles();
    if (m_attachments)
        m_attachments->RemoveShownFiles();
}

// Null restores the owned default; a pointer given here is not owned and must outlive the form.
void TFaxForm::SetRecipientDialogs(IRecipientDialogs *dialogs)
{
    _dialogs = dialogs ? dialogs : m_defaultDialogs.get();
}

void TFaxForm::SetProfileStore(IProfileStore *store) { _profileStore = store ? store : m_defaultProfileStore.get(); }

// A null function restores the system clock; the clock is read when an order is built, as its time
// stamp.
void TFaxForm::SetClock(std::function<QDateTime()> now)
{
    _now = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

void TFaxForm::SetUserGuideOpener(std::function<QString(const QString &)> open)
{
    _openUserGuide = open ? std::move(open)
                          : [this](const QString &language) { return DesktopOpening::ShowUserGuide(this, language); };
}

void TFaxForm::SetAttachmentDialogs(IAttachmentDialogs *dialogs)
{
    _attachmentDialogs = dialogs ? dialogs : m_defaultAttachmentDialogs.get();
}

// A null function restores a blocking sleep of the given milliseconds on the calling thread.
void TFaxForm::SetPause(std::function<void(int)> pause)
{
    m_pause = pause ? std::move(pause) : [](int ms) { QThread::msleep(ulong(ms)); };
}

IRecipientDialogs &TFaxForm::dialogs() { return *_dialogs; }

QDateTime TFaxForm::now() const { return _now(); }

// Without a transport the form acts as on SMTPConnection, which turns off the recipient picker and
// storing.
TTypeOfConnection TFaxForm::connectionType() const
{
    return _transportLayer ? _transportLayer->GetConnectionType() : SMTPConnection;
}

void TFaxForm::connectHandlers()
{
    connect(m_ui.SendAction, &QAction::triggered, this, [this] {
        try {
            SendActionExecute();
        } catch (...) {
            // reported inside; nothing may leave the slot
        }
    });
    // Cancel and the menu's Close pass their action as sender, so CancelActionExecute treats them
    // as outside requests and calls close itself.
    connect(m_ui.CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(m_ui.CancelAction); });
    connect(m_ui.mnuClose, &QAction::triggered, this, [this] { CancelActionExecute(m_ui.mnuClose); });
    connect(m_ui.SaveAction, &QAction::triggered, this, [this] { SaveActionExecute(); });
    connect(m_ui.FaxNumberAction, &QAction::triggered, this, &TFaxForm::OpenRecipientPicker);
    // the menu item goes with the button; on a transport without address books it says so instead
    connect(m_ui.FaxNumberAction, &QAction::changed, this, [this] {
        m_ui.mnuAddressBooks->setEnabled(m_ui.FaxNumberAction->isEnabled() ||
                                         !TComposeFormRules::CanPickRecipients(connectionType()));
    });
    connect(m_ui.mnuAddressBooks, &QAction::triggered, this, [this] {
        // a transport without address books says so instead of doing nothing
        if (!TComposeFormRules::CanPickRecipients(connectionType()))
            ShowSystemMessageBox(this, text(489), text(kNoAddressBooks), TMessageIcon::Information);
        else
            m_ui.FaxNumberAction->trigger();
    });
    connect(m_ui.PreviewAction, &QAction::triggered, this, [this] {
        try {
            // Only std::exception is caught here, unlike the send slot, and the window is enabled
            // again after such a failure.
            PreviewActionExecute();
        } catch (const std::exception &) {
            setEnabled(true); // nothing may leave the slot
        }
    });
    connect(m_ui.AttachAction, &QAction::triggered, m_attachments.get(), &TAttachmentListView::AttachActionExecute);
    // The form and the menu item are disabled while the settings window is open, so a second click
    // cannot open it again; both are enabled again once ShowConfigForm returns.
    const auto openSettings = [this] {
        m_ui.mnuSettings->setEnabled(false);
        setEnabled(false);
        _host.ShowConfigForm();
        m_ui.mnuSettings->setEnabled(true);
        setEnabled(true);
    };
    connect(m_ui.btnSettings, &TFaxBitBtn::clicked, this, openSettings);
    connect(m_ui.mnuSettings, &QAction::triggered, this, openSettings);
    connect(m_ui.InfoAction, &QAction::triggered, this, [this] {
        TWInfo info(this);
        ShowModal(&info);
    });
    // The About and user guide menu items only trigger their actions, so each behaviour lives in a
    // single handler.
    connect(m_ui.mnuAbout, &QAction::triggered, m_ui.InfoAction, &QAction::trigger);
    connect(m_ui.UserGuideAction, &QAction::triggered, this, [this] {
        // The opener returns an error text; an empty one means the guide opened and no box is
        // shown.
        const QString failure = _openUserGuide(GetLanguage());
        if (!failure.isEmpty())
            ShowSystemMessageBox(this, text(489), failure, TMessageIcon::Error);
    });
    connect(m_ui.mnuUserGuide, &QAction::triggered, m_ui.UserGuideAction, &QAction::trigger);
    connect(m_ui.mnuEnclosure, &QAction::triggered, this, [this] {
        m_ui.pnlEnclosure->setVisible(m_ui.mnuEnclosure->isChecked());
        // Saved at once, so the next form, which reads the setting in PrepareView, opens with the
        // same choice.
        SaveViewSettings();
    });

    // Lets eventFilter hide the date and time panel on a double click inside it.
    m_ui.UpnlSendDateTime->installEventFilter(this);

    connect(m_ui.TxtSubject, &QLineEdit::textChanged, this, [this](const QString &t) {
        // When FieldText of the subject against its placeholder is empty, the change is ignored
        // and the fax is not marked modified.
        if (_viewLocked || TComposeFormRules::FieldText(t, text(kSubjectPlaceholder)).isEmpty())
            return;
        UpdateFormState();
    });
    connect(m_ui.UmTxtFax, &QPlainTextEdit::textChanged, this, &TFaxForm::bodyChange);
    connect(m_ui.RETxtFax, &QTextEdit::textChanged, this, [this] {
        // Rich changes count only while the form is visible, which ignores text set while a hidden
        // form is being filled.
        if (!_viewLocked && isVisible())
            UpdateFormState();
    });
    for (QLineEdit *e : {m_ui.edtProfileFrom, m_ui.edtProfileCompany, m_ui.edtProfileTelephone,
                         m_ui.edtProfileFaxnumber, m_ui.edtProfileMobile})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!_viewLocked)
                UpdateFormState();
        });

    // activated fires only on the user's choice, never on setCurrentIndex, so the code's own index
    // changes never reload a profile through this path.
    connect(m_ui.cmbFrom, &QComboBox::activated, this, [this] {
        if (!_viewLocked)
            cmbFromSelect();
    });
    // Two signals: activated marks a pick by the user through cmbTemplateSelect, while
    // currentIndexChanged covers every change, including the code's own when the view is not
    // locked.
    connect(m_ui.cmbTemplate, &QComboBox::activated, this, &TFaxForm::cmbTemplateSelect);
    connect(m_ui.cmbTemplate, &QComboBox::currentIndexChanged, this, [this] {
        if (!_viewLocked)
            cmbTemplateChange();
    });
    connect(m_ui.cmbEnclosure, &QComboBox::currentIndexChanged, this, [this] {
        if (!_viewLocked)
            UpdateFormState();
    });
    connect(m_ui.cmbSendOptions, &QComboBox::currentIndexChanged, this, &TFaxForm::cmbSendOptionsChange);
    connect(m_ui.spbChooseSendDate, &QToolButton::clicked, this, &TFaxForm::spbChooseSendDateClick);
    // A single click and an activation (a double click or Enter) both go to sendDateChosen, told
    // apart by its flag.
    connect(m_ui.UmcSendDate, &QCalendarWidget::clicked, this, [this] { sendDateChosen(false); });
    connect(m_ui.UmcSendDate, &QCalendarWidget::activated, this, [this] { sendDateChosen(true); });
    // While typing, only input the field accepts as complete is taken; editingFinished then takes
    // the final text.
    connect(m_ui.UmedSendTime, &QLineEdit::textEdited, this, [this] {
        if (m_ui.UmedSendTime->hasAcceptableInput())
            edSendTimeChange();
    });
    connect(m_ui.UmedSendTime, &QLineEdit::editingFinished, this, &TFaxForm::edSendTimeChange);
    connect(m_ui.UbtnShowSenderInfo, &QToolButton::toggled, this, [this](bool down) {
        m_ui.UpnlProfileInfo->setVisible(down);
        m_ui.UbtnShowSenderInfo->setArrowType(down ? Qt::UpArrow : Qt::DownArrow);
    });
    // The timer folds the recipient list back into the edit once the focus has left both;
    // showEvent starts it and closeEvent stops it.
    connect(m_ui.tmrFaxesNumberControlTimer, &QTimer::timeout, this, &TFaxForm::tmrFaxesNumberControlTimerTimer);
}

// ---------------------------------------------------------------------------------------------
// Preparing the view

void TFaxForm::PrepareView()
{
    DesignLanguage();
    ApplySenderInfoState(_LockAllUpdates);
    m_ui.mnuEnclosure->setChecked(GetEnclosureVisible());
    m_attachView = GetAttachView();
    // the setting counts the views as the list control does: 1 large icons ... 4 details
    m_attachments->SetView(qBound(1, m_attachView, 4) - 1);
    // Placed after the settings are read, using the minimum size set in the constructor.
    placeWindow();

    m_ui.TxtSubject->setReadOnly(false);
    m_ui.txtFaxNr->setReadOnly(false);
    m_ui.UmTxtFax->setReadOnly(false);
    m_ui.lvAttachments->setEnabled(true);
    m_ui.cmbTemplate->setEnabled(true);
    // Send and Save start disabled; UpdateFormState enables them after the first change.
    m_ui.SendAction->setEnabled(false);
    m_ui.SaveAction->setEnabled(false);
    m_ui.CancelAction->setEnabled(true);
    m_ui.FaxNumberAction->setEnabled(true);
    m_ui.AttachAction->setEnabled(true);

    // Quality and notification settings are read here and kept in members;
    // BuildFaxMessageConverter copies these values into each order.
    _printQualitaet = GetSendQualitaet();
    _successfulNotification = GetSendStatusMailWhenOK();
    _successfulNotificationWithCopy = GetSendStatusMailWhenOK_PDF();
    _errorNotification = GetSendStatusMailWhenError();
}

void TFaxForm::placeWindow()
{
    const QRect stored(GetWindowLeft(), GetWindowTop(), GetWindowWidth(), GetWindowHeight());
    // Stays an empty rectangle when there is no primary screen, and the rules are called with it
    // all the same.
    QRect screen;
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    const QRect place =
        TComposeFormRules::WindowPlace(stored, minimumSize(), _host.OtherFaxFormCount(this), screen, geometry());
    // The window is moved or resized only when the rules give a rectangle other than the current
    // one.
    if (place != geometry()) {
        resize(place.size());
        move(place.topLeft());
    }
}

void TFaxForm::DesignLanguage()
{
    m_recipientsEntry->updateRecipientsCaption();
    m_ui.Retranslate();
    m_attachments->Retranslate();
    {
        ViewLock lock(*this);
        for (int i = 0; i < 3; ++i)
            m_ui.cmbSendOptions->setItemText(i, text(i == 0 ? 411 : i == 1 ? 430 : 434));
        // the default profile always carries its name in the current language
        for (int i = 0; i < _profiles.Profiles().size() && i < m_ui.cmbFrom->count(); ++i)
            if (_profiles.Profiles()[i].ProfileID == TProfile::kDefaultProfileId)
                m_ui.cmbFrom->setItemText(i, text(32));
        // the pseudo entries in the new language; the cover sheet and enclosure chosen stay
        for (const auto &[combo, enclosure] : {std::pair{m_ui.cmbTemplate, false}, std::pair{m_ui.cmbEnclosure, true}})
            for (int i = 0; i < combo->count(); ++i)
                if (const QString name = TTemplateCatalogue::PseudoEntryText(combo->itemData(i).toInt(), enclosure);
                    !name.isEmpty())
                    combo->setItemText(i, name);
    }
    m_ui.TxtSubject->setPlaceholderText(text(kSubjectPlaceholder));
    m_ui.txtFaxNr->setPlaceholderText(text(kRecipientsPlaceholder));
    m_ui.UmTxtFax->setPlaceholderText(text(kBodyPlaceholder));
    m_bodyEditors->ApplyBodyTextStyle(GetFaxBodyTextStyle(), text(kBodyPlaceholder));
    m_ui.sbStateIcon->setVisible(_showCompleteLoadingInStatusBar);
    // A loading state already drawn is drawn again with the new texts; a negative progress means
    // none is stored.
    if (m_bookStateProgress >= 0)
        ShowAddressBookLoadingState(m_bookStateName, m_bookStateProgress);
    // On a transport without address books the fixed notice replaces whatever loading text was
    // just written.
    if (_transportLayer && !TComposeFormRules::CanPickRecipients(connectionType()))
        m_ui.sbStateText->setText(text(kAccountHasNoBooks));
    // Only texts change: the fax keeps its choices and the sender fields stay open or closed.
    applySenderFieldsEditable(_LockAllUpdates);
}

// ---------------------------------------------------------------------------------------------
// Creation paths

bool TFaxForm::NewFax(TAbstractTransportLayer *transportLayer, bool showMessages, bool isPrepareHints)
{
    // _viewLocked takes _LockAllUpdates only after the lists and profiles are loaded;
    // cmbTemplateChange then sets up the body for the chosen cover sheet.
    _transportLayer = transportLayer;
    if (isPrepareHints)
        prepareHints();
    // Whether the host loaded the templates is what NewFax returns, whatever the later steps do.
    const bool loaded = LoadTemplateLists(showMessages);
    m_attachments->BuildOpenDialogFilter();
    LoadProfiles();
    _viewLocked = _LockAllUpdates;
    cmbTemplateChange();
    return loaded;
}

void TFaxForm::prepareHints()
{
    IContactsStorage *storage = _transportLayer ? _transportLayer->ContactsStorage() : nullptr;
    // a transport without address books never loads any: its state is said once, not "loading"
    if (!TComposeFormRules::CanPickRecipients(connectionType())) {
        m_ui.sbStateText->setText(text(kAccountHasNoBooks));
        return;
    }
    if (!storage)
        return;
    // A form follows one storage: another transport's storage takes the place of the earlier one.
    if (m_loadingStorage && m_loadingStorage != storage)
        m_loadingStorage->UnsubscribeLoadDataEvent(this);
    m_loadingStorage = storage;
    // Subscribed before the first state is drawn, so no event of the storage is missed in between;
    // IsReady chooses between the two starting progress values.
    storage->SubscribeLoadDataEvent(this, &TFaxForm::ShowAddressBookLoadingState);
    ShowAddressBookLoadingState(QString(), storage->IsReady() ? 150 : 0);
}

void TFaxForm::NewFaxToSender(TAbstractTransportLayer *transportLayer, const QString &senderEmail,
                              const QString &senderName)
{
    _viewLocked = true;
    const QString email = senderEmail.trimmed();
    _transportLayer = transportLayer;
    prepareHints();
    LoadTemplateLists(true);
    LoadProfiles();
    // Set again after loading, so the recipient below is added with handlers muted whatever the
    // loading left in the flag.
    _viewLocked = true;

    TRecipient recipient;
    TErrorObject error;
    QString number;
    // A failed lookup still adds the sender, with a name but no fax number, and the error shows
    // only when dialogs are allowed.
    if (_transportLayer && _transportLayer->FindFaxnumber(email, number, error)) {
        recipient.Fax = number;
    } else if (_ShowDialogs) {
        ShowSystemMessageBox(this, text(ComposeTexts::kSendError), error.FErrorMessage, TMessageIcon::Error);
    }
    recipient.Name = senderName;
    _recipients.Append(recipient);
    ShowRecipientsInEdit();
    _viewLocked = _LockAllUpdates;
    cmbTemplateChange();
}

// ---------------------------------------------------------------------------------------------
// Form state

bool TFaxForm::CanSend() const
{
    // The rules decide from the listed recipients, whether any numbers are typed in the edit, the
    // cover sheet's ID and the attachment count.
    return TComposeFormRules::CanSend(_recipients.Count(), !GetTypedNumbers().isEmpty(), selectedId(m_ui.cmbTemplate),
                                      m_attachments->List().Count());
}

void TFaxForm::UpdateFormState()
{
    // Nothing is recalculated while handlers are muted or once the fax counts as sent, so such a
    // fax never turns modified.
    if (_viewLocked || _FaxWasSent)
        return;
    _Modified = true;
    m_ui.SendAction->setEnabled(CanSend());
    const TTypeOfConnection connection = connectionType();
    m_ui.SaveAction->setEnabled(TComposeFormRules::CanSave(connection));
    // The picker needs a connection ordered before SMTPConnection in TTypeOfConnection.
    m_ui.FaxNumberAction->setEnabled(connection < SMTPConnection);
    m_ui.panAttachments->setVisible(m_attachments->List().Count() > 0);
    // After any change the window must ask again before it closes.
    _CanClose = false;
}

void TFaxForm::ShowAddressBookLoadingState(const QString &addressBookName, int progress)
{
    // Name and progress are kept so that DesignLanguage can draw the state again with new texts.
    m_bookStateName = addressBookName;
    m_bookStateProgress = progress;
    const auto state = TComposeFormRules::AddressBookLoadingState(
        addressBookName, progress, text(ComposeTexts::kLoadingAddressBooks), text(ComposeTexts::kAddressBookLoading),
        text(ComposeTexts::kAddressBooksLoaded), text(ComposeTexts::kAddressBooksIncomplete));
    _showCompleteLoadingInStatusBar = state.showCompleteIcon;
    m_ui.sbStateIcon->setVisible(state.showCompleteIcon);
    // A state the rules do not know leaves the status text as it was, while the icon still follows
    // the result.
    if (state.known)
        m_ui.sbStateText->setText(state.text);
}

void TFaxForm::applyNormalColour(QWidget *edit) { setTextColour(edit, kNormalColour); }

void TFaxForm::showEvent(QShowEvent *event)
{
    TQuorvaneForm::showEvent(event);
    m_ui.tmrFaxesNumberControlTimer->start();
    if (!_viewLocked && !m_ui.txtFaxNr->hasFocus() && GetTypedNumbers().isEmpty())
        m_ui.txtFaxNr->setFocus();
    // A send asked for before showing runs from the event loop after the window has appeared, and
    // only once, since the flag is cleared first.
    if (_sendNow) {
        _sendNow = false;
        QTimer::singleShot(0, this, [this] { SendActionExecute(); });
    }
    // Save is disabled on every show until the next change enables it through UpdateFormState.
    m_ui.SaveAction->setEnabled(false);
    // a fax opened for viewing takes no recipients: its picker would do nothing
    m_ui.FaxNumberAction->setEnabled(connectionType() != SMTPConnection && !_viewLocked);
    // Only the first show hides the recipients hint.
    if (!_Activated) {
        _Activated = true;
        m_recipientsEntry->hideHint();
    }
}

void TFaxForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    closeFloatingPanels();
    TQuorvaneForm::mouseDoubleClickEvent(event);
}

// Hides the date panel and, when the recipient list is open, runs the recipient field's exit step
// and shows the recipients in the edit.
void TFaxForm::closeFloatingPanels()
{
    m_ui.UpnlSendDateTime->hide();
    if (m_ui.lstFaxNr->isVisible()) {
        m_recipientsEntry->TxtFaxNrExit();
        ShowRecipientsInEdit();
    }
}

void TFaxForm::tmrFaxesNumberControlTimerTimer()
{
    // the form's active control, also while another window is in front
    QWidget *focus = focusWidget();
    // The list is folded only when the focus is in neither the edit nor the list, so work in
    // either is left alone.
    if (isVisible() && focus != m_ui.txtFaxNr && focus != m_ui.lstFaxNr && m_ui.lstFaxNr->isVisible())
        ShowRecipientsInEdit();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFaxForm::reject() { close(); }

// A sent fax holds nothing to lose; otherwise recipients, typed numbers, attachments, or a subject
// or body beyond their placeholders count as unsent work.
bool TFaxForm::HoldsUnsentWork() const
{
    if (_FaxWasSent)
        return false;
    if (_recipients.Count() > 0 || !GetTypedNumbers().isEmpty() || m_attachments->List().Count() > 0)
        return true;
    if (!TComposeFormRules::FieldText(m_ui.TxtSubject->text(), text(kSubjectPlaceholder)).isEmpty())
        return true;
    // the text that stands in for a body under "no cover sheet" is no text of the user's
    const auto isUserText = [this](const QString &body) {
        const QString typed = TComposeFormRules::FieldText(body.trimmed(), text(kBodyPlaceholder));
        return !typed.isEmpty() && typed.compare(text(kNoBodyText), Qt::CaseInsensitive) != 0;
    };
    if (isUserText(m_ui.UmTxtFax->toPlainText()))
        return true;
    // RichEmpty counts a picture as content, but its text is then checked too, so a body of
    // nothing but a picture gives an empty text and is not counted here.
    return !m_bodyEditors->RichEmpty(text(kBodyPlaceholder)) &&
           isUserText(TFaxBodyEditors::PlainText(*m_ui.RETxtFax->document()));
}

void TFaxForm::CancelActionExecute(QObject *sender)
{
    // Its send reads the documents and records beside the kept fax: the window stays until it has
    // ended (a send that went closes the window itself).
    if (m_sending) {
        _CanClose = false;
        return;
    }
    // The window is disabled while it asks and enabled again at the end, whatever the answer.
    setEnabled(false);
    _CanClose = true;
    // The question depends on whether dialogs may show, the modified flag, unsent work, the
    // connection and shutdown; NoQuestion leaves the answer at mrNo, which closes without storing.
    const auto question = TComposeFormRules::CloseQuestionFor(_ShowDialogs, _Modified, HoldsUnsentWork(),
                                                              connectionType(), _host.ClientShuttingDown());
    // A call from closeEvent passes this: that close is already under way, so only _CanClose is
    // set and closeEvent acts on it.
    const bool selfRequest = sender == this;
    int answer = mrNo;
    m_closeQuestionOpen = question != TComposeFormRules::NoQuestion;
    if (question == TComposeFormRules::AskDiscardOrBack) {
        // "go back" is the default button: Enter or a second Esc never discards
        const int discardQuestion = TComposeFormRules::DiscardQuestion(!m_sendHooks.messageId.isEmpty());
        answer = ShowYesNoMessageBox(this, text(ComposeTexts::kDiscardFaxCaption), text(discardQuestion), true,
                                     text(ComposeTexts::kDiscard), text(ComposeTexts::kBackToFax));
        // The discard box's Yes (discard) becomes mrNo, close without storing, and any other
        // answer becomes mrCancel, stay open.
        answer = answer == mrYes ? mrNo : mrCancel;
    } else if (question != TComposeFormRules::NoQuestion) {
        const int kind = question == TComposeFormRules::AskYesNoCancel ? 3 : 5;
        answer = ShowStandardMessageBox(this, text(20011), text(20013), kind, true);
    }
    m_closeQuestionOpen = false;
    if (answer == mrYes) {
        // the fax is kept open when it could not be stored
        if (SaveActionExecute()) {
            _CanClose = true;
            if (!selfRequest)
                close();
        } else {
            _CanClose = false;
        }
    } else if (answer == mrNo) {
        if (!selfRequest)
            close();
    } else {
        _CanClose = false;
        raise();
        activateWindow();
    }
    setEnabled(true);
}

void TFaxForm::closeEvent(QCloseEvent *event)
{
    // A close from elsewhere while the form asks is no answer to its question: the fax stays. Nor
    // does it go while its send runs.
    if (m_closeQuestionOpen || m_sending) {
        event->ignore();
        return;
    }
    // A close not yet cleared asks its question here; the outcome is left in _CanClose.
    if (!_CanClose)
        CancelActionExecute(this);
    if (!_CanClose) {
        event->ignore();
        return;
    }
    // Cleanup runs only once the close is accepted: the timer stops, the view settings are kept,
    // the wait form goes, then the form's temporary files.
    m_ui.tmrFaxesNumberControlTimer->stop();
    SaveViewSettings();
    CloseSendWait();
    removeBodyFolder();
    removePreviewFiles();
    m_attachments->RemoveShownFiles();
    // Local attachment files are deleted only here; the destructor leaves them.
    m_attachments->DeleteLocalAttachmentFiles();
    // Kept at a session's end and now sent or let go by the user: nothing to offer again. (At the
    // program's end it was kept just before.)
    if (!m_keptId.isEmpty() && !_host.ClientShuttingDown())
        TKeptFaxStore().Forget(std::exchange(m_keptId, QString()));
    // The host removes the form from its collection before the event is accepted;
    // WA_DeleteOnClose, set in the constructor, then has the form deleted.
    _host.FaxFormClosed(this);
    event->accept();
}

void TFaxForm::SaveViewSettings()
{
    // Asked by nobody: a window's look that cannot be stored is kept for this run.
    const TSettingsWritesMayFail mayFail;
    SetEnclosureVisible(m_ui.mnuEnclosure->isChecked());
    SetExpandSenderInfo(m_ui.UbtnShowSenderInfo->isChecked());
    SetSplitterPos(m_ui.panAttachments->height());
    SetWindowLeft(x());
    SetWindowTop(y());
    SetWindowHeight(height());
    SetWindowWidth(width());
    // Stored counting from 1, the inverse of PrepareView's bound to 1..4 minus 1: view 0 is stored
    // as 1.
    SetAttachView(m_attachments->View() + 1);
}

QString TFaxForm::BodyFilePath()
{
    if (m_bodyFolder.isEmpty()) {
        // one folder per form, so that two open forms never share their body file
        const QString folder =
            QDir(_host.WorkFolder())
                .filePath(QStringLiteral("compose-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // A failed mkpath leaves m_bodyFolder empty, so the call returns an empty path and the
        // next call tries a new folder.
        if (!QDir().mkpath(folder))
            return QString();
        m_bodyFolder = folder;
    }
    // Once made, the folder is reused, so every call returns the same outBody.rtf path.
    return QDir(m_bodyFolder).filePath(QStringLiteral("outBody.rtf"));
}

void TFaxForm::removeBodyFolder()
{
    // The path is cleared after removal, so a second call does nothing.
    if (!m_bodyFolder.isEmpty())
        QDir(m_bodyFolder).removeRecursively();
    m_bodyFolder.clear();
}

void TFaxForm::ShowSendWait(const QString &waitText)
{
    // Any earlier wait form is closed first so only one exists; processEvents lets the new one
    // paint before control goes back to the caller.
    CloseSendWait();
    _sendWaitForm = CreateWaitForm(this, waitText);
    _sendWaitForm->ShowForm(0);
    QCoreApplication::processEvents();
}

void TFaxForm::CloseSendWait() { CloseWaitForm(_sendWaitForm); }

bool TFaxForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the double click here, after the panel is hidden.
    if (watched == m_ui.UpnlSendDateTime && event->type() == QEvent::MouseButtonDblClick) {
        m_ui.UpnlSendDateTime->hide();
        return true;
    }
    return TQuorvaneForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Profiles, cover sheets, send options

void TFaxForm::LoadProfiles()
{
    // The default profile's name is the same language text that DesignLanguage puts on it.
    _profiles.LoadProfiles(*_profileStore, text(32));
    {
        ViewLock lock(*this);
        m_ui.cmbFrom->clear();
        for (const TProfile &p : _profiles.Profiles())
            m_ui.cmbFrom->addItem(p.Profil);
        const int index = _profiles.DefaultIndex();
        // A default index outside the combo leaves it with no selection, index -1.
        m_ui.cmbFrom->setCurrentIndex(index >= 0 && index < m_ui.cmbFrom->count() ? index : -1);
    }
    QStringList covers, enclosures;
    for (int i = 0; i < m_ui.cmbTemplate->count(); ++i)
        covers << m_ui.cmbTemplate->itemText(i);
    for (int i = 0; i < m_ui.cmbEnclosure->count(); ++i)
        enclosures << m_ui.cmbEnclosure->itemText(i);
    // Profiles keep their cover sheet and enclosure as combo indexes; they are remapped against
    // the item texts just loaded, so they refer to the lists now in the combos.
    _profiles.RemapProfileTemplateIndexes(covers, enclosures, _profileStore->IsNewProfilesList());
    // Applies the chosen profile to the combos and the sender fields.
    cmbFromSelect();
}

void TFaxForm::RefreshProfileCombo()
{
    {
        ViewLock lock(*this);
        // Drops any entries past the loaded profiles, then puts the outside profile back as the
        // last item and selects it when it holds data.
        while (m_ui.cmbFrom->count() > _profiles.Profiles().size())
            m_ui.cmbFrom->removeItem(m_ui.cmbFrom->count() - 1);
        if (!_profileFromOutside.IsClean()) {
            m_ui.cmbFrom->addItem(_profileFromOutside.Profil);
            m_ui.cmbFrom->setCurrentIndex(m_ui.cmbFrom->count() - 1);
        }
    }
    cmbFromSelect();
}

void TFaxForm::cmbFromSelect()
{
    _lastProfil = m_ui.cmbFrom->currentIndex();
    const TProfile p = _profiles.ProfileAt(_lastProfil, _profileFromOutside);
    {
        ViewLock lock(*this);
        bool ok = false;
        // The profile's fields hold index texts; a non-number or an index outside the combo, such
        // as "7" with five cover sheets, leaves the combo's choice as it was.
        const int cover = p.DefaultTemplate.trimmed().toInt(&ok);
        if (ok && cover >= 0 && cover < m_ui.cmbTemplate->count())
            m_ui.cmbTemplate->setCurrentIndex(cover);
        const int enclosure = p.EnclosuTemplate.trimmed().toInt(&ok);
        if (ok && enclosure >= 0 && enclosure < m_ui.cmbEnclosure->count())
            m_ui.cmbEnclosure->setCurrentIndex(enclosure);
    }
    // On a hidden or locked form the new choice is not treated as a pick by the user; the creation
    // paths call cmbTemplateChange themselves afterwards.
    if (!_viewLocked && isVisible()) {
        cmbTemplateSelect();
        UpdateFormState();
    }
    _selectedDefaultTemplate = false;
    // This ViewLock lasts to the end of the method and covers the filling of all five sender
    // fields.
    ViewLock lock(*this);
    m_ui.edtProfileFrom->setText(p.Name);
    m_ui.edtProfileCompany->setText(p.Company);
    m_ui.edtProfileTelephone->setText(p.Telephone);
    m_ui.edtProfileFaxnumber->setText(p.Fax);
    m_ui.edtProfileMobile->setText(p.senderMobile);
}

TProfile TFaxForm::GetCurrentProfile() const
{
    // The sender fields as edited override the stored values in a copy, so text typed into the
    // form reaches the order while the stored profile stays unchanged.
    TProfile p = _profiles.ProfileAt(_lastProfil, _profileFromOutside);
    p.Name = m_ui.edtProfileFrom->text();
    p.Company = m_ui.edtProfileCompany->text();
    p.Telephone = m_ui.edtProfileTelephone->text();
    p.Fax = m_ui.edtProfileFaxnumber->text();
    p.senderMobile = m_ui.edtProfileMobile->text();
    return p;
}

void TFaxForm::ApplySenderInfoState(bool viewOnly)
{
    m_ui.UbtnShowSenderInfo->setChecked(GetExpandSenderInfo());
    m_ui.UpnlProfileInfo->setVisible(m_ui.UbtnShowSenderInfo->isChecked());
    applySenderFieldsEditable(viewOnly);
}

void TFaxForm::applySenderFieldsEditable(bool viewOnly)
{
    // Editable only when the setting allows it and the form is neither view-only nor fully locked;
    // read-only fields take the Button colour as their background.
    const bool editable = GetCanEditSenderInfo() && !viewOnly && !_LockAllUpdates;
    for (QLineEdit *e : {m_ui.edtProfileFrom, m_ui.edtProfileCompany, m_ui.edtProfileTelephone,
                         m_ui.edtProfileFaxnumber, m_ui.edtProfileMobile}) {
        e->setReadOnly(!editable);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(editable ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
}

bool TFaxForm::LoadTemplateLists(bool showMessages)
{
    const bool loaded = _host.LoadTemplates(showMessages);
    {
        ViewLock lock(*this);
        const std::pair<QComboBox *, const TTemplateList *> lists[] = {{m_ui.cmbTemplate, &_host.TemplatesList()},
                                                                       {m_ui.cmbEnclosure, &_host.EnclosuresList()}};
        // Each combo is refilled with its items' IDs as data, and its first item is chosen, or
        // none when the list is empty.
        for (const auto &[combo, list] : lists) {
            combo->clear();
            for (int i = 0; i < list->Count(); ++i)
                combo->addItem(list->At(i).Text, list->At(i).ID);
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        }
    }
    _defaultTemplatesID = _host.DefaultTemplatesID();
    _defaultEnclosuresID = _host.DefaultEnclosuresID();
    // A negative default ID means no cover sheet counts as selected, so the preview then depends
    // on attachments alone.
    _TemplateSelected = _defaultTemplatesID >= 0;
    renewPreviewAction();
    return loaded;
}

void TFaxForm::SelectComboItemById(QComboBox *combo, int id)
{
    int index = 0;
    // An ID below -5, or one not found, falls to the first item; an empty combo gets -1.
    if (id >= -5) {
        const int found = combo->findData(id);
        if (found >= 0)
            index = found;
    }
    combo->setCurrentIndex(combo->count() > 0 ? index : -1);
}

int TFaxForm::selectedId(const QComboBox *combo) const
{
    const QVariant id = combo->currentData();
    // No selection, or an item without data, gives kNoCoverSheetId minus 100, a value distinct
    // from kNoCoverSheetId itself.
    return id.isValid() ? id.toInt() : TComposeFormRules::kNoCoverSheetId - 100;
}

void TFaxForm::renewPreviewAction()
{
    m_ui.PreviewAction->setEnabled(_TemplateSelected || m_attachments->List().Count() > 0);
}

void TFaxForm::cmbTemplateSelect()
{
    if (_viewLocked)
        return;
    _selectedDefaultTemplate = true;
    cmbTemplateChange();
}

void TFaxForm::cmbTemplateChange()
{
    if (!m_ui.cmbTemplate->isEnabled())
        return;
    // The default pseudo entry is replaced by the real default: the lists are reloaded when the
    // form is visible, then the default ID is selected.
    if (selectedId(m_ui.cmbTemplate) == kDefaultCoverSheetId) {
        if (isVisible())
            LoadTemplateLists(true);
        // When the user picked the pseudo entry and the default is no cover sheet, the pseudo ID
        // is kept as the default, so the selection stays on the pseudo entry.
        if (_selectedDefaultTemplate && _defaultTemplatesID == TComposeFormRules::kNoCoverSheetId)
            _defaultTemplatesID = kDefaultCoverSheetId;
        ViewLock lock(*this);
        SelectComboItemById(m_ui.cmbTemplate, _defaultTemplatesID);
    }
    _selectedDefaultTemplate = false;
    // _TemplateSelected changes only while something is selected; a cover sheet counts when its ID
    // is 0 or more.
    if (m_ui.cmbTemplate->currentIndex() >= 0)
        _TemplateSelected = selectedId(m_ui.cmbTemplate) >= 0;
    // Both body editors follow the choice: no cover sheet turns them read-only and shows the
    // notice where the body is empty.
    setBodyState(selectedId(m_ui.cmbTemplate) == TComposeFormRules::kNoCoverSheetId);
    renewPreviewAction();
    if (isVisible())
        UpdateFormState();
}

void TFaxForm::setBodyState(bool noCoverSheet)
{
    ViewLock lock(*this);
    const QString body = m_ui.UmTxtFax->toPlainText();
    m_bodyEditors->SetRichNoCoverSheet(noCoverSheet, _LockAllUpdates, text(kNoBodyText), text(kBodyPlaceholder));
    if (noCoverSheet) {
        // no body text travels without a cover sheet: say so, keep what the user wrote
        m_ui.UmTxtFax->setReadOnly(true);
        // The notice goes only into a memo that is empty or holds just the placeholder, and in the
        // hint grey; typed text stays but can no longer be edited.
        if (TComposeFormRules::FieldText(body, text(kBodyPlaceholder)).isEmpty()) {
            m_ui.UmTxtFax->setPlainText(text(kNoBodyText));
            setTextColour(m_ui.UmTxtFax, kPlaceholderColour);
        }
    } else {
        m_ui.UmTxtFax->setReadOnly(_LockAllUpdates);
        // Leaving no-cover-sheet mode clears the whole memo if it contains the notice, ignoring
        // case.
        if (!text(kNoBodyText).isEmpty() && body.toUpper().contains(text(kNoBodyText).toUpper())) {
            m_ui.UmTxtFax->clear();
            setTextColour(m_ui.UmTxtFax, kNormalColour);
        }
    }
}

void TFaxForm::bodyChange()
{
    if (_viewLocked || !isVisible())
        return;
    // Text that is only the placeholder, or none, neither recolours the memo nor marks the fax
    // modified.
    if (TComposeFormRules::FieldText(m_ui.UmTxtFax->toPlainText(), text(kBodyPlaceholder)).isEmpty())
        return;
    applyNormalColour(m_ui.UmTxtFax);
    UpdateFormState();
}

// ---------------------------------------------------------------------------------------------
// Sending and storing

QStringList TFaxForm::GetAttachmentFileList() const
{
    QStringList files = m_attachments->List().FileList();
    // The rich body file is added only while it exists on disk; it never appears in the attachment
    // list.
    if (!m_bodyAttachment.isEmpty() && QFileInfo(m_bodyAttachment).isFile())
        files << m_bodyAttachment;
    return files;
}

void TFaxForm::AddAttachment(const QString &filename)
{
    if (_viewLocked || !QFileInfo(filename).isFile())
        return;
    m_attachments->AddFileToAttachmentList(filename, true, true);
}

QString TFaxForm::richBody(int coverSheetId, bool asFile)
{
    m_bodyAttachment.clear();
    const QString path = BodyFilePath();
    // No body is written for cover sheet ID -4, an empty rich body, or a body folder that could
    // not be made; each of these gives an empty body text.
    if (coverSheetId == -4 || m_bodyEditors->RichEmpty(text(kBodyPlaceholder)) || path.isEmpty() ||
        !m_bodyEditors->WriteRichBody(path))
        return QString();
    // With asFile the full path goes into the order; otherwise only the file name does, and the
    // path is kept to be attached.
    if (asFile)
        return path;
    // the body travels with the documents, but the user never sees it listed
    m_bodyAttachment = path;
    return QFileInfo(path).fileName();
}

TFaxMessageConverter TFaxForm::BuildFaxMessageConverter(bool asFile)
{
    {
        // Runs the cover-sheet logic under a lock so the default pseudo entry is replaced by a
        // real ID before the IDs are read below.
        ViewLock lock(*this);
        cmbTemplateChange();
    }
    TFaxOrderInput in;
    in.typedNumbers = GetTypedNumbers();
    in.recipients = &_recipients;
    if (_transportLayer) {
        TOwnerInfo owner;
        TErrorObject error;
        // The owner's address is optional: a failed lookup leaves ownerEmail empty.
        if (_transportLayer->GetOwnerInfo(owner, error, false))
            in.ownerEmail = owner.EmailAddress;
    }
    // Each build gets a new braced upper-case UUID, so two saves of one form carry different
    // common message IDs.
    in.commonMessageId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    in.printQuality = _printQualitaet;
    in.successfulNotification = _successfulNotification;
    in.successfulNotificationWithCopy = _successfulNotificationWithCopy;
    in.errorNotification = _errorNotification;
    in.sender = GetCurrentProfile();
    in.originator = _Originator;
    in.now = now();
    // The combo index maps onto the three TSendSchedule options, clamped to 0..2, so no selection
    // (-1) counts as 0.
    in.sendOption = TSendSchedule::Option(qBound(0, m_ui.cmbSendOptions->currentIndex(), 2));
    if (in.sendOption == TSendSchedule::SendHeld)
        _sendDateTime = TSendSchedule::HeldTime();
    in.sendDateTime = _sendDateTime;
    in.hasTemplate = m_ui.cmbTemplate->currentIndex() >= 0;
    in.templateId = selectedId(m_ui.cmbTemplate);
    in.hasEnclosure = m_ui.cmbEnclosure->currentIndex() >= 0;
    in.enclosureId = selectedId(m_ui.cmbEnclosure);
    // Cleared again because only style 1 sets it, through richBody; style 0 must not send an
    // earlier rich file along.
    m_bodyAttachment.clear();
    // A body style other than 0 or 1 leaves the body text empty.
    if (GetFaxBodyTextStyle() == 0)
        in.bodyText = TFaxOrderBuilder::PlainBody(in.templateId, m_ui.UmTxtFax->toPlainText(), text(kBodyPlaceholder));
    else if (GetFaxBodyTextStyle() == 1)
        in.bodyText = richBody(in.templateId, asFile);
    return TFaxOrderBuilder::Build(in);
}

bool TFaxForm::SaveActionExecute()
{
    const TTypeOfConnection connection = connectionType();
    // Storing needs a transport and is refused for GMailConnection and SMTPConnection, returning
    // false without a message.
    if (!_transportLayer || connection == GMailConnection || connection == SMTPConnection)
        return false;
    m_ui.SaveAction->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The recipient edit is committed before the order is built from it.
    m_recipientsEntry->commitRecipientsEdit();
    const TFaxMessageConverter order = BuildFaxMessageConverter(false);
    TMailObject mail;
    mail.Subject = TComposeFormRules::FieldText(m_ui.TxtSubject->text(), text(kSubjectPlaceholder));
    mail.FromText = GetCurrentProfile().Name;
    // Only ExchangeConnection gets the program's fixed store recipient; other connections store
    // with no recipient.
    mail.Recipients = connection == ExchangeConnection ? QString::fromLatin1(kExchangeStoreRecipient) : QString();
    mail.BodyText = TFaxMessageConverter::AppendViewState(order.GetFaxMessageText(), QStringLiteral("save"));
    mail.ViewName = QStringLiteral("%1 (%2)").arg(text(20012), GetTypedNumbers());
    mail.Attachments = GetAttachmentFileList();
    TErrorObject error;
    const bool stored = _transportLayer->SaveMailInWorkFolder(_currentMessageId, mail, error);
    if (stored) // the documents now belong to the stored message
        m_attachments->List().TakeFileList();
    if (!stored && _ShowDialogs)
        ShowSystemMessageBox(this, text(ComposeTexts::kSendError), error.FErrorMessage, TMessageIcon::Error);
    QApplication::restoreOverrideCursor();
    // a fax that could not be stored still has unsaved changes
    if (stored)
        _Modified = false;
    else
        m_ui.SaveAction->setEnabled(true);
    // CancelActionExecute uses this result to decide whether the window may close.
    return stored;
}
