#include "client/gui/compose/FaxForm.h"

#include "client/compose/ComposeFormRules.h"
#include "client/compose/FaxOrderBuilder.h"
#include "client/compose/FaxOrderSender.h"
#include "client/compose/SendSchedule.h"
#include "client/compose/SettingsProfileStore.h"
#include "client/gui/compose/RecipientDialogs.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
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
const QColor kHintBoxColour(0xFF, 0xFF, 0xBE);

constexpr int kSubjectPlaceholder = 427;
constexpr int kRecipientsPlaceholder = 428;
constexpr int kBodyPlaceholder = 426;
constexpr int kNoBodyText = 244;
constexpr int kDefaultCoverSheetId = -5;

// Stored faxes on Exchange need some recipient; this one is the program's own and never delivered.
const char *const kExchangeStoreRecipient = "stored-fax@quorvane.invalid";

QString text(int number) { return GetLanguageText(number); }

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

QWidget *row(QWidget *parent, QLabel *label, QWidget *field, QWidget *extra = nullptr)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 2, 8, 2);
    label->setMinimumWidth(110);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    if (extra)
        layout->addWidget(extra);
    return panel;
}

// Picture shown over a tool-bar button while it is pressed.
QImage pressedOverlay()
{
    QImage image(54, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2F, 0x34, 0x36, 160), 1));
    painter.setBrush(QColor(0x2F, 0x34, 0x36, 40));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 51, 45), 4, 4);
    return image;
}

// A tool-bar button that runs its action and follows its enabled state.
TFaxBitBtn *toolButton(QWidget *parent, const char *name, QAction *action, QStyle::StandardPixmap icon)
{
    auto *b = new TFaxBitBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetShowText(false);
    b->SetPNGImage1(parent->style()->standardIcon(icon).pixmap(32, 32).toImage());
    b->SetPNGImage2(pressedOverlay());
    b->setFixedSize(54, 48);
    if (action) {
        QObject::connect(b, &TFaxBitBtn::clicked, action, &QAction::trigger);
        QObject::connect(action, &QAction::changed, b, [b, action] {
            b->setEnabled(action->isEnabled());
            b->setToolTip(action->toolTip());
        });
    }
    return b;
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

    createControls();
    createMenus();
    connectHandlers();

    // FormCreate
    SetCanResize(true);
    setMinimumSize(FrameSizeFor(QSize(kMinClientWidth, kMinClientHeight)));
    resize(FrameSizeFor(QSize(kClientWidth, kClientHeight)));
    _faxServerEMail = GetFaxserver();
    PrepareView();
    pnlEnclosure->setVisible(mnuEnclosure->isChecked());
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

// ---------------------------------------------------------------------------------------------
// Controls

void TFaxForm::createControls()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(15);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kNormalColour);
    pal.setColor(QPalette::Text, kNormalColour);
    setPalette(pal);

    SendAction = new QAction(this);
    CancelAction = new QAction(this);
    SaveAction = new QAction(this);
    FaxNumberAction = new QAction(this);
    AttachAction = new QAction(this);
    PreviewAction = new QAction(this);
    for (auto [action, name] : {std::pair{SendAction, "SendAction"},
                                {CancelAction, "CancelAction"},
                                {SaveAction, "SaveAction"},
                                {FaxNumberAction, "FaxNumberAction"},
                                {AttachAction, "AttachAction"},
                                {PreviewAction, "PreviewAction"}})
        action->setObjectName(QString::fromLatin1(name));

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    auto *toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(6, 2, 6, 2);
    btnSend = toolButton(toolBar, "btnSend", SendAction, QStyle::SP_ArrowForward);
    btnCancel = toolButton(toolBar, "btnCancel", CancelAction, QStyle::SP_DialogCancelButton);
    btnPreview = toolButton(toolBar, "btnPreview", PreviewAction, QStyle::SP_FileDialogContentsView);
    btnSave = toolButton(toolBar, "btnSave", SaveAction, QStyle::SP_DialogSaveButton);
    btnAddAttach = toolButton(toolBar, "btnAddAttach", AttachAction, QStyle::SP_FileIcon);
    btnAddressBooks = toolButton(toolBar, "btnAddressBooks", FaxNumberAction, QStyle::SP_DirHomeIcon);
    btnSettings = toolButton(toolBar, "btnSettings", nullptr, QStyle::SP_FileDialogDetailedView);
    for (TFaxBitBtn *b : {btnSend, btnCancel, btnPreview, btnSave, btnAddAttach, btnAddressBooks})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(btnSettings);

    EditBoxPanel = new QWidget(this);
    EditBoxPanel->setObjectName(QStringLiteral("EditBoxPanel"));
    auto *edits = new QVBoxLayout(EditBoxPanel);
    edits->setContentsMargins(0, 4, 0, 4);
    edits->setSpacing(0);

    // Sender profile row with the collapsible sender information.
    lblProfile = new QLabel(EditBoxPanel);
    cmbFrom = new QComboBox(EditBoxPanel);
    cmbFrom->setObjectName(QStringLiteral("cmbFrom"));
    UbtnShowSenderInfo = new QToolButton(EditBoxPanel);
    UbtnShowSenderInfo->setObjectName(QStringLiteral("UbtnShowSenderInfo"));
    UbtnShowSenderInfo->setCheckable(true);
    UbtnShowSenderInfo->setArrowType(Qt::DownArrow);
    pnlFrom = new QWidget(EditBoxPanel);
    pnlFrom->setObjectName(QStringLiteral("pnlFrom"));
    auto *fromLayout = new QVBoxLayout(pnlFrom);
    fromLayout->setContentsMargins(0, 0, 0, 0);
    fromLayout->setSpacing(0);
    fromLayout->addWidget(row(pnlFrom, lblProfile, cmbFrom, UbtnShowSenderInfo));
    UpnlProfileInfo = new QWidget(pnlFrom);
    UpnlProfileInfo->setObjectName(QStringLiteral("UpnlProfileInfo"));
    auto *info = new QGridLayout(UpnlProfileInfo);
    info->setContentsMargins(118, 0, 40, 4);
    UlblFrom = new QLabel(UpnlProfileInfo);
    UlblCompany = new QLabel(UpnlProfileInfo);
    UlblTelephone = new QLabel(UpnlProfileInfo);
    UlblFaxNumber = new QLabel(UpnlProfileInfo);
    UlblMobile = new QLabel(UpnlProfileInfo);
    edtProfileFrom = new QLineEdit(UpnlProfileInfo);
    edtProfileCompany = new QLineEdit(UpnlProfileInfo);
    edtProfileTelephone = new QLineEdit(UpnlProfileInfo);
    edtProfileFaxnumber = new QLineEdit(UpnlProfileInfo);
    edtProfileMobile = new QLineEdit(UpnlProfileInfo);
    const std::pair<QLabel *, QLineEdit *> senderRows[] = {{UlblFrom, edtProfileFrom},
                                                           {UlblCompany, edtProfileCompany},
                                                           {UlblTelephone, edtProfileTelephone},
                                                           {UlblFaxNumber, edtProfileFaxnumber},
                                                           {UlblMobile, edtProfileMobile}};
    const char *senderNames[] = {"edtProfileFrom", "edtProfileCompany", "edtProfileTelephone", "edtProfileFaxnumber",
                                 "edtProfileMobile"};
    for (int i = 0; i < 5; ++i) {
        senderRows[i].second->setObjectName(QString::fromLatin1(senderNames[i]));
        info->addWidget(senderRows[i].first, i / 2 * 1, (i % 2) * 2);
        info->addWidget(senderRows[i].second, i / 2 * 1, (i % 2) * 2 + 1);
    }
    UpnlProfileInfo->hide();
    fromLayout->addWidget(UpnlProfileInfo);
    edits->addWidget(pnlFrom);

    lblAnFax = new QLabel(EditBoxPanel);
    txtFaxNr = new QLineEdit(EditBoxPanel);
    txtFaxNr->setObjectName(QStringLiteral("txtFaxNr"));
    btnRecipientEdit = new QToolButton(EditBoxPanel);
    btnRecipientEdit->setObjectName(QStringLiteral("btnRecipientEdit"));
    btnRecipientEdit->setText(QStringLiteral("..."));
    pnlRecipients = row(EditBoxPanel, lblAnFax, txtFaxNr, btnRecipientEdit);
    pnlRecipients->setObjectName(QStringLiteral("pnlRecipients"));
    edits->addWidget(pnlRecipients);

    lblBetreff = new QLabel(EditBoxPanel);
    TxtSubject = new QLineEdit(EditBoxPanel);
    TxtSubject->setObjectName(QStringLiteral("TxtSubject"));
    TxtSubject->setMaxLength(TComposeFormRules::kMaxSubjectLength);
    pnlSubject = row(EditBoxPanel, lblBetreff, TxtSubject);
    edits->addWidget(pnlSubject);

    lblDeckblatt = new QLabel(EditBoxPanel);
    cmbTemplate = new QComboBox(EditBoxPanel);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    pnlTemplates = row(EditBoxPanel, lblDeckblatt, cmbTemplate);
    edits->addWidget(pnlTemplates);

    LblEnclosure = new QLabel(EditBoxPanel);
    cmbEnclosure = new QComboBox(EditBoxPanel);
    cmbEnclosure->setObjectName(QStringLiteral("cmbEnclosure"));
    pnlEnclosure = row(EditBoxPanel, LblEnclosure, cmbEnclosure);
    pnlEnclosure->setObjectName(QStringLiteral("pnlEnclosure"));
    edits->addWidget(pnlEnclosure);

    lblSendOption = new QLabel(EditBoxPanel);
    cmbSendOptions = new QComboBox(EditBoxPanel);
    cmbSendOptions->setObjectName(QStringLiteral("cmbSendOptions"));
    cmbSendOptions->addItems({QString(), QString(), QString()});
    redSendRemainingTime = new QLabel(EditBoxPanel);
    redSendRemainingTime->setObjectName(QStringLiteral("redSendRemainingTime"));
    redSendRemainingTime->setTextFormat(Qt::RichText);
    redSendRemainingTime->setFrameShape(QFrame::StyledPanel);
    redSendRemainingTime->setMinimumWidth(360);
    spbChooseSendDate = new QToolButton(EditBoxPanel);
    spbChooseSendDate->setObjectName(QStringLiteral("spbChooseSendDate"));
    spbChooseSendDate->setText(QStringLiteral("..."));
    auto *sendOptions = new QWidget(EditBoxPanel);
    auto *sendLayout = new QHBoxLayout(sendOptions);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    sendLayout->addWidget(cmbSendOptions);
    sendLayout->addWidget(redSendRemainingTime, 1);
    sendLayout->addWidget(spbChooseSendDate);
    pnlSendOptions = row(EditBoxPanel, lblSendOption, sendOptions);
    redSendRemainingTime->hide();
    spbChooseSendDate->hide();
    edits->addWidget(pnlSendOptions);

    UmTxtFax = new QPlainTextEdit(this);
    UmTxtFax->setObjectName(QStringLiteral("UmTxtFax"));

    panAttachments = new QWidget(this);
    panAttachments->setObjectName(QStringLiteral("panAttachments"));
    auto *attachLayout = new QVBoxLayout(panAttachments);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    lvAttachments = new QTreeWidget(panAttachments);
    lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
    lvAttachments->setColumnCount(3);
    lvAttachments->setColumnWidth(0, 386);
    lvAttachments->setColumnWidth(1, 90);
    lvAttachments->setColumnWidth(2, 193);
    lvAttachments->setRootIsDecorated(false);
    lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    attachLayout->addWidget(lvAttachments);
    panAttachments->hide();

    auto *body = new QSplitter(Qt::Vertical, this);
    body->addWidget(UmTxtFax);
    body->addWidget(panAttachments);

    auto *statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("sbStatusBar"));
    auto *status = new QHBoxLayout(statusBar);
    status->setContentsMargins(3, 1, 3, 1);
    sbPanel0 = new QLabel(statusBar);
    sbPanel0->setFixedWidth(22);
    sbStateIcon = new QLabel(statusBar);
    sbStateIcon->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
    sbStateIcon->hide();
    sbStateText = new QLabel(statusBar);
    sbStateText->setObjectName(QStringLiteral("sbStateText"));
    status->addWidget(sbPanel0);
    status->addWidget(sbStateIcon);
    status->addWidget(sbStateText, 1);

    main->addWidget(toolBar);
    main->addWidget(EditBoxPanel);
    main->addWidget(body, 1);
    main->addWidget(statusBar);

    // Floating controls over the form.
    lstFaxNr = new QListWidget(this);
    lstFaxNr->setObjectName(QStringLiteral("lstFaxNr"));
    lstFaxNr->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFaxNr->setContextMenuPolicy(Qt::CustomContextMenu);
    lstFaxNr->hide();
    UHint = new QLabel(this);
    UHint->setObjectName(QStringLiteral("UHint"));
    UHint->setAutoFillBackground(true);
    UHint->setFrameShape(QFrame::Box);
    UHint->setMargin(4);
    QPalette hintPal = UHint->palette();
    hintPal.setColor(QPalette::Window, kHintBoxColour);
    UHint->setPalette(hintPal);
    UHint->hide();

    UpnlSendDateTime = new QFrame(this);
    UpnlSendDateTime->setObjectName(QStringLiteral("UpnlSendDateTime"));
    UpnlSendDateTime->setFrameShape(QFrame::Box);
    UpnlSendDateTime->setAutoFillBackground(true);
    auto *dateLayout = new QVBoxLayout(UpnlSendDateTime);
    UmcSendDate = new QCalendarWidget(UpnlSendDateTime);
    UmcSendDate->setObjectName(QStringLiteral("UmcSendDate"));
    UlblSendTime = new QLabel(UpnlSendDateTime);
    UmedSendTime = new QLineEdit(UpnlSendDateTime);
    UmedSendTime->setObjectName(QStringLiteral("UmedSendTime"));
    UmedSendTime->setInputMask(QStringLiteral("99:99;_"));
    dateLayout->addWidget(UmcSendDate);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(UlblSendTime);
    timeRow->addWidget(UmedSendTime);
    dateLayout->addLayout(timeRow);
    UpnlSendDateTime->hide();

    tmrFaxesNumberControlTimer = new QTimer(this);
    tmrFaxesNumberControlTimer->setInterval(100);
}

void TFaxForm::createMenus()
{
    auto *bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    mnuFile = bar->addMenu(QString());
    mnuSave = mnuFile->addAction(QString());
    mnuSend = mnuFile->addAction(QString());
    mnuFile->addAction(AttachAction);
    mnuFile->addSeparator();
    mnuClose = mnuFile->addAction(QString());
    mnuTools = bar->addMenu(QString());
    mnuSettings = mnuTools->addAction(QString());
    mnuAddressBooks = mnuTools->addAction(QString());
    mnuView = bar->addMenu(QString());
    mnuPreview = mnuView->addAction(QString());
    mnuEnclosure = mnuView->addAction(QString());
    mnuEnclosure->setObjectName(QStringLiteral("mnuEnclosure"));
    mnuEnclosure->setCheckable(true);
    mnuHelp = bar->addMenu(QString());
    mnuUserGuide = mnuHelp->addAction(QString());
    mnuAbout = mnuHelp->addAction(QString());

    PopupFaxAn = new QMenu(this);
}

void TFaxForm::connectHandlers()
{
    connect(SendAction, &QAction::triggered, this, [this] {
        try {
            SendActionExecute();
        } catch (...) {
            // reported inside; nothing may leave the slot
        }
    });
    connect(mnuSend, &QAction::triggered, SendAction, &QAction::trigger);
    connect(CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(CancelAction); });
    connect(mnuClose, &QAction::triggered, this, [this] { CancelActionExecute(mnuClose); });
    connect(SaveAction, &QAction::triggered, this, [this] { SaveActionExecute(); });
    connect(mnuSave, &QAction::triggered, SaveAction, &QAction::trigger);
    connect(FaxNumberAction, &QAction::triggered, this, &TFaxForm::OpenRecipientPicker);
    connect(mnuAddressBooks, &QAction::triggered, FaxNumberAction, &QAction::trigger);
    connect(mnuPreview, &QAction::triggered, PreviewAction, &QAction::trigger);
    const auto openSettings = [this] {
        mnuSettings->setEnabled(false);
        setEnabled(false);
        _host.ShowConfigForm();
        mnuSettings->setEnabled(true);
        setEnabled(true);
    };
    connect(btnSettings, &TFaxBitBtn::clicked, this, openSettings);
    connect(mnuSettings, &QAction::triggered, this, openSettings);
    connect(mnuAbout, &QAction::triggered, this, [this] {
        TWInfo info(this);
        ShowModal(&info);
    });
    connect(mnuEnclosure, &QAction::triggered, this, [this] {
        pnlEnclosure->setVisible(mnuEnclosure->isChecked());
        SaveViewSettings();
    });

    txtFaxNr->installEventFilter(this);
    lstFaxNr->installEventFilter(this);
    UHint->installEventFilter(this);
    UpnlSendDateTime->installEventFilter(this);
    connect(txtFaxNr, &QLineEdit::textChanged, this, &TFaxForm::TxtFaxNrChange);
    connect(btnRecipientEdit, &QToolButton::clicked, this, &TFaxForm::btnRecipientEditClick);
    connect(lstFaxNr, &QListWidget::itemDoubleClicked, this, &TFaxForm::editSelectedListLine);
    connect(lstFaxNr, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupFaxAn->clear();
        const int selected = int(lstFaxNr->selectedItems().size());
        const bool unlocked = !_viewLocked;
        QAction *cut = PopupFaxAn->addAction(text(5), this, [this] {
            copySelectedListLines();
            deleteSelectedListLines();
        });
        QAction *copy = PopupFaxAn->addAction(text(6), this, &TFaxForm::copySelectedListLines);
        QAction *paste =
            PopupFaxAn->addAction(text(7), this, [this] { txtFaxNr->insert(QApplication::clipboard()->text()); });
        QAction *edit = PopupFaxAn->addAction(text(8), this, &TFaxForm::editSelectedListLine);
        QAction *del = PopupFaxAn->addAction(text(60), this, &TFaxForm::deleteSelectedListLines);
        edit->setEnabled(unlocked && selected == 1);
        cut->setEnabled(unlocked && selected >= 1);
        del->setEnabled(unlocked && selected >= 1);
        paste->setEnabled(unlocked);
        copy->setEnabled(selected >= 1);
        PopupFaxAn->popup(lstFaxNr->mapToGlobal(pos));
    });

    connect(TxtSubject, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (_viewLocked || TComposeFormRules::FieldText(t, text(kSubjectPlaceholder)).isEmpty())
            return;
        UpdateFormState();
    });
    connect(UmTxtFax, &QPlainTextEdit::textChanged, this, &TFaxForm::bodyChange);
    for (QLineEdit *e : {edtProfileFrom, edtProfileCompany, edtProfileTelephone, edtProfileFaxnumber, edtProfileMobile})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!_viewLocked)
                UpdateFormState();
        });

    connect(cmbFrom, &QComboBox::activated, this, [this] {
        if (!_viewLocked)
            cmbFromSelect();
    });
    connect(cmbTemplate, &QComboBox::activated, this, &TFaxForm::cmbTemplateSelect);
    connect(cmbTemplate, &QComboBox::currentIndexChanged, this, [this] {
        if (!_viewLocked)
            cmbTemplateChange();
    });
    connect(cmbEnclosure, &QComboBox::currentIndexChanged, this, [this] {
        if (!_viewLocked)
            UpdateFormState();
    });
    connect(cmbSendOptions, &QComboBox::currentIndexChanged, this, &TFaxForm::cmbSendOptionsChange);
    connect(spbChooseSendDate, &QToolButton::clicked, this, &TFaxForm::spbChooseSendDateClick);
    connect(UmcSendDate, &QCalendarWidget::clicked, this, [this] { sendDateChosen(false); });
    connect(UmcSendDate, &QCalendarWidget::activated, this, [this] { sendDateChosen(true); });
    connect(UmedSendTime, &QLineEdit::textEdited, this, [this] {
        if (UmedSendTime->hasAcceptableInput())
            edSendTimeChange();
    });
    connect(UmedSendTime, &QLineEdit::editingFinished, this, &TFaxForm::edSendTimeChange);
    connect(UbtnShowSenderInfo, &QToolButton::toggled, this, [this](bool down) {
        UpnlProfileInfo->setVisible(down);
        UbtnShowSenderInfo->setArrowType(down ? Qt::UpArrow : Qt::DownArrow);
    });
    connect(tmrFaxesNumberControlTimer, &QTimer::timeout, this, &TFaxForm::tmrFaxesNumberControlTimerTimer);
}

// ---------------------------------------------------------------------------------------------
// Preparing the view

void TFaxForm::PrepareView()
{
    DesignLanguage();
    mnuEnclosure->setChecked(GetEnclosureVisible());
    _attachView = GetAttachView();
    placeWindow();

    TxtSubject->setReadOnly(false);
    txtFaxNr->setReadOnly(false);
    UmTxtFax->setReadOnly(false);
    lvAttachments->setEnabled(true);
    cmbTemplate->setEnabled(true);
    SendAction->setEnabled(false);
    SaveAction->setEnabled(false);
    CancelAction->setEnabled(true);
    FaxNumberAction->setEnabled(true);
    AttachAction->setEnabled(true);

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
    setWindowTitle(QStringLiteral(" ") + text(20012) + QStringLiteral(": "));
    mnuFile->setTitle(text(1));
    mnuSave->setText(text(2));
    mnuSend->setText(text(21));
    mnuClose->setText(text(177));
    mnuTools->setTitle(text(20));
    mnuSettings->setText(text(13));
    mnuAddressBooks->setText(text(22));
    mnuView->setTitle(text(9));
    mnuPreview->setText(text(20001));
    mnuEnclosure->setText(text(176));
    mnuHelp->setTitle(text(81));
    mnuAbout->setText(text(23));
    mnuUserGuide->setText(text(80));
    btnCancel->setToolTip(text(3));
    btnAddressBooks->setToolTip(text(20009));
    btnSave->setToolTip(text(20011));
    btnSettings->setToolTip(text(13));
    btnPreview->setToolTip(text(20001));
    btnSend->setToolTip(text(20008));
    AttachAction->setText(text(20010));
    AttachAction->setToolTip(text(20010));
    SendAction->setText(text(179));
    SendAction->setToolTip(text(20008));
    CancelAction->setToolTip(text(3));
    SaveAction->setToolTip(text(20011));
    FaxNumberAction->setToolTip(text(20009));
    PreviewAction->setToolTip(text(20001));
    UbtnShowSenderInfo->setToolTip(text(259));
    btnRecipientEdit->setToolTip(text(260));
    UlblFrom->setText(text(28));
    UlblCompany->setText(text(17));
    UlblTelephone->setText(text(18));
    UlblFaxNumber->setText(text(19));
    UlblMobile->setText(text(61013));
    lblProfile->setText(text(20049));
    lblAnFax->setText(text(24));
    lblDeckblatt->setText(text(150));
    lblBetreff->setText(text(25));
    LblEnclosure->setText(text(20047));
    lblSendOption->setText(text(27));
    UlblSendTime->setText(text(432));
    lvAttachments->setHeaderLabels({text(29), text(30), text(31)});
    {
        ViewLock lock(*this);
        for (int i = 0; i < 3; ++i)
            cmbSendOptions->setItemText(i, text(i == 0 ? 411 : i == 1 ? 430 : 434));
        // the default profile always carries its name in the current language
        for (int i = 0; i < _profiles.Profiles().size() && i < cmbFrom->count(); ++i)
            if (_profiles.Profiles()[i].ProfileID == TProfile::kDefaultProfileId)
                cmbFrom->setItemText(i, text(32));
    }
    TxtSubject->setPlaceholderText(text(kSubjectPlaceholder));
    txtFaxNr->setPlaceholderText(text(kRecipientsPlaceholder));
    UmTxtFax->setPlaceholderText(text(kBodyPlaceholder));
    sbStateIcon->setVisible(_showCompleteLoadingInStatusBar);
    if (isVisible()) {
        ViewLock lock(*this);
        cmbTemplate->setCurrentIndex(cmbTemplate->count() > 0 ? 0 : -1);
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
    return TComposeFormRules::CanSend(_recipients.Count(), selectedId(cmbTemplate), lvAttachments->topLevelItemCount());
}

void TFaxForm::UpdateFormState()
{
    if (_viewLocked || _FaxWasSent)
        return;
    _Modified = true;
    SendAction->setEnabled(CanSend());
    const TTypeOfConnection connection = connectionType();
    SaveAction->setEnabled(TComposeFormRules::CanSave(connection));
    FaxNumberAction->setEnabled(connection < SMTPConnection);
    panAttachments->setVisible(lvAttachments->topLevelItemCount() > 0);
    _CanClose = false;
}

void TFaxForm::ShowAddressBookLoadingState(const QString &addressBookName, int progress)
{
    const auto state = TComposeFormRules::AddressBookLoadingState(addressBookName, progress, text(222), text(223),
                                                                  text(224), text(225));
    _showCompleteLoadingInStatusBar = state.showCompleteIcon;
    sbStateIcon->setVisible(state.showCompleteIcon);
    if (state.known)
        sbStateText->setText(state.text);
}

void TFaxForm::applyNormalColour(QWidget *edit) { setTextColour(edit, kNormalColour); }

void TFaxForm::showEvent(QShowEvent *event)
{
    TQuorvaneForm::showEvent(event);
    tmrFaxesNumberControlTimer->start();
    if (!_viewLocked && !txtFaxNr->hasFocus() && GetTypedNumbers().isEmpty())
        txtFaxNr->setFocus();
    if (_sendNow) {
        _sendNow = false;
        QTimer::singleShot(0, this, [this] { SendActionExecute(); });
    }
    SaveAction->setEnabled(false);
    FaxNumberAction->setEnabled(connectionType() != SMTPConnection);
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
    UpnlSendDateTime->hide();
    if (lstFaxNr->isVisible()) {
        TxtFaxNrExit();
        ShowRecipientsInEdit();
    }
}

void TFaxForm::tmrFaxesNumberControlTimerTimer()
{
    QWidget *focus = QApplication::focusWidget();
    if (isVisible() && focus != txtFaxNr && focus != lstFaxNr && lstFaxNr->isVisible())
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
    tmrFaxesNumberControlTimer->stop();
    SaveViewSettings();
    CloseSendWait();
    removeBodyFolder();
    _host.FaxFormClosed(this);
    event->accept();
}

void TFaxForm::SaveViewSettings()
{
    SetEnclosureVisible(mnuEnclosure->isChecked());
    SetExpandSenderInfo(UbtnShowSenderInfo->isChecked());
    SetSplitterPos(panAttachments->height());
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
    return TComposeFormRules::FieldText(txtFaxNr->text().trimmed(), text(kRecipientsPlaceholder));
}

void TFaxForm::updateRecipientsCaption()
{
    setWindowTitle(QStringLiteral(" ") + text(20012) + QStringLiteral(": ") + GetTypedNumbers());
}

void TFaxForm::hideHint() { UHint->hide(); }

bool TFaxForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFaxNr) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return recipientsEditKey(static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            TxtFaxNrEnter();
            break;
        case QEvent::FocusOut:
            // the form disabling itself (while sending) is no leaving of the edit
            if (txtFaxNr->isEnabled())
                TxtFaxNrExit();
            break;
        case QEvent::MouseButtonRelease:
            TxtFaxNrClick();
            break;
        case QEvent::MouseButtonDblClick:
            FaxNumberAction->trigger();
            return true;
        default:
            break;
        }
    } else if (watched == lstFaxNr) {
        if (event->type() == QEvent::KeyPress)
            return recipientsListKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut && GetTypedNumbers().isEmpty() && lstFaxNr->count() == 0)
            TxtFaxNrChange();
    } else if (watched == UHint && event->type() == QEvent::MouseButtonPress) {
        AcceptTypedRecipient(true);
        UpdateFormState();
        return true;
    } else if (watched == UpnlSendDateTime && event->type() == QEvent::MouseButtonDblClick) {
        UpnlSendDateTime->hide();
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
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !txtFaxNr->text().isEmpty()) {
        if (key == Qt::Key_Up)
            ShowPrev();
        else
            ShowNext();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter ||
        ((key == Qt::Key_Semicolon || key == Qt::Key_Comma) && !shift)) {
        if (!_viewLocked && !GetTypedNumbers().isEmpty()) {
            AcceptTypedRecipient(UHint->isVisible());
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
    applyNormalColour(txtFaxNr);
    if (txtFaxNr->text().startsWith(u' ')) {
        ViewLock lock(*this);
        txtFaxNr->clear();
    }
    const QString typed = GetTypedNumbers();
    if (typed.isEmpty()) {
        {
            ViewLock lock(*this);
            txtFaxNr->clear();
        }
        if (lstFaxNr->count() <= 1) {
            lstFaxNr->clear();
            lstFaxNr->hide();
        }
    }
    btnRecipientEdit->setEnabled(!typed.isEmpty() && lstFaxNr->isHidden());
    updateRecipientsCaption();
    if (typed.isEmpty()) {
        hideHint();
        SendAction->setEnabled(CanSend());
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
    UHint->setText(lines.join(u'\n'));
    UHint->adjustSize();
    // the box stands on the recipients row, near the typed text
    const QPoint rowTop = pnlRecipients->mapTo(this, QPoint(0, 0));
    const QPoint editLeft = txtFaxNr->mapTo(this, QPoint(0, 0));
    int left = editLeft.x() + 4 * int(GetTypedNumbers().size()) + 8;
    left = qMin(left, width() - UHint->width());
    UHint->move(qMax(0, left), rowTop.y() + txtFaxNr->y() - UHint->height() + 1);
    UHint->raise();
    UHint->show();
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
        if (result != arDuplicate) {
            TRecipient &added = _recipients.Items().last();
            added.Name = name;
            added.Telephone = hit.Phone.trimmed();
            added.Company = hit.Organization.trimmed();
        }
    } else {
        result = _recipients.AddRecipientFromText(GetTypedNumbers());
    }
    if (result != arDuplicate) {
        if (txtFaxNr->hasFocus()) {
            ShowRecipientsList(_recipients.Count() - 1);
            ViewLock lock(*this);
            txtFaxNr->clear();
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
    else if (result == arNameOnly)
        WarnRecipientWithoutNumber(index);
}

void TFaxForm::TxtFaxNrEnter()
{
    if (_viewLocked)
        return;
    if (txtFaxNr->text().isEmpty() && lstFaxNr->count() == 0)
        return;
    hideHint();
    if (lstFaxNr->count() == 0 && lstFaxNr->isVisible()) {
        lstFaxNr->hide();
        btnRecipientEdit->setEnabled(false);
    }
    {
        ViewLock lock(*this);
        txtFaxNr->clear();
    }
    ShowRecipientsList(-1);
}

void TFaxForm::TxtFaxNrExit()
{
    if (_viewLocked)
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && UHint->isHidden()) {
        if (_currentEditedRecipientIndex < 0 || _currentEditedRecipientIndex >= _recipients.Count()) {
            const int result = _recipients.AddRecipientFromText(typed);
            reportAddResult(result, _recipients.Count() - 1);
        } else {
            _recipients.Items()[_currentEditedRecipientIndex].Fax = typed;
        }
        _currentEditedRecipientIndex = -1;
    }
    UpdateFormState();
    if (!lstFaxNr->hasFocus())
        ShowRecipientsInEdit();
    hideHint();
    btnRecipientEdit->setEnabled(!_recipients.IsEmpty());
}

void TFaxForm::TxtFaxNrClick()
{
    if (_viewLocked)
        return;
    const QString typed = GetTypedNumbers();
    if (typed.isEmpty() || lstFaxNr->count() > 0 || txtFaxNr->hasSelectedText())
        return;
    btnRecipientEdit->setEnabled(false);
    hideHint();
    if (_recipients.IsEmpty()) {
        const int result = _recipients.AddRecipientFromText(typed);
        if (result != arDuplicate)
            lstFaxNr->addItem(TComposeRecipients::RecipientLine(_recipients.Items().last()));
        reportAddResult(result, _recipients.Count() - 1);
    }
}

void TFaxForm::ShowRecipientsInEdit()
{
    if (_recipients.IsEmpty()) {
        ViewLock lock(*this);
        txtFaxNr->clear();
    } else {
        ViewLock lock(*this);
        applyNormalColour(txtFaxNr);
        txtFaxNr->setText(_recipients.EditLine());
        txtFaxNr->setCursorPosition(0);
    }
    lstFaxNr->clear();
    lstFaxNr->hide();
    btnRecipientEdit->setEnabled(!_recipients.IsEmpty());
    updateRecipientsCaption();
}

void TFaxForm::ShowRecipientsList(int top)
{
    ViewLock lock(*this);
    lstFaxNr->clear();
    if (_recipients.IsEmpty())
        return;
    for (const TRecipient &r : _recipients.Items())
        lstFaxNr->addItem(TComposeRecipients::RecipientLine(r));
    if (top >= 0 && top < lstFaxNr->count())
        lstFaxNr->scrollToItem(lstFaxNr->item(top), QAbstractItemView::PositionAtTop);
    const QPoint below = txtFaxNr->mapTo(this, QPoint(0, txtFaxNr->height() + 1));
    const int rows = qMin(lstFaxNr->count(), 8);
    lstFaxNr->setGeometry(below.x() + 2, below.y(), txtFaxNr->width(),
                          rows * lstFaxNr->sizeHintForRow(0) + 2 * lstFaxNr->frameWidth() + 2);
    lstFaxNr->raise();
    lstFaxNr->show();
    btnRecipientEdit->setEnabled(false);
}

bool TFaxForm::recipientsListKey(QKeyEvent *event)
{
    const int key = event->key();
    bool handled = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Comma) {
        editSelectedListLine();
        handled = true;
    } else if (key == Qt::Key_Delete && !txtFaxNr->isReadOnly()) {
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
    if (lstFaxNr->count() == 0)
        lstFaxNr->hide();
    btnRecipientEdit->setEnabled(!GetTypedNumbers().isEmpty() && lstFaxNr->isHidden());
}

void TFaxForm::editSelectedListLine()
{
    if (_viewLocked || !lstFaxNr->currentItem() || lstFaxNr->selectedItems().isEmpty())
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && !lstFaxNr->findItems(typed, Qt::MatchExactly).isEmpty())
        return;
    const int index = lstFaxNr->currentRow();
    if (index < 0 || index >= _recipients.Count())
        return;
    _currentEditedRecipientIndex = index;
    const QString number = _recipients.Items()[index].Fax;
    for (QListWidgetItem *item : lstFaxNr->selectedItems())
        delete item;
    if (!typed.isEmpty())
        lstFaxNr->addItem(typed);
    {
        ViewLock lock(*this);
        txtFaxNr->setFocus();
        txtFaxNr->setText(number);
        txtFaxNr->selectAll();
    }
    if (lstFaxNr->count() == 0)
        lstFaxNr->hide();
}

void TFaxForm::deleteSelectedListLines()
{
    if (_viewLocked)
        return;
    QList<int> rows;
    for (QListWidgetItem *item : lstFaxNr->selectedItems())
        rows << lstFaxNr->row(item);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows) {
        _recipients.DeleteRecipient(r);
        delete lstFaxNr->takeItem(r);
    }
    UpdateFormState();
    if (lstFaxNr->count() == 0) {
        {
            ViewLock lock(*this);
            txtFaxNr->clear();
        }
        lstFaxNr->hide();
    }
}

void TFaxForm::copySelectedListLines()
{
    QString joined;
    for (QListWidgetItem *item : lstFaxNr->selectedItems())
        joined += item->text();
    if (!joined.isEmpty())
        QApplication::clipboard()->setText(joined);
}

void TFaxForm::btnRecipientEditClick()
{
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && lstFaxNr->count() == 0 && lstFaxNr->isHidden() && !txtFaxNr->hasSelectedText() &&
        _recipients.IsEmpty()) {
        hideHint();
        _recipients.AddRecipientFromText(typed);
    }
    EditRecipientsDialog(0);
}

void TFaxForm::EditRecipientsDialog(int row)
{
    TRecipientsList list = _recipients.Items();
    const QPoint corner = txtFaxNr->mapToGlobal(QPoint(0, txtFaxNr->height()));
    const bool ok = dialogs().EditRecipients(this, corner, txtFaxNr->width(), txtFaxNr->isReadOnly(), row, list);
    if (ok)
        _recipients.Items() = list;
    {
        ViewLock lock(*this);
        txtFaxNr->clear();
        lstFaxNr->clear();
    }
    if (ok) {
        const int invalid = _recipients.ValidateRecipients(QString());
        if (invalid >= 0) {
            WarnRecipientWithoutNumber(invalid);
            return;
        }
    }
    if (txtFaxNr->hasFocus())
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
    btnAddressBooks->setEnabled(false);
    if (!txtFaxNr->isReadOnly()) {
        ShowSendWait(text(307));
        TRecipientsList list = _recipients.Items();
        CloseSendWait();
        if (dialogs().PickRecipients(this, _transportLayer, list))
            TakeRecipientsFromPicker(list);
    }
    setEnabled(true);
    btnAddressBooks->setEnabled(true);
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
    if (QApplication::focusWidget() != txtFaxNr)
        ShowRecipientsInEdit();
    else
        ShowRecipientsList(-1);
    _viewLocked = _LockAllUpdates;
    UpdateFormState();
}

int TFaxForm::ValidateRecipients() { return _recipients.ValidateRecipients(GetTypedNumbers()); }

void TFaxForm::commitRecipientsEdit()
{
    if (!lstFaxNr->isVisible())
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty()) {
        if (_currentEditedRecipientIndex >= 0 && _currentEditedRecipientIndex < _recipients.Count())
            _recipients.Items()[_currentEditedRecipientIndex].Fax = typed;
        else if (_recipients.AddRecipientFromText(typed) == arDuplicate && _ShowDialogs)
            ShowSystemMessageBox(this, text(218), text(114), TMessageIcon::Error);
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
        cmbFrom->clear();
        for (const TProfile &p : _profiles.Profiles())
            cmbFrom->addItem(p.Profil);
        const int index = _profiles.DefaultIndex();
        cmbFrom->setCurrentIndex(index >= 0 && index < cmbFrom->count() ? index : -1);
    }
    QStringList covers, enclosures;
    for (int i = 0; i < cmbTemplate->count(); ++i)
        covers << cmbTemplate->itemText(i);
    for (int i = 0; i < cmbEnclosure->count(); ++i)
        enclosures << cmbEnclosure->itemText(i);
    _profiles.RemapProfileTemplateIndexes(covers, enclosures, _profileStore->IsNewProfilesList());
    cmbFromSelect();
}

void TFaxForm::RefreshProfileCombo()
{
    {
        ViewLock lock(*this);
        while (cmbFrom->count() > _profiles.Profiles().size())
            cmbFrom->removeItem(cmbFrom->count() - 1);
        if (!_profileFromOutside.IsClean()) {
            cmbFrom->addItem(_profileFromOutside.Profil);
            cmbFrom->setCurrentIndex(cmbFrom->count() - 1);
        }
    }
    cmbFromSelect();
}

void TFaxForm::cmbFromSelect()
{
    _lastProfil = cmbFrom->currentIndex();
    const TProfile p = _profiles.ProfileAt(_lastProfil, _profileFromOutside);
    {
        ViewLock lock(*this);
        bool ok = false;
        const int cover = p.DefaultTemplate.trimmed().toInt(&ok);
        if (ok && cover >= 0 && cover < cmbTemplate->count())
            cmbTemplate->setCurrentIndex(cover);
        const int enclosure = p.EnclosuTemplate.trimmed().toInt(&ok);
        if (ok && enclosure >= 0 && enclosure < cmbEnclosure->count())
            cmbEnclosure->setCurrentIndex(enclosure);
    }
    if (!_viewLocked && isVisible()) {
        cmbTemplateSelect();
        UpdateFormState();
    }
    _selectedDefaultTemplate = false;
    ViewLock lock(*this);
    edtProfileFrom->setText(p.Name);
    edtProfileCompany->setText(p.Company);
    edtProfileTelephone->setText(p.Telephone);
    edtProfileFaxnumber->setText(p.Fax);
    edtProfileMobile->setText(p.senderMobile);
}

TProfile TFaxForm::GetCurrentProfile() const
{
    TProfile p = _profiles.ProfileAt(_lastProfil, _profileFromOutside);
    p.Name = edtProfileFrom->text();
    p.Company = edtProfileCompany->text();
    p.Telephone = edtProfileTelephone->text();
    p.Fax = edtProfileFaxnumber->text();
    p.senderMobile = edtProfileMobile->text();
    return p;
}

void TFaxForm::ApplySenderInfoState(bool viewOnly)
{
    UbtnShowSenderInfo->setChecked(GetExpandSenderInfo());
    UpnlProfileInfo->setVisible(UbtnShowSenderInfo->isChecked());
    const bool editable = GetCanEditSenderInfo() && !viewOnly && !_LockAllUpdates;
    for (QLineEdit *e :
         {edtProfileFrom, edtProfileCompany, edtProfileTelephone, edtProfileFaxnumber, edtProfileMobile}) {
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
        const std::pair<QComboBox *, const TTemplateList *> lists[] = {{cmbTemplate, &_host.TemplatesList()},
                                                                       {cmbEnclosure, &_host.EnclosuresList()}};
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
    PreviewAction->setEnabled(_TemplateSelected || lvAttachments->topLevelItemCount() > 0);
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
    if (!cmbTemplate->isEnabled())
        return;
    if (selectedId(cmbTemplate) == kDefaultCoverSheetId) {
        if (isVisible())
            LoadTemplateLists(true);
        if (_selectedDefaultTemplate && _defaultTemplatesID == TComposeFormRules::kNoCoverSheetId)
            _defaultTemplatesID = kDefaultCoverSheetId;
        ViewLock lock(*this);
        SelectComboItemById(cmbTemplate, _defaultTemplatesID);
    }
    _selectedDefaultTemplate = false;
    if (cmbTemplate->currentIndex() >= 0)
        _TemplateSelected = selectedId(cmbTemplate) >= 0;
    setBodyState(selectedId(cmbTemplate) == TComposeFormRules::kNoCoverSheetId);
    renewPreviewAction();
    if (isVisible())
        UpdateFormState();
}

void TFaxForm::setBodyState(bool noCoverSheet)
{
    ViewLock lock(*this);
    const QString body = UmTxtFax->toPlainText();
    if (noCoverSheet) {
        // no body text travels without a cover sheet: say so, keep what the user wrote
        UmTxtFax->setReadOnly(true);
        if (TComposeFormRules::FieldText(body, text(kBodyPlaceholder)).isEmpty()) {
            UmTxtFax->setPlainText(text(kNoBodyText));
            setTextColour(UmTxtFax, kPlaceholderColour);
        }
    } else {
        UmTxtFax->setReadOnly(_LockAllUpdates);
        if (!text(kNoBodyText).isEmpty() && body.toUpper().contains(text(kNoBodyText).toUpper())) {
            UmTxtFax->clear();
            setTextColour(UmTxtFax, kNormalColour);
        }
    }
}

void TFaxForm::bodyChange()
{
    if (_viewLocked || !isVisible())
        return;
    if (TComposeFormRules::FieldText(UmTxtFax->toPlainText(), text(kBodyPlaceholder)).isEmpty())
        return;
    applyNormalColour(UmTxtFax);
    UpdateFormState();
}

void TFaxForm::cmbSendOptionsChange()
{
    const bool delayed = cmbSendOptions->currentIndex() == TSendSchedule::SendDelayed;
    redSendRemainingTime->setVisible(delayed);
    spbChooseSendDate->setVisible(delayed);
    if (delayed) {
        if (!_sendDateTime.isValid())
            _sendDateTime = now().addDays(1);
        UmcSendDate->setSelectedDate(_sendDateTime.date());
        SetSendDateTime(_sendDateTime);
    } else {
        UpnlSendDateTime->hide();
    }
    if (!_viewLocked)
        UpdateFormState();
}

void TFaxForm::SetSendDateTime(const QDateTime &t)
{
    redSendRemainingTime->clear();
    _sendDateTime = t;
    const TSendSchedule::Remaining r = TSendSchedule::RemainingTime(now(), t);
    if (r.due) {
        redSendRemainingTime->setText(text(411).trimmed().toHtmlEscaped());
    } else {
        const auto number = [](qint64 n) { return QStringLiteral("<u>%1</u>").arg(n); };
        redSendRemainingTime->setText(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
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
    if (UpnlSendDateTime->isVisible()) {
        UpnlSendDateTime->hide();
        return;
    }
    const QDateTime current = now();
    const bool set = _sendDateTime.isValid();
    UmcSendDate->setMinimumDate(set && _sendDateTime < current ? _sendDateTime.date() : current.date());
    UmcSendDate->setSelectedDate(set ? _sendDateTime.date() : current.date().addDays(1));
    UpnlSendDateTime->adjustSize();
    const QPoint boxBottomRight =
        redSendRemainingTime->mapTo(this, QPoint(redSendRemainingTime->width(), redSendRemainingTime->height()));
    UpnlSendDateTime->move(qMax(0, boxBottomRight.x() - UpnlSendDateTime->width()), boxBottomRight.y() - 1);
    UmedSendTime->setText((set ? _sendDateTime : current).toString(QStringLiteral("hh:mm")));
    UpnlSendDateTime->raise();
    UpnlSendDateTime->show();
    UpnlSendDateTime->setFocus();
}

void TFaxForm::sendDateChosen(bool closePanel)
{
    const QString time = TSendSchedule::NormaliseTimeText(UmedSendTime->text());
    const QDateTime t(UmcSendDate->selectedDate(), QTime::fromString(time, QStringLiteral("hh:mm")));
    SetSendDateTime(t);
    if (closePanel && t >= now())
        UpnlSendDateTime->hide();
}

void TFaxForm::edSendTimeChange()
{
    const QString normal = TSendSchedule::NormaliseTimeText(UmedSendTime->text());
    if (normal != UmedSendTime->text())
        UmedSendTime->setText(normal);
    sendDateChosen(false);
}

// ---------------------------------------------------------------------------------------------
// Sending and storing

QStringList TFaxForm::GetAttachmentFileList() const
{
    QStringList files;
    for (int i = 0; i < lvAttachments->topLevelItemCount(); ++i)
        files << lvAttachments->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return files;
}

void TFaxForm::AddAttachmentFile(const QString &file)
{
    const QFileInfo info(file);
    auto *item = new QTreeWidgetItem(lvAttachments);
    item->setText(0, info.fileName());
    item->setText(1, QStringLiteral("%1 KB").arg((info.size() + 1023) / 1024));
    item->setText(2, info.absolutePath());
    item->setData(0, Qt::UserRole, info.absoluteFilePath());
    _Modified = true;
    UpdateFormState();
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
    in.sendOption = TSendSchedule::Option(qBound(0, cmbSendOptions->currentIndex(), 2));
    if (in.sendOption == TSendSchedule::SendHeld)
        _sendDateTime = TSendSchedule::HeldTime();
    in.sendDateTime = _sendDateTime;
    in.hasTemplate = cmbTemplate->currentIndex() >= 0;
    in.templateId = selectedId(cmbTemplate);
    in.hasEnclosure = cmbEnclosure->currentIndex() >= 0;
    in.enclosureId = selectedId(cmbEnclosure);
    if (GetFaxBodyTextStyle() == 0)
        in.bodyText = TFaxOrderBuilder::PlainBody(in.templateId, UmTxtFax->toPlainText(), text(kBodyPlaceholder));
    return TFaxOrderBuilder::Build(in);
}

void TFaxForm::showSendError(const QString &stepText)
{
    _host.ShowBalloon(text(69), QStringLiteral("%1 %2").arg(text(285), stepText), true);
}

void TFaxForm::SendActionExecute()
{
    commitRecipientsEdit();
    TNewActionLock newActionLock(_host);
    setEnabled(false);
    SendAction->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cleanUp = [this] {
        SendAction->setEnabled(true);
        QApplication::restoreOverrideCursor();
        if (!_ShowDialogs)
            _Modified = false;
        setEnabled(true);
    };
    bool sent = false;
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
        request.subject = TComposeFormRules::FieldText(TxtSubject->text(), text(kSubjectPlaceholder));
        request.fromText = GetCurrentProfile().Name;
        request.attachments = GetAttachmentFileList();
        request.buildOrder = [this] { return BuildFaxMessageConverter(false); };
        _faxServerEMail = request.faxServerSetting.trimmed();

        const TFaxOrderSender::Outcome out = sender.Send(request, _currentMessageId);
        if (out.stage != TFaxOrderSender::Sent)
            _SendResultCode = out.resultCode;
        switch (out.stage) {
        case TFaxOrderSender::InvalidRecipient:
            if (_ShowDialogs) {
                CloseSendWait();
                ShowRecipientsInEdit();
                WarnRecipientWithoutNumber(out.invalidRecipient);
            } else {
                showSendError(text(286));
            }
            break;
        case TFaxOrderSender::NoRecipient:
            if (_ShowDialogs) {
                CloseSendWait();
                ShowSystemMessageBox(this, QStringLiteral("Error"), text(284), TMessageIcon::Error);
            } else {
                showSendError(text(284));
            }
            break;
        case TFaxOrderSender::NoFaxServer:
            if (_ShowDialogs) {
                CloseSendWait();
                ShowSystemMessageBox(this, QCoreApplication::applicationName(), text(80059), TMessageIcon::None);
            } else {
                showSendError(text(80059));
            }
            break;
        case TFaxOrderSender::TooLong: {
            const QString message = FormatText(text(245), {out.excess});
            if (_ShowDialogs) {
                CloseSendWait();
                ShowSystemMessageBox(this, QCoreApplication::applicationName(), message, TMessageIcon::None);
            } else {
                showSendError(message);
            }
            break;
        }
        case TFaxOrderSender::TransportFailed:
            if (_ShowDialogs) {
                CloseSendWait();
                ShowSystemMessageBox(this, text(218), out.error.FErrorMessage, TMessageIcon::Error);
            } else {
                showSendError(text(218));
            }
            break;
        case TFaxOrderSender::Sent:
            sent = true;
            break;
        }
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("%1: %2 (%3 %4).")
                                    .arg(QString::fromLatin1(typeid(e).name()), QString::fromLocal8Bit(e.what()),
                                         text(200), QStringLiteral("TFaxForm.SendActionExecute"));
        _SendResultCode = TFaxOrderSender::kFailureResultCode;
        if (_ShowDialogs)
            ShowSystemMessageBox(this, text(218), message, TMessageIcon::Error);
        else
            showSendError(message);
    } catch (...) {
        _SendResultCode = TFaxOrderSender::kFailureResultCode;
        if (_ShowDialogs)
            ShowSystemMessageBox(this, text(218), text(285), TMessageIcon::Error);
        else
            showSendError(text(285));
    }
    cleanUp();
    if (sent) {
        _Modified = false;
        _CanClose = !isVisible();
        _host.ShowBalloon(text(219), text(220), false);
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
    SaveAction->setEnabled(false);
    mnuSave->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    commitRecipientsEdit();
    const TFaxMessageConverter order = BuildFaxMessageConverter(false);
    TMailObject mail;
    mail.Subject = TComposeFormRules::FieldText(TxtSubject->text(), text(kSubjectPlaceholder));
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
    mnuSave->setEnabled(true);
    // a fax that could not be stored still has unsaved changes
    if (stored)
        _Modified = false;
    else
        SaveAction->setEnabled(true);
    return stored;
}
