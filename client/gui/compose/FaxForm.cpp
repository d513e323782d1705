#include "client/gui/compose/FaxForm.h"

#include "client/compose/ComposeFormRules.h"
#include "client/compose/FaxNumberRules.h"
#include "client/compose/FaxOrderBuilder.h"
#include "client/compose/FaxOrderSender.h"
#include "client/compose/RecipientsPopupRules.h"
#include "client/compose/SendSchedule.h"
#include "client/compose/SettingsProfileStore.h"
#include "client/gui/compose/RecipientDialogs.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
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
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <exception>
#include <typeinfo>

namespace {

// Text colours of the edits: normal text and the grey of a hint.
const QColor kNormalColour(0x2F, 0x34, 0x36);
const QColor kPlaceholderColour(0x97, 0x99, 0x9A);

constexpr int kSubjectPlaceholder = 427;
constexpr int kRecipientsPlaceholder = 428;
constexpr int kBodyPlaceholder = 426;
constexpr int kNoBodyText = 244;
constexpr int kDefaultCoverSheetId = -5;
constexpr int kEntryTooLong = 80370;

// Whether AddRecipientFromText appended a recipient.
bool appended(int result) { return result == arAdded || result == arNameOnly; }

// Stored faxes on Exchange need some recipient; this one is the program's own and never delivered.
const char *const kExchangeStoreRecipient = "stored-fax@quorvane.invalid";

QString text(int number) { return GetLanguageText(number); }

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

} // namespace

TFaxForm::TFaxForm(IComposeHost &host, QWidget *parent) : TQuorvaneForm(parent), _host(host)
{
    setObjectName(QStringLiteral("FaxForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    _defaultDialogs = std::make_unique<TDefaultRecipientDialogs>();
    _dialogs = _defaultDialogs.get();
    _defaultProfileStore = std::make_unique<TSettingsProfileStore>();
    _profileStore = _defaultProfileStore.get();
    _now = [] { return QDateTime::currentDateTime(); };
    _pause = [](int ms) { QThread::msleep(ulong(ms)); };
    _openUserGuide = [](const QString &language) { OpenUserGuide(language); };

    ui.Build(this);
    connectHandlers();

    // FormCreate
    SetCanResize(true);
    setMinimumSize(FrameSizeFor(QSize(kMinClientWidth, kMinClientHeight)));
    resize(FrameSizeFor(QSize(kClientWidth, kClientHeight)));
    _faxServerEMail = GetFaxserver();
    PrepareView();
    ui.pnlEnclosure->setVisible(ui.mnuEnclosure->isChecked());
    _profileFromOutside.Clear();
}

TFaxForm::~TFaxForm()
{
    if (_loadingSubscription >= 0 && _transportLayer && _transportLayer->ContactsStorage())
        _transportLayer->ContactsStorage()->UnsubscribeLoadDataEvent(_loadingSubscription);
    CloseSendWait();
    removeBodyFolder();
}

void TFaxForm::SetRecipientDialogs(IRecipientDialogs *dialogs) { _dialogs = dialogs ? dialogs : _defaultDialogs.get(); }

void TFaxForm::SetProfileStore(IProfileStore *store) { _profileStore = store ? store : _defaultProfileStore.get(); }

void TFaxForm::SetClock(std::function<QDateTime()> now)
{
    _now = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

void TFaxForm::SetUserGuideOpener(std::function<void(const QString &)> open)
{
    _openUserGuide = open ? std::move(open) : [](const QString &language) { OpenUserGuide(language); };
}

void TFaxForm::SetPause(std::function<void(int)> pause)
{
    _pause = pause ? std::move(pause) : [](int ms) { QThread::msleep(ulong(ms)); };
}

IRecipientDialogs &TFaxForm::dialogs() { return *_dialogs; }

QDateTime TFaxForm::now() const { return _now(); }

TTypeOfConnection TFaxForm::connectionType() const
{
    return _transportLayer ? _transportLayer->GetConnectionType() : SMTPConnection;
}

void TFaxForm::connectHandlers()
{
    connect(ui.SendAction, &QAction::triggered, this, [this] {
        try {
            SendActionExecute();
        } catch (...) {
            // reported inside; nothing may leave the slot
        }
    });
    connect(ui.mnuSend, &QAction::triggered, ui.SendAction, &QAction::trigger);
    connect(ui.CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(ui.CancelAction); });
    connect(ui.mnuClose, &QAction::triggered, this, [this] { CancelActionExecute(ui.mnuClose); });
    connect(ui.SaveAction, &QAction::triggered, this, [this] { SaveActionExecute(); });
    connect(ui.mnuSave, &QAction::triggered, ui.SaveAction, &QAction::trigger);
    connect(ui.FaxNumberAction, &QAction::triggered, this, &TFaxForm::OpenRecipientPicker);
    connect(ui.mnuAddressBooks, &QAction::triggered, ui.FaxNumberAction, &QAction::trigger);
    connect(ui.mnuPreview, &QAction::triggered, ui.PreviewAction, &QAction::trigger);
    const auto openSettings = [this] {
        ui.mnuSettings->setEnabled(false);
        setEnabled(false);
        _host.ShowConfigForm();
        ui.mnuSettings->setEnabled(true);
        setEnabled(true);
    };
    connect(ui.btnSettings, &TFaxBitBtn::clicked, this, openSettings);
    connect(ui.mnuSettings, &QAction::triggered, this, openSettings);
    connect(ui.InfoAction, &QAction::triggered, this, [this] {
        TWInfo info(this);
        ShowModal(&info);
    });
    connect(ui.mnuAbout, &QAction::triggered, ui.InfoAction, &QAction::trigger);
    connect(ui.UserGuideAction, &QAction::triggered, this, [this] { _openUserGuide(GetLanguage()); });
    connect(ui.mnuUserGuide, &QAction::triggered, ui.UserGuideAction, &QAction::trigger);
    connect(ui.mnuEnclosure, &QAction::triggered, this, [this] {
        ui.pnlEnclosure->setVisible(ui.mnuEnclosure->isChecked());
        SaveViewSettings();
    });

    ui.txtFaxNr->installEventFilter(this);
    ui.lstFaxNr->installEventFilter(this);
    ui.UHint->installEventFilter(this);
    ui.UpnlSendDateTime->installEventFilter(this);
    connect(ui.txtFaxNr, &QLineEdit::textChanged, this, &TFaxForm::TxtFaxNrChange);
    connect(ui.btnRecipientEdit, &QToolButton::clicked, this, &TFaxForm::btnRecipientEditClick);
    connect(ui.lstFaxNr, &QListWidget::itemDoubleClicked, this, &TFaxForm::editSelectedListLine);
    connect(ui.lstFaxNr, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ui.PopupFaxAn->clear();
        const auto rules = TRecipientsPopupRules::For(int(ui.lstFaxNr->selectedItems().size()), _viewLocked);
        QAction *cut = ui.PopupFaxAn->addAction(text(5), this, [this] {
            copySelectedListLines();
            deleteSelectedListLines();
        });
        QAction *copy = ui.PopupFaxAn->addAction(text(6), this, &TFaxForm::copySelectedListLines);
        QAction *paste =
            ui.PopupFaxAn->addAction(text(7), this, [this] { ui.txtFaxNr->insert(QApplication::clipboard()->text()); });
        QAction *edit = ui.PopupFaxAn->addAction(text(8), this, &TFaxForm::editSelectedListLine);
        QAction *del = ui.PopupFaxAn->addAction(text(60), this, &TFaxForm::deleteSelectedListLines);
        edit->setEnabled(rules.EditEnabled);
        cut->setEnabled(rules.CutEnabled);
        del->setEnabled(rules.DeleteEnabled);
        paste->setEnabled(rules.PasteEnabled);
        copy->setEnabled(rules.CopyEnabled);
        ui.PopupFaxAn->popup(ui.lstFaxNr->mapToGlobal(pos));
    });

    connect(ui.TxtSubject, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (_viewLocked || TComposeFormRules::FieldText(t, text(kSubjectPlaceholder)).isEmpty())
            return;
        UpdateFormState();
    });
    connect(ui.UmTxtFax, &QPlainTextEdit::textChanged, this, &TFaxForm::bodyChange);
    for (QLineEdit *e :
         {ui.edtProfileFrom, ui.edtProfileCompany, ui.edtProfileTelephone, ui.edtProfileFaxnumber, ui.edtProfileMobile})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!_viewLocked)
                UpdateFormState();
        });

    connect(ui.cmbFrom, &QComboBox::activated, this, [this] {
        if (!_viewLocked)
            cmbFromSelect();
    });
    connect(ui.cmbTemplate, &QComboBox::activated, this, &TFaxForm::cmbTemplateSelect);
    connect(ui.cmbTemplate, &QComboBox::currentIndexChanged, this, [this] {
        if (!_viewLocked)
            cmbTemplateChange();
    });
    connect(ui.cmbEnclosure, &QComboBox::currentIndexChanged, this, [this] {
        if (!_viewLocked)
            UpdateFormState();
    });
    connect(ui.cmbSendOptions, &QComboBox::currentIndexChanged, this, &TFaxForm::cmbSendOptionsChange);
    connect(ui.spbChooseSendDate, &QToolButton::clicked, this, &TFaxForm::spbChooseSendDateClick);
    connect(ui.UmcSendDate, &QCalendarWidget::clicked, this, [this] { sendDateChosen(false); });
    connect(ui.UmcSendDate, &QCalendarWidget::activated, this, [this] { sendDateChosen(true); });
    connect(ui.UmedSendTime, &QLineEdit::textEdited, this, [this] {
        if (ui.UmedSendTime->hasAcceptableInput())
            edSendTimeChange();
    });
    connect(ui.UmedSendTime, &QLineEdit::editingFinished, this, &TFaxForm::edSendTimeChange);
    connect(ui.UbtnShowSenderInfo, &QToolButton::toggled, this, [this](bool down) {
        ui.UpnlProfileInfo->setVisible(down);
        ui.UbtnShowSenderInfo->setArrowType(down ? Qt::UpArrow : Qt::DownArrow);
    });
    connect(ui.tmrFaxesNumberControlTimer, &QTimer::timeout, this, &TFaxForm::tmrFaxesNumberControlTimerTimer);
}

// ---------------------------------------------------------------------------------------------
// Preparing the view

void TFaxForm::PrepareView()
{
    DesignLanguage();
    ui.mnuEnclosure->setChecked(GetEnclosureVisible());
    _attachView = GetAttachView();
    placeWindow();

    ui.TxtSubject->setReadOnly(false);
    ui.txtFaxNr->setReadOnly(false);
    ui.UmTxtFax->setReadOnly(false);
    ui.lvAttachments->setEnabled(true);
    ui.cmbTemplate->setEnabled(true);
    ui.SendAction->setEnabled(false);
    ui.SaveAction->setEnabled(false);
    ui.CancelAction->setEnabled(true);
    ui.FaxNumberAction->setEnabled(true);
    ui.AttachAction->setEnabled(true);

    _printQualitaet = GetSendQualitaet();
    _successfulNotification = GetSendStatusMailWhenOK();
    _successfulNotificationWithCopy = GetSendStatusMailWhenOK_PDF();
    _errorNotification = GetSendStatusMailWhenError();
}

void TFaxForm::placeWindow()
{
    const QRect stored(GetWindowLeft(), GetWindowTop(), GetWindowWidth(), GetWindowHeight());
    QRect screen;
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    const QRect place =
        TComposeFormRules::WindowPlace(stored, minimumSize(), _host.OtherFaxFormCount(this), screen, geometry());
    if (place != geometry()) {
        resize(place.size());
        move(place.topLeft());
    }
}

void TFaxForm::DesignLanguage()
{
    updateRecipientsCaption();
    ui.Retranslate();
    {
        ViewLock lock(*this);
        for (int i = 0; i < 3; ++i)
            ui.cmbSendOptions->setItemText(i, text(i == 0 ? 411 : i == 1 ? 430 : 434));
        // the default profile always carries its name in the current language
        for (int i = 0; i < _profiles.Profiles().size() && i < ui.cmbFrom->count(); ++i)
            if (_profiles.Profiles()[i].ProfileID == TProfile::kDefaultProfileId)
                ui.cmbFrom->setItemText(i, text(32));
    }
    ui.TxtSubject->setPlaceholderText(text(kSubjectPlaceholder));
    ui.txtFaxNr->setPlaceholderText(text(kRecipientsPlaceholder));
    ui.UmTxtFax->setPlaceholderText(text(kBodyPlaceholder));
    ui.sbStateIcon->setVisible(_showCompleteLoadingInStatusBar);
    if (isVisible()) {
        ViewLock lock(*this);
        ui.cmbTemplate->setCurrentIndex(ui.cmbTemplate->count() > 0 ? 0 : -1);
    }
    if (isVisible())
        cmbTemplateSelect();
    ApplySenderInfoState(_LockAllUpdates);
}

// ---------------------------------------------------------------------------------------------
// Creation paths

bool TFaxForm::NewFax(TAbstractTransportLayer *transportLayer, bool showMessages, bool isPrepareHints)
{
    _transportLayer = transportLayer;
    if (isPrepareHints)
        prepareHints();
    const bool loaded = LoadTemplateLists(showMessages);
    LoadProfiles();
    _viewLocked = _LockAllUpdates;
    cmbTemplateChange();
    return loaded;
}

void TFaxForm::prepareHints()
{
    IContactsStorage *storage = _transportLayer ? _transportLayer->ContactsStorage() : nullptr;
    if (!storage)
        return;
    QPointer<TFaxForm> self(this);
    // the storage may report from its loader thread: hand the state to the GUI thread
    _loadingSubscription = storage->SubscribeLoadDataEvent([self](const QString &name, int progress) {
        QMetaObject::invokeMethod(
            qApp,
            [self, name, progress] {
                if (self)
                    self->ShowAddressBookLoadingState(name, progress);
            },
            Qt::QueuedConnection);
    });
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
    _viewLocked = true;

    TRecipient recipient;
    TErrorObject error;
    QString number;
    if (_transportLayer && _transportLayer->FindFaxnumber(email, number, error)) {
        recipient.Fax = number;
    } else if (_ShowDialogs) {
        ShowSystemMessageBox(this, text(218), error.FErrorMessage, TMessageIcon::Error);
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
    return TComposeFormRules::CanSend(_recipients.Count(), selectedId(ui.cmbTemplate),
                                      ui.lvAttachments->topLevelItemCount());
}

void TFaxForm::UpdateFormState()
{
    if (_viewLocked || _FaxWasSent)
        return;
    _Modified = true;
    ui.SendAction->setEnabled(CanSend());
    const TTypeOfConnection connection = connectionType();
    ui.SaveAction->setEnabled(TComposeFormRules::CanSave(connection));
    ui.FaxNumberAction->setEnabled(connection < SMTPConnection);
    ui.panAttachments->setVisible(ui.lvAttachments->topLevelItemCount() > 0);
    _CanClose = false;
}

void TFaxForm::ShowAddressBookLoadingState(const QString &addressBookName, int progress)
{
    const auto state = TComposeFormRules::AddressBookLoadingState(addressBookName, progress, text(222), text(223),
                                                                  text(224), text(225));
    _showCompleteLoadingInStatusBar = state.showCompleteIcon;
    ui.sbStateIcon->setVisible(state.showCompleteIcon);
    if (state.known)
        ui.sbStateText->setText(state.text);
}

void TFaxForm::applyNormalColour(QWidget *edit) { setTextColour(edit, kNormalColour); }

void TFaxForm::showEvent(QShowEvent *event)
{
    TQuorvaneForm::showEvent(event);
    ui.tmrFaxesNumberControlTimer->start();
    if (!_viewLocked && !ui.txtFaxNr->hasFocus() && GetTypedNumbers().isEmpty())
        ui.txtFaxNr->setFocus();
    if (_sendNow) {
        _sendNow = false;
        QTimer::singleShot(0, this, [this] { SendActionExecute(); });
    }
    ui.SaveAction->setEnabled(false);
    ui.FaxNumberAction->setEnabled(connectionType() != SMTPConnection);
    if (!_Activated) {
        _Activated = true;
        hideHint();
    }
}

void TFaxForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    closeFloatingPanels();
    TQuorvaneForm::mouseDoubleClickEvent(event);
}

void TFaxForm::closeFloatingPanels()
{
    ui.UpnlSendDateTime->hide();
    if (ui.lstFaxNr->isVisible()) {
        TxtFaxNrExit();
        ShowRecipientsInEdit();
    }
}

void TFaxForm::tmrFaxesNumberControlTimerTimer()
{
    QWidget *focus = QApplication::focusWidget();
    if (isVisible() && focus != ui.txtFaxNr && focus != ui.lstFaxNr && ui.lstFaxNr->isVisible())
        ShowRecipientsInEdit();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFaxForm::reject() { close(); }

void TFaxForm::CancelActionExecute(QObject *sender)
{
    setEnabled(false);
    _CanClose = true;
    const auto question =
        TComposeFormRules::CloseQuestionFor(_ShowDialogs, _Modified, connectionType(), _host.ClientShuttingDown());
    const bool selfRequest = sender == this;
    if (question == TComposeFormRules::NoQuestion) {
        if (!selfRequest)
            close();
    } else {
        const int kind = question == TComposeFormRules::AskYesNoCancel ? 3 : 5;
        const int answer = ShowStandardMessageBox(this, text(20011), text(20013), kind, true);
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
    }
    setEnabled(true);
}

void TFaxForm::closeEvent(QCloseEvent *event)
{
    if (!_CanClose)
        CancelActionExecute(this);
    if (!_CanClose) {
        event->ignore();
        return;
    }
    ui.tmrFaxesNumberControlTimer->stop();
    SaveViewSettings();
    CloseSendWait();
    removeBodyFolder();
    _host.FaxFormClosed(this);
    event->accept();
}

void TFaxForm::SaveViewSettings()
{
    SetEnclosureVisible(ui.mnuEnclosure->isChecked());
    SetExpandSenderInfo(ui.UbtnShowSenderInfo->isChecked());
    SetSplitterPos(ui.panAttachments->height());
    SetWindowLeft(x());
    SetWindowTop(y());
    SetWindowHeight(height());
    SetWindowWidth(width());
    SetAttachView(_attachView);
}

QString TFaxForm::BodyFilePath()
{
    if (_bodyFolder.isEmpty()) {
        // one folder per form, so that two open forms never share their body file
        const QString folder =
            QDir(_host.WorkFolder())
                .filePath(QStringLiteral("compose-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!QDir().mkpath(folder))
            return QString();
        _bodyFolder = folder;
    }
    return QDir(_bodyFolder).filePath(QStringLiteral("outBody.rtf"));
}

void TFaxForm::removeBodyFolder()
{
    if (!_bodyFolder.isEmpty())
        QDir(_bodyFolder).removeRecursively();
    _bodyFolder.clear();
}

void TFaxForm::ShowSendWait(const QString &waitText)
{
    CloseSendWait();
    _sendWaitForm = CreateWaitForm(this, waitText);
    _sendWaitForm->ShowForm(0);
    QCoreApplication::processEvents();
}

void TFaxForm::CloseSendWait() { CloseWaitForm(_sendWaitForm); }

// ---------------------------------------------------------------------------------------------
// Recipients

QString TFaxForm::GetTypedNumbers() const
{
    return TComposeFormRules::FieldText(ui.txtFaxNr->text().trimmed(), text(kRecipientsPlaceholder));
}

void TFaxForm::updateRecipientsCaption()
{
    // While the edit takes a new entry the recipients stand in the list box, not in the edit: the
    // caption names them all the same.
    QString recipients = GetTypedNumbers();
    if (ui.lstFaxNr->isVisible() && !_recipients.IsEmpty())
        recipients = recipients.isEmpty() ? _recipients.EditLine() : _recipients.EditLine() + "; " + recipients;
    setWindowTitle(QStringLiteral(" ") + text(20012) + QStringLiteral(": ") + recipients);
}

void TFaxForm::hideHint() { ui.UHint->hide(); }

bool TFaxForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.txtFaxNr) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return recipientsEditKey(static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            TxtFaxNrEnter();
            break;
        case QEvent::FocusOut:
            // the form disabling itself (while sending) is no leaving of the edit
            if (ui.txtFaxNr->isEnabled())
                TxtFaxNrExit();
            break;
        case QEvent::MouseButtonRelease:
            TxtFaxNrClick();
            break;
        case QEvent::MouseButtonDblClick:
            ui.FaxNumberAction->trigger();
            return true;
        default:
            break;
        }
    } else if (watched == ui.lstFaxNr) {
        if (event->type() == QEvent::KeyPress)
            return recipientsListKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut && GetTypedNumbers().isEmpty() && ui.lstFaxNr->count() == 0)
            TxtFaxNrChange();
    } else if (watched == ui.UHint && event->type() == QEvent::MouseButtonPress) {
        AcceptTypedRecipient(true);
        UpdateFormState();
        return true;
    } else if (watched == ui.UpnlSendDateTime && event->type() == QEvent::MouseButtonDblClick) {
        ui.UpnlSendDateTime->hide();
        return true;
    }
    return TQuorvaneForm::eventFilter(watched, event);
}

bool TFaxForm::recipientsEditKey(QKeyEvent *event)
{
    const QString typedChar = event->text();
    const int key = event->key();
    _ascii = (!typedChar.isEmpty() && typedChar.at(0).unicode() > 32) || key == Qt::Key_Backspace;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !ui.txtFaxNr->text().isEmpty()) {
        if (key == Qt::Key_Up)
            ShowPrev();
        else
            ShowNext();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter ||
        ((key == Qt::Key_Semicolon || key == Qt::Key_Comma) && !shift)) {
        if (!_viewLocked && !GetTypedNumbers().isEmpty()) {
            AcceptTypedRecipient(ui.UHint->isVisible());
            UpdateFormState();
        }
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        hideHint();
    // separators and the at sign belong to the recipients line, never to one entry
    if (typedChar == QLatin1String(";") || typedChar == QLatin1String(",") || typedChar == QLatin1String("@"))
        return true;
    return false;
}

void TFaxForm::TxtFaxNrChange()
{
    if (_viewLocked)
        return;
    applyNormalColour(ui.txtFaxNr);
    if (ui.txtFaxNr->text().startsWith(u' ')) {
        ViewLock lock(*this);
        ui.txtFaxNr->clear();
    }
    const QString typed = GetTypedNumbers();
    if (typed.isEmpty()) {
        {
            ViewLock lock(*this);
            ui.txtFaxNr->clear();
        }
        if (ui.lstFaxNr->count() <= 1) {
            ui.lstFaxNr->clear();
            ui.lstFaxNr->hide();
        }
    }
    ui.btnRecipientEdit->setEnabled(!typed.isEmpty() && ui.lstFaxNr->isHidden());
    updateRecipientsCaption();
    if (typed.isEmpty()) {
        hideHint();
        ui.SendAction->setEnabled(CanSend());
    }
    UpdateFormState();
    if (_ascii && !typed.isEmpty())
        nameCompletion(typed);
}

void TFaxForm::nameCompletion(const QString &typed)
{
    IContactsStorage *storage = _transportLayer ? _transportLayer->ContactsStorage() : nullptr;
    _findedHintEntries.clear();
    if (!storage) {
        hideHint();
        return;
    }
    const QChar last = typed.back();
    const int kind = (last == u'+' || last.isDigit()) ? IContactsStorage::hsFaxNumber : IContactsStorage::hsName;
    try {
        storage->GetHintsByMask(typed, kind, _findedHintEntries);
    } catch (...) {
        _findedHintEntries.clear();
    }
    if (_findedHintEntries.isEmpty()) {
        hideHint();
        return;
    }
    _HintsBasePosition = 0;
    ShowHintEntry(0);
}

void TFaxForm::ShowHintEntry(int index)
{
    if (index < 0 || index >= _findedHintEntries.size()) {
        hideHint();
        return;
    }
    const THintEntry &hit = _findedHintEntries[index];
    QStringList lines;
    lines << text(29) + QStringLiteral(": ") + hit.Name.trimmed();
    lines << QStringLiteral("E-Mail: ") + hit.Email.trimmed();
    const std::pair<int, QString> optional[] = {{401, hit.Fax.trimmed()},
                                                {275, hit.OfficeFax.trimmed()},
                                                {276, hit.HomeFax.trimmed()},
                                                {402, hit.Phone.trimmed()},
                                                {403, hit.Organization.trimmed()}};
    for (const auto &[number, value] : optional)
        if (!value.isEmpty())
            lines << text(number) + QStringLiteral(": ") + value;
    ui.UHint->setText(lines.join(u'\n'));
    ui.UHint->adjustSize();
    // the box stands on the recipients row, near the typed text
    const QPoint rowTop = ui.pnlRecipients->mapTo(this, QPoint(0, 0));
    const QPoint editLeft = ui.txtFaxNr->mapTo(this, QPoint(0, 0));
    int left = editLeft.x() + 4 * int(GetTypedNumbers().size()) + 8;
    left = qMin(left, width() - ui.UHint->width());
    ui.UHint->move(qMax(0, left), rowTop.y() + ui.txtFaxNr->y() - ui.UHint->height() + 1);
    ui.UHint->raise();
    ui.UHint->show();
}

void TFaxForm::ShowNext()
{
    if (_findedHintEntries.isEmpty())
        return;
    ++_HintsBasePosition;
    if (_HintsBasePosition >= _findedHintEntries.size() || _HintsBasePosition < 0)
        _HintsBasePosition = 0;
    ShowHintEntry(_HintsBasePosition);
}

void TFaxForm::ShowPrev()
{
    if (_HintsBasePosition < 0 || _HintsBasePosition >= _findedHintEntries.size())
        return;
    --_HintsBasePosition;
    if (_HintsBasePosition < 0)
        _HintsBasePosition = int(_findedHintEntries.size()) - 1;
    ShowHintEntry(_HintsBasePosition);
}

int TFaxForm::AcceptTypedRecipient(bool fromHint)
{
    int result = 0;
    if (fromHint && _HintsBasePosition >= 0 && _HintsBasePosition < _findedHintEntries.size()) {
        const THintEntry hit = _findedHintEntries[_HintsBasePosition];
        const QString name = hit.Name.trimmed();
        const QString number = dialogs().ChooseFaxNumberFromSeveral(this, name, hit.Fax, hit.OfficeFax, hit.HomeFax);
        if (number.isEmpty()) {
            // no number chosen (or none there): nothing is added
            hideHint();
            return 0;
        }
        result = _recipients.AddRecipientFromText(number);
        if (appended(result)) {
            TRecipient &added = _recipients.Items().last();
            added.Name = name;
            added.Telephone = hit.Phone.trimmed();
            added.Company = hit.Organization.trimmed();
        }
    } else {
        result = _recipients.AddRecipientFromText(GetTypedNumbers());
    }
    if (appended(result)) {
        if (ui.txtFaxNr->hasFocus()) {
            ShowRecipientsList(_recipients.Count() - 1);
            ViewLock lock(*this);
            ui.txtFaxNr->clear();
        } else {
            ShowRecipientsInEdit();
        }
    }
    updateRecipientsCaption();
    hideHint();
    reportAddResult(result, _recipients.Count() - 1);
    return result;
}

void TFaxForm::reportAddResult(int result, int index)
{
    if (result == arDuplicate)
        ShowSystemMessageBox(this, text(218), text(114), TMessageIcon::Error);
    else if (result == arTooLong)
        ShowSystemMessageBox(this, text(218), FormatText(text(kEntryTooLong), {FaxNumberRules::kMaxEntryLength}),
                             TMessageIcon::Error);
    else if (result == arNameOnly)
        WarnRecipientWithoutNumber(index);
}

void TFaxForm::TxtFaxNrEnter()
{
    if (_viewLocked)
        return;
    if (ui.txtFaxNr->text().isEmpty() && ui.lstFaxNr->count() == 0)
        return;
    hideHint();
    if (ui.lstFaxNr->count() == 0 && ui.lstFaxNr->isVisible()) {
        ui.lstFaxNr->hide();
        ui.btnRecipientEdit->setEnabled(false);
    }
    {
        ViewLock lock(*this);
        ui.txtFaxNr->clear();
    }
    ShowRecipientsList(-1);
}

void TFaxForm::TxtFaxNrExit()
{
    if (_viewLocked)
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && ui.UHint->isHidden()) {
        if (_currentEditedRecipientIndex < 0 || _currentEditedRecipientIndex >= _recipients.Count()) {
            const int result = _recipients.AddRecipientFromText(typed);
            reportAddResult(result, _recipients.Count() - 1);
        } else {
            _recipients.Items()[_currentEditedRecipientIndex].Fax = typed;
        }
        _currentEditedRecipientIndex = -1;
    }
    UpdateFormState();
    if (!ui.lstFaxNr->hasFocus())
        ShowRecipientsInEdit();
    hideHint();
    ui.btnRecipientEdit->setEnabled(!_recipients.IsEmpty());
}

void TFaxForm::TxtFaxNrClick()
{
    if (_viewLocked)
        return;
    const QString typed = GetTypedNumbers();
    if (typed.isEmpty() || ui.lstFaxNr->count() > 0 || ui.txtFaxNr->hasSelectedText())
        return;
    ui.btnRecipientEdit->setEnabled(false);
    hideHint();
    if (_recipients.IsEmpty()) {
        const int result = _recipients.AddRecipientFromText(typed);
        if (appended(result))
            ui.lstFaxNr->addItem(TComposeRecipients::RecipientLine(_recipients.Items().last()));
        reportAddResult(result, _recipients.Count() - 1);
    }
}

void TFaxForm::ShowRecipientsInEdit()
{
    if (_recipients.IsEmpty()) {
        ViewLock lock(*this);
        ui.txtFaxNr->clear();
    } else {
        ViewLock lock(*this);
        applyNormalColour(ui.txtFaxNr);
        ui.txtFaxNr->setText(_recipients.EditLine());
        ui.txtFaxNr->setCursorPosition(0);
    }
    ui.lstFaxNr->clear();
    ui.lstFaxNr->hide();
    ui.btnRecipientEdit->setEnabled(!_recipients.IsEmpty());
    updateRecipientsCaption();
}

void TFaxForm::ShowRecipientsList(int top)
{
    ViewLock lock(*this);
    ui.lstFaxNr->clear();
    if (_recipients.IsEmpty())
        return;
    for (const TRecipient &r : _recipients.Items())
        ui.lstFaxNr->addItem(TComposeRecipients::RecipientLine(r));
    if (top >= 0 && top < ui.lstFaxNr->count())
        ui.lstFaxNr->scrollToItem(ui.lstFaxNr->item(top), QAbstractItemView::PositionAtTop);
    const int left = ui.txtFaxNr->mapTo(ui.EditBoxPanel, QPoint(0, 0)).x();
    const int right = ui.EditBoxPanel->width() - left - ui.txtFaxNr->width();
    ui.lstFaxNrRow->setContentsMargins(left, 0, qMax(0, right), 2);
    const int rows = qMin(ui.lstFaxNr->count(), 8);
    ui.lstFaxNr->setFixedHeight(rows * ui.lstFaxNr->sizeHintForRow(0) + 2 * ui.lstFaxNr->frameWidth() + 2);
    ui.lstFaxNr->show();
    ui.btnRecipientEdit->setEnabled(false);
}

bool TFaxForm::recipientsListKey(QKeyEvent *event)
{
    const int key = event->key();
    bool handled = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Comma) {
        editSelectedListLine();
        handled = true;
    } else if (key == Qt::Key_Delete && !ui.txtFaxNr->isReadOnly()) {
        deleteSelectedListLines();
        handled = true;
    }
    if (handled)
        afterListKey();
    else
        QTimer::singleShot(0, this, &TFaxForm::afterListKey);
    return handled;
}

void TFaxForm::afterListKey()
{
    if (ui.lstFaxNr->count() == 0)
        ui.lstFaxNr->hide();
    ui.btnRecipientEdit->setEnabled(!GetTypedNumbers().isEmpty() && ui.lstFaxNr->isHidden());
}

void TFaxForm::editSelectedListLine()
{
    if (_viewLocked || !ui.lstFaxNr->currentItem() || ui.lstFaxNr->selectedItems().isEmpty())
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && !ui.lstFaxNr->findItems(typed, Qt::MatchExactly).isEmpty())
        return;
    const int index = ui.lstFaxNr->currentRow();
    if (index < 0 || index >= _recipients.Count())
        return;
    _currentEditedRecipientIndex = index;
    const QString number = _recipients.Items()[index].Fax;
    for (QListWidgetItem *item : ui.lstFaxNr->selectedItems())
        delete item;
    if (!typed.isEmpty())
        ui.lstFaxNr->addItem(typed);
    {
        ViewLock lock(*this);
        ui.txtFaxNr->setFocus();
        ui.txtFaxNr->setText(number);
        ui.txtFaxNr->selectAll();
    }
    if (ui.lstFaxNr->count() == 0)
        ui.lstFaxNr->hide();
}

void TFaxForm::deleteSelectedListLines()
{
    if (_viewLocked)
        return;
    QList<int> rows;
    for (QListWidgetItem *item : ui.lstFaxNr->selectedItems())
        rows << ui.lstFaxNr->row(item);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows) {
        _recipients.DeleteRecipient(r);
        delete ui.lstFaxNr->takeItem(r);
    }
    UpdateFormState();
    if (ui.lstFaxNr->count() == 0) {
        {
            ViewLock lock(*this);
            ui.txtFaxNr->clear();
        }
        ui.lstFaxNr->hide();
    }
}

void TFaxForm::copySelectedListLines()
{
    QString joined;
    for (QListWidgetItem *item : ui.lstFaxNr->selectedItems())
        joined += item->text();
    if (!joined.isEmpty())
        QApplication::clipboard()->setText(joined);
}

void TFaxForm::btnRecipientEditClick()
{
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && ui.lstFaxNr->count() == 0 && ui.lstFaxNr->isHidden() && !ui.txtFaxNr->hasSelectedText() &&
        _recipients.IsEmpty()) {
        hideHint();
        _recipients.AddRecipientFromText(typed);
    }
    EditRecipientsDialog(0);
}

void TFaxForm::EditRecipientsDialog(int row)
{
    TRecipientsList list = _recipients.Items();
    const QPoint corner = ui.txtFaxNr->mapToGlobal(QPoint(0, ui.txtFaxNr->height()));
    const bool ok = dialogs().EditRecipients(this, corner, ui.txtFaxNr->width(), ui.txtFaxNr->isReadOnly(), row, list);
    if (ok)
        _recipients.Items() = list;
    {
        ViewLock lock(*this);
        ui.txtFaxNr->clear();
        ui.lstFaxNr->clear();
    }
    if (ok) {
        const int invalid = _recipients.ValidateRecipients(QString());
        if (invalid >= 0) {
            WarnRecipientWithoutNumber(invalid);
            return;
        }
    }
    if (ui.txtFaxNr->hasFocus())
        ShowRecipientsList(-1);
    else
        ShowRecipientsInEdit();
    if (ok)
        UpdateFormState();
}

void TFaxForm::WarnRecipientWithoutNumber(int row)
{
    const QString name = row >= 0 && row < _recipients.Count() ? _recipients.Items()[row].Name : QString();
    ShowSystemMessageBox(this, text(20076), FormatText(text(20075), {name}), TMessageIcon::Warning);
    EditRecipientsDialog(row);
}

void TFaxForm::OpenRecipientPicker()
{
    if (_viewLocked)
        return;
    setEnabled(false);
    ui.btnAddressBooks->setEnabled(false);
    if (!ui.txtFaxNr->isReadOnly()) {
        ShowSendWait(text(307));
        TRecipientsList list = _recipients.Items();
        CloseSendWait();
        if (dialogs().PickRecipients(this, _transportLayer, list))
            TakeRecipientsFromPicker(list);
    }
    setEnabled(true);
    ui.btnAddressBooks->setEnabled(true);
}

void TFaxForm::TakeRecipientsFromPicker(const TRecipientsList &picked)
{
    _recipients.Clear();
    for (const TRecipient &r : picked) {
        if (_recipients.IsFaxNumberInList(r.Fax)) {
            ShowSystemMessageBox(this, text(218), text(114) + QStringLiteral(": ") + r.Fax, TMessageIcon::Error);
            continue;
        }
        _recipients.Append(r);
    }
    if (QApplication::focusWidget() != ui.txtFaxNr)
        ShowRecipientsInEdit();
    else
        ShowRecipientsList(-1);
    _viewLocked = _LockAllUpdates;
    UpdateFormState();
}

int TFaxForm::ValidateRecipients() { return _recipients.ValidateRecipients(GetTypedNumbers()); }

void TFaxForm::commitRecipientsEdit()
{
    if (!ui.lstFaxNr->isVisible())
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty()) {
        if (_currentEditedRecipientIndex >= 0 && _currentEditedRecipientIndex < _recipients.Count())
            _recipients.Items()[_currentEditedRecipientIndex].Fax = typed;
        else if (const int result = _recipients.AddRecipientFromText(typed);
                 (result == arDuplicate || result == arTooLong) && _ShowDialogs)
            reportAddResult(result, -1);
        _currentEditedRecipientIndex = -1;
    }
    ShowRecipientsInEdit();
}

// ---------------------------------------------------------------------------------------------
// Profiles, cover sheets, send options

void TFaxForm::LoadProfiles()
{
    _profiles.LoadProfiles(*_profileStore, text(32));
    {
        ViewLock lock(*this);
        ui.cmbFrom->clear();
        for (const TProfile &p : _profiles.Profiles())
            ui.cmbFrom->addItem(p.Profil);
        const int index = _profiles.DefaultIndex();
        ui.cmbFrom->setCurrentIndex(index >= 0 && index < ui.cmbFrom->count() ? index : -1);
    }
    QStringList covers, enclosures;
    for (int i = 0; i < ui.cmbTemplate->count(); ++i)
        covers << ui.cmbTemplate->itemText(i);
    for (int i = 0; i < ui.cmbEnclosure->count(); ++i)
        enclosures << ui.cmbEnclosure->itemText(i);
    _profiles.RemapProfileTemplateIndexes(covers, enclosures, _profileStore->IsNewProfilesList());
    cmbFromSelect();
}

void TFaxForm::RefreshProfileCombo()
{
    {
        ViewLock lock(*this);
        while (ui.cmbFrom->count() > _profiles.Profiles().size())
            ui.cmbFrom->removeItem(ui.cmbFrom->count() - 1);
        if (!_profileFromOutside.IsClean()) {
            ui.cmbFrom->addItem(_profileFromOutside.Profil);
            ui.cmbFrom->setCurrentIndex(ui.cmbFrom->count() - 1);
        }
    }
    cmbFromSelect();
}

void TFaxForm::cmbFromSelect()
{
    _lastProfil = ui.cmbFrom->currentIndex();
    const TProfile p = _profiles.ProfileAt(_lastProfil, _profileFromOutside);
    {
        ViewLock lock(*this);
        bool ok = false;
        const int cover = p.DefaultTemplate.trimmed().toInt(&ok);
        if (ok && cover >= 0 && cover < ui.cmbTemplate->count())
            ui.cmbTemplate->setCurrentIndex(cover);
        const int enclosure = p.EnclosuTemplate.trimmed().toInt(&ok);
        if (ok && enclosure >= 0 && enclosure < ui.cmbEnclosure->count())
            ui.cmbEnclosure->setCurrentIndex(enclosure);
    }
    if (!_viewLocked && isVisible()) {
        cmbTemplateSelect();
        UpdateFormState();
    }
    _selectedDefaultTemplate = false;
    ViewLock lock(*this);
    ui.edtProfileFrom->setText(p.Name);
    ui.edtProfileCompany->setText(p.Company);
    ui.edtProfileTelephone->setText(p.Telephone);
    ui.edtProfileFaxnumber->setText(p.Fax);
    ui.edtProfileMobile->setText(p.senderMobile);
}

TProfile TFaxForm::GetCurrentProfile() const
{
    TProfile p = _profiles.ProfileAt(_lastProfil, _profileFromOutside);
    p.Name = ui.edtProfileFrom->text();
    p.Company = ui.edtProfileCompany->text();
    p.Telephone = ui.edtProfileTelephone->text();
    p.Fax = ui.edtProfileFaxnumber->text();
    p.senderMobile = ui.edtProfileMobile->text();
    return p;
}

void TFaxForm::ApplySenderInfoState(bool viewOnly)
{
    ui.UbtnShowSenderInfo->setChecked(GetExpandSenderInfo());
    ui.UpnlProfileInfo->setVisible(ui.UbtnShowSenderInfo->isChecked());
    const bool editable = GetCanEditSenderInfo() && !viewOnly && !_LockAllUpdates;
    for (QLineEdit *e : {ui.edtProfileFrom, ui.edtProfileCompany, ui.edtProfileTelephone, ui.edtProfileFaxnumber,
                         ui.edtProfileMobile}) {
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
        const std::pair<QComboBox *, const TTemplateList *> lists[] = {{ui.cmbTemplate, &_host.TemplatesList()},
                                                                       {ui.cmbEnclosure, &_host.EnclosuresList()}};
        for (const auto &[combo, list] : lists) {
            combo->clear();
            for (int i = 0; i < list->Count(); ++i)
                combo->addItem(list->At(i).Text, list->At(i).ID);
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        }
    }
    _defaultTemplatesID = _host.DefaultTemplatesID();
    _defaultEnclosuresID = _host.DefaultEnclosuresID();
    _TemplateSelected = _defaultTemplatesID >= 0;
    renewPreviewAction();
    return loaded;
}

void TFaxForm::SelectComboItemById(QComboBox *combo, int id)
{
    int index = 0;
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
    return id.isValid() ? id.toInt() : TComposeFormRules::kNoCoverSheetId - 100;
}

void TFaxForm::renewPreviewAction()
{
    ui.PreviewAction->setEnabled(_TemplateSelected || ui.lvAttachments->topLevelItemCount() > 0);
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
    if (!ui.cmbTemplate->isEnabled())
        return;
    if (selectedId(ui.cmbTemplate) == kDefaultCoverSheetId) {
        if (isVisible())
            LoadTemplateLists(true);
        if (_selectedDefaultTemplate && _defaultTemplatesID == TComposeFormRules::kNoCoverSheetId)
            _defaultTemplatesID = kDefaultCoverSheetId;
        ViewLock lock(*this);
        SelectComboItemById(ui.cmbTemplate, _defaultTemplatesID);
    }
    _selectedDefaultTemplate = false;
    if (ui.cmbTemplate->currentIndex() >= 0)
        _TemplateSelected = selectedId(ui.cmbTemplate) >= 0;
    setBodyState(selectedId(ui.cmbTemplate) == TComposeFormRules::kNoCoverSheetId);
    renewPreviewAction();
    if (isVisible())
        UpdateFormState();
}

void TFaxForm::setBodyState(bool noCoverSheet)
{
    ViewLock lock(*this);
    const QString body = ui.UmTxtFax->toPlainText();
    if (noCoverSheet) {
        // no body text travels without a cover sheet: say so, keep what the user wrote
        ui.UmTxtFax->setReadOnly(true);
        if (TComposeFormRules::FieldText(body, text(kBodyPlaceholder)).isEmpty()) {
            ui.UmTxtFax->setPlainText(text(kNoBodyText));
            setTextColour(ui.UmTxtFax, kPlaceholderColour);
        }
    } else {
        ui.UmTxtFax->setReadOnly(_LockAllUpdates);
        if (!text(kNoBodyText).isEmpty() && body.toUpper().contains(text(kNoBodyText).toUpper())) {
            ui.UmTxtFax->clear();
            setTextColour(ui.UmTxtFax, kNormalColour);
        }
    }
}

void TFaxForm::bodyChange()
{
    if (_viewLocked || !isVisible())
        return;
    if (TComposeFormRules::FieldText(ui.UmTxtFax->toPlainText(), text(kBodyPlaceholder)).isEmpty())
        return;
    applyNormalColour(ui.UmTxtFax);
    UpdateFormState();
}

void TFaxForm::cmbSendOptionsChange()
{
    const bool delayed = ui.cmbSendOptions->currentIndex() == TSendSchedule::SendDelayed;
    ui.redSendRemainingTime->setVisible(delayed);
    ui.spbChooseSendDate->setVisible(delayed);
    if (delayed) {
        if (!_sendDateTime.isValid())
            _sendDateTime = now().addDays(1);
        ui.UmcSendDate->setSelectedDate(_sendDateTime.date());
        SetSendDateTime(_sendDateTime);
    } else {
        ui.UpnlSendDateTime->hide();
    }
    if (!_viewLocked)
        UpdateFormState();
}

void TFaxForm::SetSendDateTime(const QDateTime &t)
{
    ui.redSendRemainingTime->clear();
    _sendDateTime = t;
    const TSendSchedule::Remaining r = TSendSchedule::RemainingTime(now(), t);
    if (r.due) {
        ui.redSendRemainingTime->setText(text(411).trimmed().toHtmlEscaped());
    } else {
        const auto number = [](qint64 n) { return QStringLiteral("<u>%1</u>").arg(n); };
        ui.redSendRemainingTime->setText(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                             .arg(text(422).trimmed().toHtmlEscaped(), number(r.days),
                                                  text(423).toHtmlEscaped(), number(r.hours), text(424).toHtmlEscaped(),
                                                  number(r.minutes), text(425).toHtmlEscaped(), QString())
                                             .trimmed());
    }
    if (!_viewLocked)
        UpdateFormState();
}

void TFaxForm::spbChooseSendDateClick()
{
    if (ui.UpnlSendDateTime->isVisible()) {
        ui.UpnlSendDateTime->hide();
        return;
    }
    const QDateTime current = now();
    const bool set = _sendDateTime.isValid();
    ui.UmcSendDate->setMinimumDate(set && _sendDateTime < current ? _sendDateTime.date() : current.date());
    ui.UmcSendDate->setSelectedDate(set ? _sendDateTime.date() : current.date().addDays(1));
    ui.UpnlSendDateTime->adjustSize();
    const QPoint boxBottomRight = ui.redSendRemainingTime->mapTo(
        this, QPoint(ui.redSendRemainingTime->width(), ui.redSendRemainingTime->height()));
    ui.UpnlSendDateTime->move(qMax(0, boxBottomRight.x() - ui.UpnlSendDateTime->width()), boxBottomRight.y() - 1);
    ui.UmedSendTime->setText((set ? _sendDateTime : current).toString(QStringLiteral("hh:mm")));
    ui.UpnlSendDateTime->raise();
    ui.UpnlSendDateTime->show();
    ui.UpnlSendDateTime->setFocus();
}

void TFaxForm::sendDateChosen(bool closePanel)
{
    const QString time = TSendSchedule::NormaliseTimeText(ui.UmedSendTime->text());
    const QDateTime t(ui.UmcSendDate->selectedDate(), QTime::fromString(time, QStringLiteral("hh:mm")));
    SetSendDateTime(t);
    if (closePanel && t >= now())
        ui.UpnlSendDateTime->hide();
}

void TFaxForm::edSendTimeChange()
{
    const QString normal = TSendSchedule::NormaliseTimeText(ui.UmedSendTime->text());
    if (normal != ui.UmedSendTime->text())
        ui.UmedSendTime->setText(normal);
    sendDateChosen(false);
}

// ---------------------------------------------------------------------------------------------
// Sending and storing

QStringList TFaxForm::GetAttachmentFileList() const
{
    QStringList files;
    for (int i = 0; i < ui.lvAttachments->topLevelItemCount(); ++i)
        files << ui.lvAttachments->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return files;
}

TFaxMessageConverter TFaxForm::BuildFaxMessageConverter(bool asFile)
{
    Q_UNUSED(asFile); // the body file comes with the rich-text body
    {
        ViewLock lock(*this);
        cmbTemplateChange();
    }
    TFaxOrderInput in;
    in.typedNumbers = GetTypedNumbers();
    in.recipients = &_recipients;
    if (_transportLayer) {
        TOwnerInfo owner;
        TErrorObject error;
        if (_transportLayer->GetOwnerInfo(owner, error, false))
            in.ownerEmail = owner.EmailAddress;
    }
    in.commonMessageId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    in.printQuality = _printQualitaet;
    in.successfulNotification = _successfulNotification;
    in.successfulNotificationWithCopy = _successfulNotificationWithCopy;
    in.errorNotification = _errorNotification;
    in.sender = GetCurrentProfile();
    in.originator = _Originator;
    in.now = now();
    in.sendOption = TSendSchedule::Option(qBound(0, ui.cmbSendOptions->currentIndex(), 2));
    if (in.sendOption == TSendSchedule::SendHeld)
        _sendDateTime = TSendSchedule::HeldTime();
    in.sendDateTime = _sendDateTime;
    in.hasTemplate = ui.cmbTemplate->currentIndex() >= 0;
    in.templateId = selectedId(ui.cmbTemplate);
    in.hasEnclosure = ui.cmbEnclosure->currentIndex() >= 0;
    in.enclosureId = selectedId(ui.cmbEnclosure);
    if (GetFaxBodyTextStyle() == 0)
        in.bodyText = TFaxOrderBuilder::PlainBody(in.templateId, ui.UmTxtFax->toPlainText(), text(kBodyPlaceholder));
    return TFaxOrderBuilder::Build(in);
}

void TFaxForm::reportSendResult(TFaxOrderSender::Stage stage, int invalidRecipient, const QString &detail)
{
    const TComposeFormRules::SendNotice notice =
        TComposeFormRules::SendResultNotice(stage, _ShowDialogs, detail, text, QCoreApplication::applicationName());
    switch (notice.kind) {
    case TComposeFormRules::SendNotice::Nothing:
        break;
    case TComposeFormRules::SendNotice::RecipientWarning:
        CloseSendWait();
        ShowRecipientsInEdit();
        WarnRecipientWithoutNumber(invalidRecipient);
        break;
    case TComposeFormRules::SendNotice::Box:
        CloseSendWait();
        ShowSystemMessageBox(this, notice.caption, notice.text,
                             notice.errorIcon ? TMessageIcon::Error : TMessageIcon::None);
        break;
    case TComposeFormRules::SendNotice::Balloon:
        _host.ShowBalloon(notice.caption, notice.text, notice.errorIcon);
        break;
    }
}

void TFaxForm::SendActionExecute()
{
    commitRecipientsEdit();
    // The recipients are checked, and their dialogs answered, before new actions are locked out:
    // meanwhile the tray and the exit command stay usable.
    const TFaxOrderSender::Outcome checked = TFaxOrderSender::CheckRecipients(_recipients, GetTypedNumbers());
    if (checked.stage != TFaxOrderSender::Sent) {
        _SendResultCode = checked.resultCode;
        reportSendResult(checked.stage, checked.invalidRecipient, QString());
        if (!_ShowDialogs)
            _Modified = false;
        return;
    }
    TNewActionLock newActionLock(_host);
    setEnabled(false);
    ui.SendAction->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFaxOrderSender::Stage stage = TFaxOrderSender::Failed;
    int invalidRecipient = -1;
    QString detail;
    try {
        TFaxOrderSender sender(
            [this](QString &messageId, const TMailObject &mail, TErrorObject &error) {
                if (!_transportLayer) {
                    error.SetErrorMessage(text(308));
                    return false;
                }
                return _transportLayer->SendMail(messageId, mail, error);
            },
            _pause);
        TFaxOrderSender::Request request;
        request.recipients = &_recipients;
        request.typedNumbers = GetTypedNumbers();
        request.connection = connectionType();
        request.faxServerSetting = GetFaxserver();
        request.useLongEmailRecipientFormat = GetUseLongEmailRecipientFormat();
        request.subject = TComposeFormRules::FieldText(ui.TxtSubject->text(), text(kSubjectPlaceholder));
        request.fromText = GetCurrentProfile().Name;
        request.attachments = GetAttachmentFileList();
        request.buildOrder = [this] { return BuildFaxMessageConverter(false); };
        _faxServerEMail = request.faxServerSetting.trimmed();

        const TFaxOrderSender::Outcome out = sender.Send(request, _currentMessageId);
        stage = out.stage;
        invalidRecipient = out.invalidRecipient;
        detail = stage == TFaxOrderSender::TooLong ? QString::number(out.excess) : out.error.FErrorMessage;
        if (stage != TFaxOrderSender::Sent)
            _SendResultCode = out.resultCode;
    } catch (const std::exception &e) {
        detail = QStringLiteral("%1: %2 (%3 %4).")
                     .arg(QString::fromLatin1(typeid(e).name()), QString::fromLocal8Bit(e.what()), text(200),
                          QStringLiteral("TFaxForm.SendActionExecute"));
        _SendResultCode = TFaxOrderSender::kFailureResultCode;
    } catch (...) {
        _SendResultCode = TFaxOrderSender::kFailureResultCode;
    }
    if (stage != TFaxOrderSender::Sent)
        reportSendResult(stage, invalidRecipient, detail);
    ui.SendAction->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (!_ShowDialogs)
        _Modified = false;
    setEnabled(true);
    if (stage == TFaxOrderSender::Sent) {
        _Modified = false;
        _CanClose = !isVisible();
        reportSendResult(stage, -1, QString());
        _SendResultCode = 0;
        close();
    }
}

int TFaxForm::SendFax()
{
    _SendResultCode = 0;
    const bool showDialogs = _ShowDialogs;
    _ShowDialogs = false;
    SendActionExecute();
    _ShowDialogs = showDialogs;
    _Modified = false;
    return _SendResultCode;
}

bool TFaxForm::SaveActionExecute()
{
    const TTypeOfConnection connection = connectionType();
    if (!_transportLayer || connection == GMailConnection || connection == SMTPConnection)
        return false;
    ui.SaveAction->setEnabled(false);
    ui.mnuSave->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    commitRecipientsEdit();
    const TFaxMessageConverter order = BuildFaxMessageConverter(false);
    TMailObject mail;
    mail.Subject = TComposeFormRules::FieldText(ui.TxtSubject->text(), text(kSubjectPlaceholder));
    mail.FromText = GetCurrentProfile().Name;
    mail.Recipients = connection == ExchangeConnection ? QString::fromLatin1(kExchangeStoreRecipient) : QString();
    mail.BodyText = TFaxMessageConverter::AppendViewState(order.GetFaxMessageText(), QStringLiteral("save"));
    mail.ViewName = QStringLiteral("%1 (%2)").arg(text(20012), GetTypedNumbers());
    mail.Attachments = GetAttachmentFileList();
    TErrorObject error;
    const bool stored = _transportLayer->SaveMailInWorkFolder(_currentMessageId, mail, error);
    if (!stored && _ShowDialogs)
        ShowSystemMessageBox(this, text(218), error.FErrorMessage, TMessageIcon::Error);
    QApplication::restoreOverrideCursor();
    ui.mnuSave->setEnabled(true);
    // a fax that could not be stored still has unsaved changes
    if (stored)
        _Modified = false;
    else
        ui.SaveAction->setEnabled(true);
    return stored;
}
