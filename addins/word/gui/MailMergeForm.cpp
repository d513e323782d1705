/*
 * Builds and drives the mail-merge fax window. TMailMergeFormUi::Build lays out menus, two tab
 * pages of field rows, buttons and a status line, and the form then fills in language texts and
 * connects the signals. Each row offers a fixed value, a merge-field choice and a "mapped" check
 * box that decides which of the two is shown and used. A send runs in two phases:
 * SendActionExecute checks the choices and creates the run's files, a TMailMergeThread merges the
 * records, and mergeEnded either ends the run or hands the jobs to a TSendFaxThread. Cancel and
 * close only ask the threads to stop; m_running, m_files and m_closeWhenDone carry the run's state
 * until the threads' finished signals arrive.
 */
#include "addins/word/gui/MailMergeForm.h"

#include "addins/word/MailMergeRun.h"
#include "addins/word/MailMergeTemplateLists.h"
#include "addins/word/MailMergeThread.h"
#include "addins/word/SendFaxThread.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/WInfo.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "commons_clients/texts/TextHelpers.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/WordHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// The caption of the held-fax box, a text of the window's own.
constexpr int kTextHeld = 90650;
// Formatted with the work folder when no run files could be created there.
constexpr int kTextNoFolder = 90552;
constexpr int kTextCancelled = 90704;
// Formatted with the number of jobs already handed to the client; hostLost always passes 0.
constexpr int kTextStartAgain = 90707;

QString text(int number) { return GetLanguageText(number); }
// Row captions get a trailing " :", so a text "Subject" shows as "Subject :".
QString labelText(int number) { return GetLanguageText(number) + QStringLiteral(" :"); }

// Reads a setting; a store that cannot be read gives the fallback.
template <typename T, typename F> T setting(F getter, T fallback)
{
    // Only std::exception is caught; any other exception from the getter still propagates to the
    // caller.
    try {
        return getter();
    } catch (const std::exception &) {
        return fallback;
    }
}

int selectedId(const QComboBox *list, int none)
{
    // With no selection the caller's `none` value is returned instead of item data; an empty
    // template list gives the -5 that Choices passes on.
    return list->currentIndex() < 0 ? none : list->currentData().toInt();
}

void selectById(QComboBox *list, int id)
{
    const int index = list->findData(id);
    // An unknown id falls back to the first entry; an empty list ends with no selection (-1).
    list->setCurrentIndex(index >= 0 ? index : (list->count() > 0 ? 0 : -1));
}

QAction *namedAction(QWidget *form, const char *name)
{
    // Owned by the form; its text is set later in the constructor.
    auto *action = new QAction(form);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QToolButton *actionButton(QWidget *form, const char *name, QAction *action)
{
    auto *button = new QToolButton(form);
    button->setObjectName(QString::fromLatin1(name));
    // The default action gives the button its text and enabled state, so disabling SendAction
    // disables the menu item and the button together.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// Object names of each row's controls, in row order, and the name of its automatic field.
struct RowSpec
{
    // BuildRow reads kRowSpecs[i] by row index, so entries must stay in the order of the
    // TMailMergeForm row constants. `fixed` names the fixed-value widget, and `automatic` is the
    // merge-field name FormShow looks for to map the row by itself.
    const char *label, *fixed, *field, *mapped, *automatic;
};
// Sixteen rows; BuildPages reads one entry for every index below kRowCount.
const RowSpec kRowSpecs[] = {
    {"LblReceiverFax", "TxtReceiverFax", "CboReceiverFax", "ChkReceiverFax", "ReceiverFax"},
    {"LblReceiverName", "TxtReceivername", "CboReceiverName", "ChkReceiverName", "ReceiverName"},
    {"lblReceiverCompany", "TxtReceiverCompany", "CboReceiverCompany", "ChkReceiverCompany", "ReceiverCompany"},
    {"LblReceiverTel", "TxtReceiverTel", "CboReceiverTel", "ChkReceiverTel", "ReceiverTelephone"},
    {"LblSenderName", "txtSenderName", "CboSenderName", "ChkSenderName", "SenderName"},
    {"LblSenderCompany", "TxtSenderCompany", "CboSenderCompany", "ChkSenderCompany", "SenderCompany"},
    {"LblSenderTel", "TxtSenderTel", "CboSenderTel", "ChkSenderTel", "SenderTelephone"},
    {"LblSenderFax", "TxtSenderFax", "CboSenderFax", "ChkSenderFax", "SenderFax"},
    {"LblSubject", "TxtSubject", "CboSubject", "ChkSubject", "Subject"},
    {"LblText", "MemoText", "CboText", "ChkText", "BodyText"},
    {"LblTemplate", "CboTemplateCustom", "cboTemplate", "ChkTemplate", "Template"},
    {"LblEnclosure", "cboEnclosureCustom", "cboEnclosure", "ChkEnclosure", "Enclosure"},
    {"RadQualitaet", "qualityBox", "cboQuality", "chkQuality", "Quality"},
    {"chkZustellung", "delayBox", "CboDelay", "ChkDelay", "Delay"},
    {"chkVersandNachricht", "sentBox", "cboSentNotification", "chkSentNotification", "SentNotification"},
    {"chkFehlerNachricht", "errorBox", "cboErrorNotification", "chkErrorNotification", "ErrorNotification"},
};

// A borderless box in a grid cell that lines up several controls.
template <typename Layout> Layout *cellBox(QWidget *box)
{
    auto *layout = new Layout(box);
    // Zero margins keep the nested controls aligned with plain controls in the other grid cells.
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A new control with its object name.
template <typename Control, typename... Arguments> Control *named(const char *name, Arguments &&...arguments)
{
    auto *control = new Control(std::forward<Arguments>(arguments)...);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Two controls side by side in a grid cell.
template <typename First, typename Second> QWidget *pairBox(QWidget *page, First *&first, Second *&second)
{
    // Both pointers are written through references, so the caller's members are set; the trailing
    // stretch keeps the pair on the left.
    auto *box = new QWidget(page);
    auto *layout = cellBox<QHBoxLayout>(box);
    first = new First(box);
    second = new Second(box);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch();
    return box;
}

} // namespace

// Order matters: the menus come first because they create the actions that BuildButtons binds to.
// The other parts stack top to bottom in the order they are added.
void TMailMergeFormUi::Build(QWidget *form)
{
    auto *outer = new QVBoxLayout(form);
    BuildMenus(form, outer);
    LblHeader = new QLabel(form);
    LblHeader->setObjectName("LblHeader");
    // Long messages (Writer's reasons, in German above all) wrap instead of widening the window.
    LblHeader->setWordWrap(true);
    outer->addWidget(LblHeader);
    BuildPages(form, outer);
    BuildButtons(form, outer);
    BuildStatusLine(form, outer);
}

void TMailMergeFormUi::BuildMenus(QWidget *form, QVBoxLayout *outer)
{
    // The actions are created without text; the form's constructor sets it from language texts.
    SendAction = namedAction(form, "SendAction");
    CancelAction = namedAction(form, "CancelAction");
    GuideAction = namedAction(form, "GuideAction");
    InfoAction = namedAction(form, "InfoAction");
    auto *menuBar = new QMenuBar(form);
    outer->setMenuBar(menuBar);
    mnuFile = menuBar->addMenu(QString());
    mnuFile->addAction(SendAction);
    mnuFile->addAction(CancelAction);
    mnuHelp = menuBar->addMenu(QString());
    mnuHelp->addAction(GuideAction);
    mnuHelp->addAction(InfoAction);
    // No guide ships with the add-in.
    GuideAction->setEnabled(false);
    GuideAction->setVisible(false);
}

void TMailMergeFormUi::BuildPages(QWidget *form, QVBoxLayout *outer)
{
    pages = new QTabWidget(form);
    outer->addWidget(pages);
    auto *fieldsPage = new QWidget;
    fieldsPage->setObjectName("TabSheet1");
    auto *optionsPage = new QWidget;
    optionsPage->setObjectName("TabSheet2");
    pages->addTab(fieldsPage, QString());
    pages->addTab(optionsPage, QString());
    auto *fieldsGrid = new QGridLayout(fieldsPage);
    auto *optionsLayout = new QVBoxLayout(optionsPage);
    auto *optionsHeading = new QLabel(optionsPage);
    optionsHeading->setObjectName("lblAllgemein");
    optionsLayout->addWidget(optionsHeading);
    auto *optionsGrid = new QGridLayout;
    optionsLayout->addLayout(optionsGrid);
    optionsLayout->addStretch();

    // Rows from rEnclosure onward go on the options page, with grid rows restarting at 0:
    // rEnclosure lands in options row 0 and rErrorNotification in row 4. Earlier rows use their
    // own index on the fields page.
    for (int i = 0; i < TMailMergeForm::kRowCount; ++i) {
        const bool option = i >= TMailMergeForm::rEnclosure;
        if (option)
            BuildRow(i, optionsPage, optionsGrid, i - TMailMergeForm::rEnclosure);
        else
            BuildRow(i, fieldsPage, fieldsGrid, i);
    }
    // Column 1 holds the fixed and field widgets and takes the spare width.
    fieldsGrid->setColumnStretch(1, 1);
    optionsGrid->setColumnStretch(1, 1);
}

// Rows are appended in index order, so m_ui.rows[i] matches row constant i only because BuildPages
// calls this for 0, 1, 2 … in turn.
void TMailMergeFormUi::BuildRow(int i, QWidget *page, QGridLayout *grid, int gridRow)
{
    const RowSpec &spec = kRowSpecs[i];
    TMailMergeFieldRow row;
    row.automaticName = QString::fromLatin1(spec.automatic);
    row.label = new QLabel(page);
    row.label->setObjectName(spec.label);
    QWidget *fixedWidget = BuildFixedValue(i, page);
    // The text row's fixed widget is an unnamed container; the memo inside it carries the name
    // "MemoText".
    if (i != TMailMergeForm::rText)
        fixedWidget->setObjectName(spec.fixed);
    // The check boxes of these options name them.
    if (i == TMailMergeForm::rDelay || i == TMailMergeForm::rSentNotification ||
        i == TMailMergeForm::rErrorNotification)
        row.label->hide();
    row.fixed = fixedWidget;
    row.field = new QComboBox(page);
    row.field->setObjectName(spec.field);
    row.mapped = new QCheckBox(page);
    row.mapped->setObjectName(spec.mapped);
    grid->addWidget(row.label, gridRow, 0, Qt::AlignTop);
    // The fixed widget and the field combo share column 1; UpdateControls shows only one of them,
    // except on the text row.
    grid->addWidget(fixedWidget, gridRow, 1);
    if (i == TMailMergeForm::rText) {
        // The combo moves into the text box above the memo. The cast relies on BuildTextBox giving
        // that box a QVBoxLayout.
        row.field->setParent(fixedWidget);
        qobject_cast<QVBoxLayout *>(fixedWidget->layout())->insertWidget(0, row.field);
    } else {
        grid->addWidget(row.field, gridRow, 1);
    }
    grid->addWidget(row.mapped, gridRow, 2, Qt::AlignTop);
    rows.append(row);
}

QWidget *TMailMergeFormUi::BuildFixedValue(int i, QWidget *page)
{
    // Widgets read later by name are kept in members. Rows that fall through to the default branch
    // get a plain line edit, reached afterwards through rows[i].fixed.
    switch (i) {
    case TMailMergeForm::rText:
        return BuildTextBox(page);
    case TMailMergeForm::rTemplate:
        CboTemplateCustom = new QComboBox(page);
        return CboTemplateCustom;
    case TMailMergeForm::rEnclosure:
        cboEnclosureCustom = new QComboBox(page);
        return cboEnclosureCustom;
    case TMailMergeForm::rQuality:
        // pairBox fills qualityLow and qualityHigh; FormShow and Choices treat them as an
        // either/or pair.
        return pairBox(page, qualityLow, qualityHigh);
    case TMailMergeForm::rDelay:
        return BuildDelayBox(page);
    case TMailMergeForm::rSentNotification:
        return pairBox(page, chkVersandNachricht, ChkStatusOK_PDF);
    case TMailMergeForm::rErrorNotification:
        chkFehlerNachricht = new QCheckBox(page);
        return chkFehlerNachricht;
    default: {
        auto *edit = new QLineEdit(page);
        if (i == TMailMergeForm::rReceiverFax)
            TxtReceiverFax = edit;
        if (i == TMailMergeForm::rSubject)
            TxtSubject = edit;
        return edit;
    }
    }
}

QWidget *TMailMergeFormUi::BuildTextBox(QWidget *page)
{
    // The field choice sits above the memo, which stays in view (disabled) while mapped.
    auto *box = new QWidget(page);
    auto *layout = cellBox<QVBoxLayout>(box);
    MemoText = named<QPlainTextEdit>("MemoText", box);
    // Tab moves focus to the next control instead of typing a tab into the memo.
    MemoText->setTabChangesFocus(true);
    MemoText->setFixedHeight(80);
    layout->addWidget(MemoText);
    return box;
}

QWidget *TMailMergeFormUi::BuildDelayBox(QWidget *page)
{
    auto *box = new QWidget(page);
    auto *layout = cellBox<QHBoxLayout>(box);
    chkZustellung = named<QCheckBox>("chkZustellung", box);
    chkWartend = named<QCheckBox>("chkWartend", box);
    txtZustellTage = new QSpinBox(box);
    // The day count moves the date picker to today plus that many days, through the connection
    // made in the constructor.
    txtZustellTage->setRange(0, 365);
    DateTimePicker = new QDateEdit(QDate::currentDate(), box);
    DateTimePicker->setDisplayFormat("ddd, dd.MM yyyy");
    // The delivery time is free text, passed on as typed in Choices().delayTime.
    txtZustellTime = new QLineEdit(QStringLiteral("11:59"), box);
    txtZustellTime->setFixedWidth(60);
    auto *forDays = named<QLabel>("lblForDays", box);
    auto *days = named<QLabel>("lblTage", box);
    auto *until = named<QLabel>("lblBis", box);
    for (QWidget *widget : std::initializer_list<QWidget *>{chkZustellung, chkWartend, forDays, txtZustellTage, days,
                                                            until, DateTimePicker, txtZustellTime})
        layout->addWidget(widget);
    layout->addStretch();
    return box;
}

void TMailMergeFormUi::BuildButtons(QWidget *form, QVBoxLayout *outer)
{
    // The leading stretch pushes Send and Cancel to the right edge.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSend = actionButton(form, "btnSend", SendAction);
    btnCancel = actionButton(form, "btnCancel", CancelAction);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
}

void TMailMergeFormUi::BuildStatusLine(QWidget *form, QVBoxLayout *outer)
{
    auto *status = new QHBoxLayout;
    LblStatus = new QLabel(form);
    LblStatus->setObjectName("LblStatus");
    LblStatus->setWordWrap(true);
    ProgBar = new QProgressBar(form);
    // The label takes the spare width and wraps; the progress bar keeps its natural width.
    status->addWidget(LblStatus, 1);
    status->addWidget(ProgBar);
    outer->addLayout(status);
}

TMailMergeLinks TMailMergeLinks::Real()
{
    // The live client-process, messenger and wait-clock objects. TSendFaxThread holds plain
    // references to them, so the form keeps these shared pointers alive for as long as that thread
    // runs.
    return {std::make_shared<TClientProcesses>(), std::make_shared<TClientMessenger>(),
            std::make_shared<TRealWaitClock>()};
}

TMailMergeForm::TMailMergeForm(IWordHost &wordApp, QWidget *owner, TMailMergeLinks links)
    : TQuorvaneForm(owner), WordApp(wordApp), m_links(std::move(links))
{
    setObjectName(QStringLiteral("MailMergeForm"));
    SetShowCollapseButton(false);
    SetShowExpandButton(false);
    // Every control must exist before the texts and connections below touch it.
    m_ui.Build(this);

    setWindowTitle(text(66));
    m_ui.pages->setTabText(0, text(26));
    m_ui.pages->setTabText(1, text(27));
    // One text number per row from rReceiverFax to rEnclosure, in row order; the loop reads
    // labels[i] for each of those twelve rows.
    const int labels[] = {24, 14, 15, 16, 28, 17, 18, 19, 25, 64, 150, 20047};
    for (int i = 0; i <= rEnclosure; ++i)
        m_ui.rows[i].label->setText(labelText(labels[i]));
    m_ui.rows[rQuality].label->setText(text(34));
    m_ui.qualityLow->setText(text(35));
    m_ui.qualityHigh->setText(text(36));
    m_ui.chkZustellung->setText(text(38));
    m_ui.chkWartend->setText(text(kTextHeld));
    // Found by the object names given in BuildDelayBox; a renamed label would make findChild
    // return null here.
    findChild<QLabel *>("lblForDays")->setText(text(39));
    findChild<QLabel *>("lblTage")->setText(text(40));
    findChild<QLabel *>("lblBis")->setText(text(41));
    // Day names in the language the user chose.
    m_ui.DateTimePicker->setLocale(GetLanguageLocale());
    m_ui.chkVersandNachricht->setText(text(20006));
    m_ui.ChkStatusOK_PDF->setText(text(20038));
    m_ui.chkFehlerNachricht->setText(text(20007));
    // All rows share one caption for their mapped check box.
    for (TMailMergeFieldRow &row : m_ui.rows)
        row.mapped->setText(text(82));
    findChild<QLabel *>("lblAllgemein")->setText(text(33));
    m_ui.LblHeader->setText(text(65));
    m_ui.SendAction->setText(text(21));
    m_ui.CancelAction->setText(text(3));
    m_ui.mnuFile->setTitle(text(1));
    m_ui.InfoAction->setText(text(23));
    m_ui.GuideAction->setText(text(80));
    m_ui.mnuHelp->setTitle(text(81));
    m_ui.LblStatus->setText(text(37));

    // Toggling a row's mapping re-runs UpdateControls; picking another field re-colours the
    // combos.
    for (TMailMergeFieldRow &row : m_ui.rows) {
        connect(row.mapped, &QCheckBox::toggled, this, &TMailMergeForm::UpdateControls);
        connect(row.field, &QComboBox::currentIndexChanged, this, &TMailMergeForm::ShowSelectedFields);
    }
    connect(m_ui.CboTemplateCustom, &QComboBox::currentIndexChanged, this, &TMailMergeForm::UpdateControls);
    connect(m_ui.chkZustellung, &QCheckBox::toggled, this, &TMailMergeForm::chkZustellungClick);
    connect(m_ui.chkWartend, &QCheckBox::toggled, this, &TMailMergeForm::chkZustellungClick);
    connect(m_ui.chkVersandNachricht, &QCheckBox::toggled, this, &TMailMergeForm::UpdateControls);
    // The date follows the day count, e.g. 3 sets it to three days from today; editing the date
    // afterwards does not change the count back.
    connect(m_ui.txtZustellTage, &QSpinBox::valueChanged, this,
            [this](int days) { m_ui.DateTimePicker->setDate(QDate::currentDate().addDays(days)); });
    connect(m_ui.SendAction, &QAction::triggered, this, &TMailMergeForm::SendActionExecute);
    connect(m_ui.CancelAction, &QAction::triggered, this, &TMailMergeForm::CancelActionExecute);
    connect(m_ui.InfoAction, &QAction::triggered, this, [this] {
        TWInfo info(this);
        ShowModal(&info);
    });

    // The lists must be filled before the defaults are selected; selectById falls back to the
    // first entry when the default id is not listed.
    LoadTemplateLists();
    selectById(m_ui.CboTemplateCustom, _defaultTemplatesID);
    selectById(m_ui.cboEnclosureCustom, _defaultEnclosuresID);
}

// Each running thread is stopped and waited for before its owner's members go away.
TMailMergeForm::~TMailMergeForm()
{
    // Owners keep a sending form; this is the last guard against freeing it under its threads.
    if (m_merge) {
        m_merge->Cancel();
        m_merge->wait();
        // Nothing of this run is handed over any more.
        m_files.Remove();
    }
    if (m_thread) {
        m_thread->Cancel();
        m_thread->wait();
    }
}

void TMailMergeForm::LoadTemplateLists()
{
    // The client refreshes its template list first.
    m_links.messenger->Send(kWmQuorvaneLoadTemplatesAndExtensions, 0, 0, TSendFaxThread::kLoadListsTimeoutMs);
    QString folder;
    // A failing or empty templates folder leaves the path empty, so Load gets no file at all.
    try {
        folder = GetTemplatesFolder();
    } catch (const std::exception &) {
    }
    // -5 and -4 are the defaults used when the settings store cannot be read; they are the same
    // values selectedId and UpdateControls use for the template and enclosure lists.
    const TMailMergeTemplateLists lists =
        TMailMergeTemplateLists::Load(folder.isEmpty() ? QString() : folder + QStringLiteral("FaxTemplates.xml"),
                                      setting<int>([] { return GetDefaultTemplateClient(); }, -5),
                                      setting<int>([] { return GetDefaultEnclosuTemplate(); }, -4));
    m_ui.CboTemplateCustom->clear();
    for (const TTemplateEntry &entry : lists.templates)
        m_ui.CboTemplateCustom->addItem(entry.text, entry.id);
    m_ui.cboEnclosureCustom->clear();
    for (const TTemplateEntry &entry : lists.enclosures)
        m_ui.cboEnclosureCustom->addItem(entry.text, entry.id);
    _defaultTemplatesID = lists.defaultTemplatesID;
    _defaultEnclosuresID = lists.defaultEnclosuresID;
}

// Every row gets the same field list with its first name selected. An empty list leaves no
// selection, so selectedId-style checks and ShowSelectedFields see index -1.
void TMailMergeForm::SetFieldNames(const QStringList &names)
{
    for (TMailMergeFieldRow &row : m_ui.rows) {
        row.field->clear();
        row.field->addItems(names);
        row.field->setCurrentIndex(names.isEmpty() ? -1 : 0);
    }
}

void TMailMergeForm::FormShow()
{
    for (TMailMergeFieldRow &row : m_ui.rows) {
        // MatchFixedString compares the whole name, ignoring case, so a source field "receiverfax"
        // maps the ReceiverFax row and ticks its box. A name not found leaves the row as it was.
        const int index = row.field->findText(row.automaticName, Qt::MatchFixedString);
        if (index >= 0) {
            row.field->setCurrentIndex(index);
            row.mapped->setChecked(true);
        }
    }
    // These rows fall through to the default branch of BuildFixedValue, so their fixed widget is a
    // QLineEdit and the cast succeeds.
    qobject_cast<QLineEdit *>(m_ui.rows[rSenderCompany].fixed)
        ->setText(setting<QString>([] { return GetSenderCompany(); }, {}));
    qobject_cast<QLineEdit *>(m_ui.rows[rSenderTel].fixed)
        ->setText(setting<QString>([] { return GetSenderTelephone(); }, {}));
    qobject_cast<QLineEdit *>(m_ui.rows[rSenderFax].fixed)
        ->setText(setting<QString>([] { return GetSenderFax(); }, {}));
    qobject_cast<QLineEdit *>(m_ui.rows[rSenderName].fixed)
        ->setText(setting<QString>([] { return GetSenderName(); }, {}));
    m_ui.chkVersandNachricht->setChecked(setting<bool>([] { return GetSendStatusMailWhenOK(); }, false));
    m_ui.chkFehlerNachricht->setChecked(setting<bool>([] { return GetSendStatusMailWhenError(); }, true));
    m_ui.ChkStatusOK_PDF->setChecked(setting<bool>([] { return GetSendStatusMailWhenOK_PDF(); }, true));
    (setting<int>([] { return GetSendQualitaet(); }, 1) == 0 ? m_ui.qualityLow : m_ui.qualityHigh)->setChecked(true);
    // The three refreshes bring visibility, colours and delay controls in line with the values
    // just loaded.
    UpdateControls();
    ShowSelectedFields();
    chkZustellungClick();
}

void TMailMergeForm::ShowSelectedFields()
{
    // Only the field-page rows and the enclosure row are coloured; the remaining option rows keep
    // their default look. The colour follows whether a field is selected, not whether the row is
    // mapped.
    for (int i = 0; i <= rEnclosure; ++i) {
        QComboBox *field = m_ui.rows[i].field;
        field->setStyleSheet(field->currentIndex() >= 0 ? QStringLiteral("QComboBox { background: #ffffe1; }")
                                                        : QStringLiteral("QComboBox { background: white; }"));
    }
}

void TMailMergeForm::UpdateControls()
{
    // Without a cover sheet there is no page for a body text.
    const TMailMergeFieldRow &templ = m_ui.rows[rTemplate];
    // The body text is usable when the template comes from a field, or when the fixed template id
    // is anything but -4; an empty template list yields -5, which counts as usable.
    const bool textAvailable = templ.mapped->isChecked() || selectedId(m_ui.CboTemplateCustom, -5) != -4;
    const QString noTextHint = text(244);
    TMailMergeFieldRow &body = m_ui.rows[rText];
    if (textAvailable) {
        // Only a memo still holding the hint is cleared, so text the user typed survives. The
        // empty-hint check matters because any text contains an empty string.
        if (!noTextHint.isEmpty() && m_ui.MemoText->toPlainText().contains(noTextHint, Qt::CaseInsensitive))
            m_ui.MemoText->clear();
    } else {
        // A memo the user filled is left alone; only an empty one gets the hint. The row is
        // unmapped either way.
        if (m_ui.MemoText->toPlainText().isEmpty())
            m_ui.MemoText->setPlainText(noTextHint);
        body.mapped->setChecked(false);
    }
    body.field->setEnabled(textAvailable);
    body.mapped->setEnabled(textAvailable);

    for (TMailMergeFieldRow &row : m_ui.rows) {
        const bool mapped = row.mapped->isChecked();
        // The memo stays visible and only its combo comes and goes; on every other row the fixed
        // widget and the combo swap.
        if (&row == &body) {
            row.fixed->setVisible(true);
            row.field->setVisible(mapped);
        } else {
            row.fixed->setVisible(!mapped);
            row.field->setVisible(mapped);
        }
    }
    // The memo can be edited only while its row could be mapped but is not.
    m_ui.MemoText->setEnabled(body.mapped->isEnabled() && !body.mapped->isChecked());
    m_ui.rows[rQuality].fixed->setEnabled(!m_ui.rows[rQuality].mapped->isChecked());
    m_ui.chkZustellung->setEnabled(!m_ui.rows[rDelay].mapped->isChecked());
    const bool sentFixed = !m_ui.rows[rSentNotification].mapped->isChecked();
    m_ui.chkVersandNachricht->setEnabled(sentFixed);
    // The PDF option needs the sent notification both unmapped and ticked.
    m_ui.ChkStatusOK_PDF->setEnabled(sentFixed && m_ui.chkVersandNachricht->isChecked());
    m_ui.chkFehlerNachricht->setEnabled(!m_ui.rows[rErrorNotification].mapped->isChecked());
    // chkZustellung's enabled state may have just changed, and the delay controls depend on it.
    chkZustellungClick();
}

void TMailMergeForm::chkZustellungClick()
{
    // A ticked but disabled delay box (delay row mapped) counts as not delayed, which turns all
    // delay controls off.
    const bool delayed = m_ui.chkZustellung->isEnabled() && m_ui.chkZustellung->isChecked();
    m_ui.chkWartend->setEnabled(delayed);
    // A held fax has no date: with delay and held both ticked, days, date and time are disabled.
    const bool dated = delayed && !m_ui.chkWartend->isChecked();
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_ui.txtZustellTage, m_ui.DateTimePicker, m_ui.txtZustellTime})
        widget->setEnabled(dated);
}

// Reads every widget into one TMailMergeChoices value, which CheckBeforeSend and the merge thread
// receive.
TMailMergeChoices TMailMergeForm::Choices() const
{
    TMailMergeChoices c;
    const auto choice = [this](int i) {
        const TMailMergeFieldRow &row = m_ui.rows[i];
        TMailMergeFieldChoice out;
        out.mapped = row.mapped->isChecked();
        out.field = row.field->currentText();
        // Only line-edit rows have a fixed text. Template, enclosure, quality, delay and
        // notification rows leave `fixed` empty; their values are filled in below from their own
        // controls.
        if (auto *edit = qobject_cast<QLineEdit *>(row.fixed))
            out.fixed = edit->text();
        return out;
    };
    c.faxNumbers = choice(rReceiverFax);
    c.receiverName = choice(rReceiverName);
    c.receiverCompany = choice(rReceiverCompany);
    c.receiverTelephone = choice(rReceiverTel);
    c.senderName = choice(rSenderName);
    c.senderCompany = choice(rSenderCompany);
    c.senderTelephone = choice(rSenderTel);
    c.senderFax = choice(rSenderFax);
    c.subject = choice(rSubject);
    c.memoEnabled = m_ui.MemoText->isEnabled();
    c.memoText = m_ui.MemoText->toPlainText();
    c.text = choice(rText);
    c.templateChoice = choice(rTemplate);
    c.fixedTemplateId = selectedId(m_ui.CboTemplateCustom, -5);
    c.enclosure = choice(rEnclosure);
    c.fixedEnclosureId = selectedId(m_ui.cboEnclosureCustom, -4);
    c.quality = choice(rQuality);
    c.fixedQuality = m_ui.qualityLow->isChecked() ? 0 : 1;
    c.sentNotification = choice(rSentNotification);
    c.sentNotificationTicked = m_ui.chkVersandNachricht->isChecked();
    c.sentNotificationPdf = m_ui.ChkStatusOK_PDF->isChecked();
    c.errorNotification = choice(rErrorNotification);
    c.errorNotificationTicked = m_ui.chkFehlerNachricht->isChecked();
    c.delay = choice(rDelay);
    c.delayTicked = m_ui.chkZustellung->isChecked();
    c.held = m_ui.chkWartend->isChecked();
    c.delayDate = m_ui.DateTimePicker->date();
    c.delayTime = m_ui.txtZustellTime->text();
    // The full template and enclosure lists go along with the choices, as text and id pairs in
    // list order.
    for (int i = 0; i < m_ui.CboTemplateCustom->count(); ++i)
        c.templates.append({m_ui.CboTemplateCustom->itemText(i), m_ui.CboTemplateCustom->itemData(i).toInt()});
    for (int i = 0; i < m_ui.cboEnclosureCustom->count(); ++i)
        c.enclosures.append({m_ui.cboEnclosureCustom->itemText(i), m_ui.cboEnclosureCustom->itemData(i).toInt()});
    c.qualityCaption = m_ui.rows[rQuality].label->text();
    c.sentNotificationCaption = m_ui.chkVersandNachricht->text();
    c.errorNotificationCaption = m_ui.chkFehlerNachricht->text();
    c.delayCaption = m_ui.chkZustellung->text();
    c.templateCaption = m_ui.rows[rTemplate].label->text();
    c.enclosureCaption = m_ui.rows[rEnclosure].label->text();
    return c;
}

void TMailMergeForm::setHeader(const QString &message, bool error)
{
    m_ui.LblHeader->setText(message);
    // A non-error message clears the red style left by an earlier error.
    m_ui.LblHeader->setStyleSheet(error ? QStringLiteral("color: red;") : QString());
}

void TMailMergeForm::SendActionExecute()
{
    // A second Send while a run is active is ignored; SendAction is also disabled then.
    if (m_running)
        return;
    const TMailMergeChoices choices = Choices();
    // A non-empty answer is the reason for refusing. It is shown as a red header and nothing is
    // started or created.
    const QString refused = TMailMergeRun::CheckBeforeSend(choices, m_links.processes->IsClientRunningForCurrentUser(),
                                                           setting<QString>([] { return GetFaxserver(); }, {}), true);
    if (!refused.isEmpty()) {
        setHeader(refused, true);
        return;
    }
    const QString work = GetWorkTempFolder();
    // An empty work folder ends the send with no message and no change to the window.
    if (work.isEmpty())
        return;
    m_files = TMassFaxRunFiles::Create(work);
    if (m_files.IsEmpty()) {
        setHeader(FormatText(text(kTextNoFolder), {work}), true);
        return;
    }
    // The pages stay locked for the whole run; Cancel remains usable and is the only way to stop
    // it.
    m_running = true;
    m_cancelRequested = false;
    m_ui.SendAction->setEnabled(false);
    m_ui.pages->setEnabled(false);
    m_ui.LblStatus->setText(text(72));
    setCursor(Qt::WaitCursor);
    // Writer is called on the run's own thread: the window keeps answering, also when Writer
    // does not.
    auto *merge = new TMailMergeThread(WordApp, choices, m_files, CreateGuidString(), this);
    m_merge = merge;
    connect(merge, &TMailMergeThread::Progress, this, [this](int done, int total) {
        m_ui.ProgBar->setMaximum(total);
        m_ui.ProgBar->setValue(done);
        // e.g. with 3 of 10 records merged, the status reads the trimmed text 72 followed by
        // "3/10".
        m_ui.LblStatus->setText(QStringLiteral("%1 %2/%3").arg(text(72).trimmed()).arg(done).arg(total));
    });
    // finished is emitted on the merge thread, so mergeEnded runs later on the window's thread as
    // a queued call.
    connect(merge, &QThread::finished, this, &TMailMergeForm::mergeEnded);
    merge->start();
}

void TMailMergeForm::mergeEnded()
{
    TMailMergeThread *merge = m_merge;
    // A second call after m_merge was cleared does nothing.
    if (!merge)
        return;
    m_merge = nullptr;
    // deleteLater keeps the thread object alive to the end of this call, so Result and the source
    // errors can still be read below.
    merge->deleteLater();
    unsetCursor();
    const TMailMergeRun::TResult &result = merge->Result();
    // reopen removes the run's files, unlocks Send and the pages, and ends the run, which may
    // close the window.
    const auto reopen = [this] {
        m_files.Remove();
        m_ui.SendAction->setEnabled(true);
        m_ui.pages->setEnabled(true);
        runEnded();
    };
    // The cases are checked in order: lost host, source error, no records, cancel, failure,
    // success. A lost host wins over all others.
    if (merge->SourceHostLost() || (!result.ok && result.hostLost)) {
        hostLost(merge->SourceHostLost() ? merge->SourceError() : result.error);
        return;
    }
    if (!merge->SourceError().isEmpty()) {
        setHeader(merge->SourceError(), true);
        m_ui.LblStatus->setText(text(37));
        reopen();
        return;
    }
    // Without records nothing happens; the window stays as it was.
    if (merge->NoSource() || result.nothingToDo) {
        m_ui.LblStatus->setText(text(37));
        reopen();
        return;
    }
    // A cancel requested while the merge still finished successfully also counts as cancelled: no
    // job is handed over. Send and the pages stay locked, and Cancel gets a new caption.
    if (result.cancelled || (m_cancelRequested && result.ok)) {
        m_files.Remove();
        m_ui.LblStatus->setText(text(kTextCancelled));
        m_ui.CancelAction->setText(text(4));
        runEnded();
        return;
    }
    if (!result.ok) {
        m_ui.LblStatus->setText(result.error);
        reopen();
        // The box comes after reopen, so the window is already usable again behind it.
        ShowStandardMessageBox(this, text(69), result.error, 2, false);
        return;
    }
    // The run's files stay in place for the send thread, and m_running stays true until that
    // thread finishes.
    startHandOver(result.jobs);
}

void TMailMergeForm::hostLost(const QString &what)
{
    // Jobs go to the client only once every record is merged: none of this run has.
    const int handedOver = 0;
    m_files.Remove();
    const QString message = what + QLatin1Char(' ') + FormatText(text(kTextStartAgain), {handedOver});
    setHeader(message, true);
    m_ui.LblStatus->setText(message);
    // Nothing more can be done over this connection: Send could only fail.
    m_ui.SendAction->setEnabled(false);
    m_ui.CancelAction->setText(text(4));
    // Read before runEnded, because runEnded may close the window; a closing window shows no box.
    const bool closing = m_closeWhenDone;
    runEnded();
    if (!closing)
        ShowStandardMessageBox(this, text(69), message, 2, false);
}

void TMailMergeForm::startHandOver(const QList<TFaxEx> &jobs)
{
    // The thread holds references to the link objects, which m_links keeps alive; the destructor
    // waits for this thread before those go away.
    auto *thread = new TSendFaxThread(jobs, m_files, *m_links.processes, *m_links.messenger, *m_links.clock, this);
    m_thread = thread;
    // StatusText arrives from the send thread and reaches the label through a queued connection.
    connect(thread, &TSendFaxThread::StatusText, m_ui.LblStatus, &QLabel::setText);
    connect(thread, &TSendFaxThread::Progress, this, [this](int done, int total) {
        m_ui.ProgBar->setMaximum(total);
        m_ui.ProgBar->setValue(done);
    });
    connect(thread, &TSendFaxThread::Busy, this, [this](bool busy) {
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    });
    // RunEnded comes whatever the outcome; Send and the pages stay locked afterwards, and Cancel
    // is renamed.
    connect(thread, &TSendFaxThread::RunEnded, this, [this] {
        unsetCursor();
        m_ui.CancelAction->setText(text(4));
    });
    // runEnded is connected before deleteLater, so the form learns of the end before the thread
    // object is scheduled for deletion.
    connect(thread, &QThread::finished, this, &TMailMergeForm::runEnded);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TMailMergeForm::runEnded()
{
    m_running = false;
    // Completes a close that closeEvent put off while the run was active.
    if (m_closeWhenDone)
        close();
}

void TMailMergeForm::CancelActionExecute()
{
    // With no run active, Cancel simply closes the window.
    if (!m_running) {
        close();
        return;
    }
    // Cancelling only asks the threads to stop; the run ends later through their finished signals.
    m_cancelRequested = true;
    if (m_merge)
        m_merge->Cancel();
    if (m_thread)
        m_thread->Cancel();
}

void TMailMergeForm::closeEvent(QCloseEvent *event)
{
    // The run first ends and cleans up; the window closes when it has.
    if (m_running) {
        // The close is put off: the run is cancelled, and runEnded closes the window once the
        // threads have cleaned up.
        m_closeWhenDone = true;
        CancelActionExecute();
        event->ignore();
        return;
    }
    TQuorvaneForm::closeEvent(event);
}
