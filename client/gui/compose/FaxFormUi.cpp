/*
 * Builds the widget tree of the fax compose form onto a caller-supplied widget and later fills in
 * its language texts. Build must run before Retranslate, because Retranslate dereferences the
 * widgets Build creates and Build leaves every caption empty. Build creates six shared actions
 * first, then the tool bar, the stacked edit rows, the body editors, the fax-state panel and the
 * attachments list in nested splitters, the status bar, floating hint and send-date panels, and
 * finally the menu bar. Tool buttons and several menu items hold no logic of their own: they
 * trigger a shared action and copy its enabled state whenever the action's changed signal fires.
 */
#include "client/gui/compose/FaxFormUi.h"

#include "client/compose/ComposeFormRules.h"
#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/compose/SignatureMenu.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor kNormalColour(0x2F, 0x34, 0x36);
const QColor kHintBoxColour(0xFF, 0xFF, 0xBE);

QString text(int number) { return GetLanguageText(number); }

// The field gets stretch 1, so it takes all spare width. The 110-pixel minimum label width lines
// up the fields of every row in one column. Adding the label and field to the layout reparents
// them to the new panel.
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
    // 54 by 48 is the fixed size toolButton gives each button, so the overlay covers the whole
    // button. The 1.5 inset puts the 1-pixel pen on pixel centres, keeping the frame inside the
    // image (1.5 to 52.5 across, 1.5 to 46.5 down).
    QImage image(54, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Alpha 160 for the frame and 40 for the fill leave the button's own picture visible beneath
    // the pressed overlay.
    painter.setPen(QPen(QColor(0x2F, 0x34, 0x36, 160), 1));
    painter.setBrush(QColor(0x2F, 0x34, 0x36, 40));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 51, 45), 4, 4);
    return image;
}

// The style's pale file and folder pictures read as disabled: these two buttons draw their own, in
// the colours of the enabled pictures beside them.
QImage toolPicture(bool addressBook)
{
    // 32 by 32 matches the size the other toolButton overload asks of the style's pictures, so all
    // tool-bar pictures draw at one size.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2F, 0x34, 0x36);
    if (addressBook) {
        // a blue book with a person on its cover
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(0x2B, 0x6C, 0xB0));
        p.drawRoundedRect(QRectF(6.5, 3.5, 21, 25), 2, 2);
        p.setBrush(QColor(0xF4, 0xF1, 0xE8));
        p.drawRect(QRectF(6.5, 25.5, 21, 3));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(13.5, 8, 7, 7));
        // Qt measures chord angles in sixteenths of a degree, so a span of 180 * 16 draws the
        // upper half of the ellipse, the person's shoulders.
        p.drawChord(QRectF(11, 15, 12, 10), 0, 180 * 16);
    } else {
        // a written page with a green plus
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{5.5, 2.5}, {19.5, 2.5}, {25.5, 8.5}, {25.5, 29.5}, {5.5, 29.5}}));
        p.setPen(QPen(QColor(0x7A, 0x80, 0x85), 1));
        // y runs 11, 15, 19, 23, giving four ruled text lines on the page.
        for (int y = 11; y <= 23; y += 4)
            p.drawLine(QPointF(9, y), QPointF(21, y));
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(0x2E, 0x9B, 0x3C));
        // The circle spans 16.5 to 30.5 on both axes, so it overlaps the page's lower-right corner
        // yet stays inside the 32-pixel image.
        p.drawEllipse(QRectF(16.5, 16.5, 14, 14));
        p.setPen(QPen(Qt::white, 2.4));
        p.drawLine(QPointF(23.5, 19.5), QPointF(23.5, 27.5));
        p.drawLine(QPointF(19.5, 23.5), QPointF(27.5, 23.5));
    }
    return image;
}

// A tool-bar button that runs its action and follows its enabled state.
TFaxBitBtn *toolButton(QWidget *parent, const char *name, QAction *action, const QImage &picture)
{
    auto *b = new TFaxBitBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetShowText(false);
    b->SetPNGImage1(picture);
    b->SetPNGImage2(pressedOverlay());
    b->setFixedSize(54, 48);
    // With a null action the button gets no click link and no state mirroring. Its tooltip and
    // enabled state must then be set directly, as Retranslate does for the settings button.
    if (action) {
        QObject::connect(b, &TFaxBitBtn::clicked, action, &QAction::trigger);
        // changed fires on any change to the action, including text, tooltip and enabled state, so
        // each change re-copies both. Passing b as context ends the connection when the button is
        // destroyed.
        QObject::connect(action, &QAction::changed, b, [b, action] {
            b->setEnabled(action->isEnabled());
            b->setToolTip(action->toolTip());
        });
    }
    return b;
}

TFaxBitBtn *toolButton(QWidget *parent, const char *name, QAction *action, QStyle::StandardPixmap icon)
{
    // Uses the current style's standard picture, rendered at 32 by 32 to match toolPicture.
    return toolButton(parent, name, action, parent->style()->standardIcon(icon).pixmap(32, 32).toImage());
}

// A menu item that runs its action and follows its enabled state, as the action's button does.
QAction *menuItem(QMenu *menu, const char *name, QAction *action)
{
    // The item is a separate action with empty text, filled by Retranslate. Only the enabled state
    // is mirrored from the shared action; its text and tooltip are not.
    QAction *item = menu->addAction(QString());
    item->setObjectName(QString::fromLatin1(name));
    // changed fires only on later changes, so the current enabled state is copied once here.
    item->setEnabled(action->isEnabled());
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
    return item;
}

} // namespace

void TFaxFormUi::Build(QWidget *form)
{
    // Actions must exist before buildToolBar and buildMenus. toolButton treats a null action as
    // "no action", and menuItem would dereference it.
    applyLook(form);
    buildActions(form);
    // This layout must be installed before buildMenus, which fetches it through form->layout() to
    // attach the menu bar.
    auto *main = new QVBoxLayout(form);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    QWidget *toolBar = buildToolBar(form);
    // The row builders parent their widgets to EditBoxPanel, so it must exist before they run.
    EditBoxPanel = new QWidget(form);
    EditBoxPanel->setObjectName(QStringLiteral("EditBoxPanel"));
    auto *edits = new QVBoxLayout(EditBoxPanel);
    edits->setContentsMargins(0, 4, 0, 4);
    edits->setSpacing(0);

    buildSenderRows(edits);
    buildRecipientRows(edits);
    buildDocumentRows(edits);
    buildSendOptions(edits);

    // The body panel returned here is placed by buildFaxState into the horizontal splitter.
    // buildAttachments creates panAttachments before the vertical splitter below adds it.
    QWidget *bodyPanels = buildBodyEditors(form);
    buildAttachments(form);
    buildFaxState(form, bodyPanels);
    // Top pane is the body/fax-state splitter and bottom pane the initially hidden attachments.
    // Stretch 1 in the main layout gives this splitter all spare height.
    splAttachments = new QSplitter(Qt::Vertical, form);
    splAttachments->setObjectName(QStringLiteral("splAttachments"));
    splAttachments->addWidget(UsplFaxState);
    splAttachments->addWidget(panAttachments);

    QWidget *statusBar = buildStatusBar(form);
    main->addWidget(toolBar);
    main->addWidget(EditBoxPanel);
    main->addWidget(splAttachments, 1);
    main->addWidget(statusBar);

    // Floating controls over the form.
    buildHint(form);
    // The hint and date panel are children of the form but outside its layout, so they float over
    // it and start hidden. Their position has to be set wherever they are shown.
    buildSendDatePanel(form);
    // 100 ms interval; the timer is neither started nor connected here.
    tmrFaxesNumberControlTimer = new QTimer(form);
    tmrFaxesNumberControlTimer->setInterval(100);
    buildMenus(form);
}

void TFaxFormUi::applyLook(QWidget *form)
{
    // A pixel size fixes the glyph height in device pixels rather than points.
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(15);
    form->setFont(font);
    QPalette pal = form->palette();
    pal.setColor(QPalette::WindowText, kNormalColour);
    pal.setColor(QPalette::Text, kNormalColour);
    form->setPalette(pal);
}

void TFaxFormUi::buildActions(QWidget *form)
{
    SendAction = new QAction(form);
    CancelAction = new QAction(form);
    SaveAction = new QAction(form);
    FaxNumberAction = new QAction(form);
    AttachAction = new QAction(form);
    PreviewAction = new QAction(form);
    // Object names let each action be looked up by name among the form's children.
    for (auto [action, name] : {std::pair{SendAction, "SendAction"},
                                {CancelAction, "CancelAction"},
                                {SaveAction, "SaveAction"},
                                {FaxNumberAction, "FaxNumberAction"},
                                {AttachAction, "AttachAction"},
                                {PreviewAction, "PreviewAction"}})
        action->setObjectName(QString::fromLatin1(name));
}

QWidget *TFaxFormUi::buildToolBar(QWidget *form)
{
    auto *toolBar = new QWidget(form);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(6, 2, 6, 2);
    btnSend = toolButton(toolBar, "btnSend", SendAction, QStyle::SP_ArrowForward);
    btnCancel = toolButton(toolBar, "btnCancel", CancelAction, QStyle::SP_DialogCancelButton);
    btnPreview = toolButton(toolBar, "btnPreview", PreviewAction, QStyle::SP_FileDialogContentsView);
    btnSave = toolButton(toolBar, "btnSave", SaveAction, QStyle::SP_DialogSaveButton);
    btnAddAttach = toolButton(toolBar, "btnAddAttach", AttachAction, toolPicture(false));
    btnAddressBooks = toolButton(toolBar, "btnAddressBooks", FaxNumberAction, toolPicture(true));
    // Settings is the only tool button without an action.
    btnSettings = toolButton(toolBar, "btnSettings", nullptr, QStyle::SP_FileDialogDetailedView);
    for (TFaxBitBtn *b : {btnSend, btnCancel, btnPreview, btnSave, btnAddAttach, btnAddressBooks})
        tools->addWidget(b);
    // The stretch pushes the settings button to the right edge, apart from the other six.
    tools->addStretch(1);
    tools->addWidget(btnSettings);
    return toolBar;
}

// The sender profile row with the collapsible sender information.
void TFaxFormUi::buildSenderRows(QVBoxLayout *edits)
{
    lblProfile = new QLabel(EditBoxPanel);
    cmbFrom = new QComboBox(EditBoxPanel);
    cmbFrom->setObjectName(QStringLiteral("cmbFrom"));
    UbtnShowSenderInfo = new QToolButton(EditBoxPanel);
    UbtnShowSenderInfo->setObjectName(QStringLiteral("UbtnShowSenderInfo"));
    // Checkable with a down arrow. Nothing here links its toggle to UpnlProfileInfo, which starts
    // hidden.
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
    // Left margin 118 is the row margin 8 plus the 110-pixel label width, so the sender grid
    // starts under the field column of the rows above.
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
    // Row is i / 2 and column (i % 2) * 2, giving two label/edit pairs per grid row. For example,
    // i = 3 (fax number) lands in row 1, columns 2 and 3, and i = 4 (mobile) in row 2, columns 0
    // and 1. The "* 1" changes nothing.
    for (int i = 0; i < 5; ++i) {
        senderRows[i].second->setObjectName(QString::fromLatin1(senderNames[i]));
        info->addWidget(senderRows[i].first, i / 2 * 1, (i % 2) * 2);
        info->addWidget(senderRows[i].second, i / 2 * 1, (i % 2) * 2 + 1);
    }
    UpnlProfileInfo->hide();
    fromLayout->addWidget(UpnlProfileInfo);
    edits->addWidget(pnlFrom);
}

void TFaxFormUi::buildRecipientRows(QVBoxLayout *edits)
{
    lblAnFax = new QLabel(EditBoxPanel);
    txtFaxNr = new QLineEdit(EditBoxPanel);
    txtFaxNr->setObjectName(QStringLiteral("txtFaxNr"));
    btnRecipientEdit = new QToolButton(EditBoxPanel);
    btnRecipientEdit->setObjectName(QStringLiteral("btnRecipientEdit"));
    btnRecipientEdit->setText(QStringLiteral("..."));
    pnlRecipients = row(EditBoxPanel, lblAnFax, txtFaxNr, btnRecipientEdit);
    pnlRecipients->setObjectName(QStringLiteral("pnlRecipients"));
    edits->addWidget(pnlRecipients);

    // The recipients list box opens in the rows, directly below the edit, and moves the rows below
    // it down: lying over them it caught the clicks meant for them.
    lstFaxNr = new QListWidget(EditBoxPanel);
    lstFaxNr->setObjectName(QStringLiteral("lstFaxNr"));
    // Extended selection allows several numbers to be picked with Shift or Ctrl. The custom policy
    // suppresses the default context menu and emits customContextMenuRequested instead.
    lstFaxNr->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFaxNr->setContextMenuPolicy(Qt::CustomContextMenu);
    lstFaxNr->hide();
    // The layout has no parent until addLayout adopts it into the edit rows.
    lstFaxNrRow = new QHBoxLayout;
    lstFaxNrRow->addWidget(lstFaxNr);
    edits->addLayout(lstFaxNrRow);
}

// Subject, cover sheet and enclosure.
void TFaxFormUi::buildDocumentRows(QVBoxLayout *edits)
{
    lblBetreff = new QLabel(EditBoxPanel);
    TxtSubject = new QLineEdit(EditBoxPanel);
    TxtSubject->setObjectName(QStringLiteral("TxtSubject"));
    // QLineEdit truncates typed or pasted subject text beyond this limit.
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
}

void TFaxFormUi::buildSendOptions(QVBoxLayout *edits)
{
    lblSendOption = new QLabel(EditBoxPanel);
    cmbSendOptions = new QComboBox(EditBoxPanel);
    cmbSendOptions->setObjectName(QStringLiteral("cmbSendOptions"));
    // Three entries with empty texts; neither this method nor Retranslate names them, so only
    // their count is fixed here.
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
    // The three controls share one zero-margin widget so row() treats them as a single field in
    // the aligned column.
    pnlSendOptions = row(EditBoxPanel, lblSendOption, sendOptions);
    // The remaining-time label and the date button start hidden, so the combo box initially has
    // the field to itself.
    redSendRemainingTime->hide();
    spbChooseSendDate->hide();
    edits->addWidget(pnlSendOptions);
}

// The plain and the rich body editor; one of them shows.
QWidget *TFaxFormUi::buildBodyEditors(QWidget *form)
{
    auto *bodyPanels = new QWidget(form);
    auto *bodyLayout = new QVBoxLayout(bodyPanels);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    UpnlFaxTextNormal = new QWidget(bodyPanels);
    UpnlFaxTextNormal->setObjectName(QStringLiteral("UpnlFaxTextNormal"));
    auto *normalLayout = new QVBoxLayout(UpnlFaxTextNormal);
    normalLayout->setContentsMargins(0, 0, 0, 0);
    UmTxtFax = new QPlainTextEdit(UpnlFaxTextNormal);
    UmTxtFax->setObjectName(QStringLiteral("UmTxtFax"));
    UmTxtFax->setMinimumHeight(62);
    normalLayout->addWidget(UmTxtFax);
    UpnlFaxTextRTF = new QWidget(bodyPanels);
    UpnlFaxTextRTF->setObjectName(QStringLiteral("UpnlFaxTextRTF"));
    auto *richLayout = new QVBoxLayout(UpnlFaxTextRTF);
    richLayout->setContentsMargins(0, 0, 0, 0);
    RichEditor = new TRichTextEditor(UpnlFaxTextRTF, true);
    // RETxtFax is the editor inside RichEditor. The signature menu acts on it, and the two
    // connections route the editor's signature clicks to that menu.
    RETxtFax = RichEditor->editor();
    Signatures = new TSignatureMenu(form, RETxtFax);
    QObject::connect(RichEditor, &TRichTextEditor::addSignatureClicked, Signatures,
                     &TSignatureMenu::btnAddSignatureClick);
    QObject::connect(RichEditor, &TRichTextEditor::signatureFieldClicked, Signatures, &TSignatureMenu::CreateSignature);
    richLayout->addWidget(RichEditor);
    // Both panels sit in one layout; with the rich panel hidden, the plain editor fills the body
    // area until one is swapped for the other.
    UpnlFaxTextRTF->hide();
    bodyLayout->addWidget(UpnlFaxTextNormal);
    bodyLayout->addWidget(UpnlFaxTextRTF);
    return bodyPanels;
}

void TFaxFormUi::buildAttachments(QWidget *form)
{
    panAttachments = new QWidget(form);
    panAttachments->setObjectName(QStringLiteral("panAttachments"));
    auto *attachLayout = new QVBoxLayout(panAttachments);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    lvAttachments = new QTreeWidget(panAttachments);
    lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
    // Widths 386 + 90 + 193 give 669 pixels. Retranslate sets the three headers from texts 29, 30
    // and 31.
    lvAttachments->setColumnCount(3);
    lvAttachments->setColumnWidth(0, 386);
    lvAttachments->setColumnWidth(1, 90);
    lvAttachments->setColumnWidth(2, 193);
    // Without root decoration the items have no branch indent and read as a flat list.
    lvAttachments->setRootIsDecorated(false);
    lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    attachLayout->addWidget(lvAttachments);
    // While hidden, the vertical splitter gives all height to the body/fax-state pane.
    panAttachments->hide();
}

// The order state of a sent fax, right of the body.
void TFaxFormUi::buildFaxState(QWidget *form, QWidget *bodyPanels)
{
    UsplFaxState = new QSplitter(Qt::Horizontal, form);
    UsplFaxState->setObjectName(QStringLiteral("UsplFaxState"));
    UpnlFaxState = new QWidget(UsplFaxState);
    UpnlFaxState->setObjectName(QStringLiteral("UpnlFaxState"));
    auto *stateLayout = new QVBoxLayout(UpnlFaxState);
    UlblFaxStateLabel = new QLabel(UpnlFaxState);
    UlblFaxStateLabel->setObjectName(QStringLiteral("UlblFaxStateLabel"));
    UlblFaxState = new QLabel(UpnlFaxState);
    UlblFaxState->setObjectName(QStringLiteral("UlblFaxState"));
    UlblFaxState->setWordWrap(true);
    stateLayout->addWidget(UlblFaxStateLabel);
    stateLayout->addWidget(UlblFaxState);
    stateLayout->addStretch(1);
    UsplFaxState->addWidget(bodyPanels);
    UsplFaxState->addWidget(UpnlFaxState);
    // Index 0 is the body panel, so on resize the extra width goes to the body rather than the
    // state panel.
    UsplFaxState->setStretchFactor(0, 1);
    UpnlFaxState->hide();
}

QWidget *TFaxFormUi::buildStatusBar(QWidget *form)
{
    auto *statusBar = new QWidget(form);
    statusBar->setObjectName(QStringLiteral("sbStatusBar"));
    auto *status = new QHBoxLayout(statusBar);
    status->setContentsMargins(3, 1, 3, 1);
    sbPanel0 = new QLabel(statusBar);
    sbPanel0->setFixedWidth(22);
    sbStateIcon = new QLabel(statusBar);
    // A 16-pixel style picture, hidden until a state needs it.
    sbStateIcon->setPixmap(form->style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
    sbStateIcon->hide();
    sbStateText = new QLabel(statusBar);
    sbStateText->setObjectName(QStringLiteral("sbStateText"));
    status->addWidget(sbPanel0);
    status->addWidget(sbStateIcon);
    status->addWidget(sbStateText, 1);
    return statusBar;
}

void TFaxFormUi::buildHint(QWidget *form)
{
    UHint = new QLabel(form);
    UHint->setObjectName(QStringLiteral("UHint"));
    // Auto-fill is needed for the Window colour to be painted; otherwise the label is transparent
    // over the form.
    UHint->setAutoFillBackground(true);
    UHint->setFrameShape(QFrame::Box);
    UHint->setMargin(4);
    QPalette hintPal = UHint->palette();
    hintPal.setColor(QPalette::Window, kHintBoxColour);
    UHint->setPalette(hintPal);
    UHint->hide();
}

void TFaxFormUi::buildSendDatePanel(QWidget *form)
{
    UpnlSendDateTime = new QFrame(form);
    UpnlSendDateTime->setObjectName(QStringLiteral("UpnlSendDateTime"));
    UpnlSendDateTime->setFrameShape(QFrame::Box);
    UpnlSendDateTime->setAutoFillBackground(true);
    auto *dateLayout = new QVBoxLayout(UpnlSendDateTime);
    UmcSendDate = new QCalendarWidget(UpnlSendDateTime);
    UmcSendDate->setObjectName(QStringLiteral("UmcSendDate"));
    UlblSendTime = new QLabel(UpnlSendDateTime);
    UmedSendTime = new QLineEdit(UpnlSendDateTime);
    UmedSendTime->setObjectName(QStringLiteral("UmedSendTime"));
    // '9' allows but does not require a digit, and ";_" shows empty positions as underscores. The
    // mask limits characters, not values, so 99:99 passes it.
    UmedSendTime->setInputMask(QStringLiteral("99:99;_"));
    dateLayout->addWidget(UmcSendDate);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(UlblSendTime);
    timeRow->addWidget(UmedSendTime);
    dateLayout->addLayout(timeRow);
    UpnlSendDateTime->hide();
}

void TFaxFormUi::buildMenus(QWidget *form)
{
    auto *bar = new QMenuBar(form);
    // setMenuBar puts the bar above all layout items without taking a slot; it needs the layout
    // Build created.
    form->layout()->setMenuBar(bar);
    mnuFile = bar->addMenu(QString());
    mnuSave = menuItem(mnuFile, "mnuSave", SaveAction);
    mnuSend = menuItem(mnuFile, "mnuSend", SendAction);
    // The shared action itself is added, so this entry shows its text, tooltip and enabled state
    // directly, unlike the menuItem copies.
    mnuFile->addAction(AttachAction);
    mnuFile->addSeparator();
    // Close, settings and address-books items are plain actions not connected to anything here.
    mnuClose = mnuFile->addAction(QString());
    mnuTools = bar->addMenu(QString());
    mnuSettings = mnuTools->addAction(QString());
    mnuAddressBooks = mnuTools->addAction(QString());
    mnuAddressBooks->setObjectName(QStringLiteral("mnuAddressBooks"));
    mnuView = bar->addMenu(QString());
    mnuPreview = menuItem(mnuView, "mnuPreview", PreviewAction);
    mnuEnclosure = mnuView->addAction(QString());
    mnuEnclosure->setObjectName(QStringLiteral("mnuEnclosure"));
    mnuEnclosure->setCheckable(true);
    mnuHelp = bar->addMenu(QString());
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // InfoAction and UserGuideAction are put in no menu here. mnuUserGuide is a separate item,
    // though Retranslate gives both the text 80.
    InfoAction = new QAction(form);
    InfoAction->setObjectName(QStringLiteral("InfoAction"));
    UserGuideAction = new QAction(form);
    UserGuideAction->setObjectName(QStringLiteral("UserGuideAction"));
    mnuUserGuide = mnuHelp->addAction(QString());
    mnuUserGuide->setObjectName(QStringLiteral("mnuUserGuide"));
    mnuAbout = mnuHelp->addAction(QString());
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    // Created empty; no items are added here.
    PopupFaxAn = new QMenu(form);
}

void TFaxFormUi::Retranslate()
{
    // Every member used here must already exist, so this can run only after Build. It can run
    // again to refresh all captions.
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
    mnuAbout->setText(text(421));
    InfoAction->setText(text(23));
    mnuUserGuide->setText(text(80));
    UserGuideAction->setText(text(80));
    // Tool-button tooltips are set directly here and again through the actions below.
    btnCancel->setToolTip(text(3));
    btnAddressBooks->setToolTip(text(20009));
    btnSave->setToolTip(text(20011));
    btnSettings->setToolTip(text(13));
    btnPreview->setToolTip(text(20001));
    btnSend->setToolTip(text(20008));
    AttachAction->setText(text(20010));
    AttachAction->setToolTip(text(20010));
    SendAction->setText(text(179));
    // Setting an action's tooltip emits changed, and toolButton's connection rewrites the button's
    // tooltip from it. The texts must therefore match those set on the buttons above, for example
    // 20008 for send. btnAddAttach receives its tooltip 20010 only this way.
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
    // The header labels are set after the column count of 3 fixed in buildAttachments, and they
    // follow the text order 29, 30, 31.
    lvAttachments->setHeaderLabels({text(29), text(30), text(31)});
    UlblFaxStateLabel->setText(text(281));
}
