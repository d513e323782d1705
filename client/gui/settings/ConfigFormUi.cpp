/*
 * Builds the settings window in code: a column of page buttons beside a stacked widget of eight
 * pages, with Save and Cancel along the bottom. Build gives each page a panel with its own
 * vertical layout and passes both to a page builder. Each builder creates its widgets under that
 * panel, stores them in members of this class and gives each an object name. Small helpers create
 * named widgets and lay out label-and-field rows in grids, each new row going below the rows the
 * grid already has. The table of page builders decides the stack order, and the page buttons are
 * created in the same order.
 */
#include "client/gui/settings/ConfigFormUi.h"

#include "client/gui/widgets/FaxBitBtn.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Creates a T with parent as its Qt parent, which deletes it, and sets the given object name. The
// text is used only for button types and QLabel; any other T ignores it, and if constexpr keeps
// setText from being compiled for types that lack it.
template <typename T> T *make(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
        widget->setText(text);
    return widget;
}

// Group boxes are created without a title; ditherPanel is the only place here that sets one.
QGroupBox *group(QWidget *parent, const char *name)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QToolButton *folderButton(QWidget *parent, const char *name)
{
    auto *button = make<QToolButton>(parent, name, QStringLiteral("..."));
    // TabFocus means a click doesn't move the focus to the button, but Tab still reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLineEdit *password(QWidget *parent, const char *name)
{
    auto *edit = make<QLineEdit>(parent, name);
    // Typed characters are shown masked.
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// A label and its field in the next row of a grid.
void row(QGridLayout *grid, QWidget *label, QWidget *field, QWidget *extra = nullptr)
{
    // rowCount points past the last row in use, so each call appends a row. The label goes in
    // column 0. The field spans columns 1–2, or only column 1 when an extra widget takes column 2.
    const int r = grid->rowCount();
    grid->addWidget(label, r, 0);
    grid->addWidget(field, r, 1, 1, extra ? 1 : 2);
    if (extra)
        grid->addWidget(extra, r, 2);
}

// A label, a folder field and the button that chooses the folder, in the next row of a grid.
struct FolderRow
{
    // Each widget pointer is held by reference, so folderRow writes the new widget straight into
    // the caller's member; the struct must not outlive those members.
    QLabel *&label;
    // Each name is the object name given to the widget created for the reference above it.
    const char *labelName;
    QLineEdit *&edit;
    const char *editName;
    QToolButton *&button;
    const char *buttonName;
};

void folderRow(QGridLayout *grid, QWidget *parent, const FolderRow &r)
{
    // All three widgets are created under parent, stored through the references, and laid out as
    // one row with the button in column 2.
    r.label = make<QLabel>(parent, r.labelName);
    r.edit = make<QLineEdit>(parent, r.editName);
    r.button = folderButton(parent, r.buttonName);
    row(grid, r.label, r.edit, r.button);
}

QWidget *page(QWidget *parent, const char *name)
{
    // A plain named QWidget, used for a whole page or for a provider panel within the account
    // page.
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// A group of dithering choices, two in a row; the button ids count from 1.
QGroupBox *ditherPanel(QWidget *parent, const char *name, const QStringList &methods, QButtonGroup *&buttonGroup)
{
    QGroupBox *panel = group(parent, name);
    panel->setTitle(QStringLiteral("Dithering"));
    auto *grid = new QGridLayout(panel);
    // The button group is returned through the out parameter and is owned by the panel. Buttons
    // fill two columns, row i/2 and column i%2. For example, with six methods, i = 4 lands in row
    // 2, column 0, with id 5 and object name "<name>Tag5".
    buttonGroup = new QButtonGroup(panel);
    for (int i = 0; i < methods.size(); ++i) {
        auto *button = new QRadioButton(methods[i], panel);
        button->setObjectName(QStringLiteral("%1Tag%2").arg(QString::fromLatin1(name)).arg(i + 1));
        buttonGroup->addButton(button, i + 1);
        grid->addWidget(button, i / 2, i % 2);
    }
    return panel;
}

} // namespace

void TConfigFormUi::Build(QWidget *form)
{
    auto *outer = new QVBoxLayout(form);
    auto *body = new QHBoxLayout;
    // Stretch factor 1 gives extra height to the pages row, not to the Save row.
    outer->addLayout(body, 1);

    BuildPageButtons(form, body);
    pages = new QStackedWidget(form);
    pages->setObjectName(QStringLiteral("pages"));
    // The stack is kept at least 470 by 430, whichever page it shows.
    pages->setMinimumSize(470, 430);
    body->addWidget(pages, 1);

    using PageBuilder = void (TConfigFormUi::*)(QWidget *, QVBoxLayout *);
    // Pairs each page's object name with the member function that fills it; the order here is the
    // order of the pages in the stack.
    const std::pair<const char *, PageBuilder> pageBuilders[] = {
        {"pnlSystem", &TConfigFormUi::BuildSystemPage},
        {"pnlAccount", &TConfigFormUi::BuildAccountPage},
        {"pnlPrinter", &TConfigFormUi::BuildPrinterPage},
        {"pnlServer", &TConfigFormUi::BuildServerPage},
        {"pnlProfiles", &TConfigFormUi::BuildProfilesPage},
        {"pnlAddressBooks", &TConfigFormUi::BuildAddressBooksPage},
        {"pnlScanEngine", &TConfigFormUi::BuildScanEnginePage},
        {"pnlNewFax", &TConfigFormUi::BuildNewFaxPage}};
    // A page added to panels without a builder here, or the other way round, fails to compile.
    static_assert(std::size(pageBuilders) == std::tuple_size_v<decltype(panels)>);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const auto &[name, build] = pageBuilders[i];
        panels[i] = page(pages, name);
        auto *column = new QVBoxLayout(panels[i]);
        // std::invoke calls the member function pointer on this, passing the new panel and its
        // column layout.
        std::invoke(build, this, panels[i], column);
    }
    // Pages are added to the stack after all are built, in array order, so stack index i is
    // panels[i].
    for (QWidget *panel : panels)
        pages->addWidget(panel);

    BuildSaveButtons(form, outer);
}

// One button per page, in page order.
void TConfigFormUi::BuildPageButtons(QWidget *form, QHBoxLayout *body)
{
    auto *buttons = new QVBoxLayout;
    const char *buttonNames[] = {"btnSystem",   "btnAccount",        "btnPrinter",    "btnServer",
                                 "btnProfiles", "btnAddressesBooks", "btnScanEngine", "UbtnNewFaxForm"};
    // The loop count comes from pageButtons, and buttonNames supplies one name per button in the
    // same order.
    for (std::size_t i = 0; i < pageButtons.size(); ++i) {
        auto *button = new TFaxBitBtn(form);
        button->setObjectName(QString::fromLatin1(buttonNames[i]));
        button->SetGroupIndex(1);
        // wide enough for the longest caption ("Ordnerüberwachung") with room on both sides
        button->setFixedSize(170, 34);
        buttons->addWidget(button);
        pageButtons[i] = button;
    }
    // The stretch keeps the buttons together at the top of their column.
    buttons->addStretch();
    body->addLayout(buttons);
}

void TConfigFormUi::BuildSaveButtons(QWidget *form, QVBoxLayout *outer)
{
    auto *bottom = new QHBoxLayout;
    // The stretch pushes Save and Cancel to the right.
    bottom->addStretch();
    btnSave = make<QPushButton>(form, "btnSave");
    btnCancel = make<QPushButton>(form, "btnCancel");
    // A default button is the one Enter presses when the form is a dialog.
    btnSave->setDefault(true);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);
    outer->addLayout(bottom);
}

void TConfigFormUi::BuildSystemPage(QWidget *p, QVBoxLayout *v)
{
    auto *top = new QGridLayout;
    lblLanguage = make<QLabel>(p, "lblLanguage");
    cmbChooseLanguage = make<QComboBox>(p, "cmbChooseLanguage");
    row(top, lblLanguage, cmbChooseLanguage);
    v->addLayout(top);
    chbForAllUsers = make<QCheckBox>(p, "chbForAllUsers");
    chbAutoStart = make<QCheckBox>(p, "chbAutoStart");
    chbStartWithGW = make<QCheckBox>(p, "chbStartWithGW");
    chbCloseWithGW = make<QCheckBox>(p, "chbCloseWithGW");
    // Each check box gets its own line in the page column, in this order.
    for (QWidget *w : {static_cast<QWidget *>(chbForAllUsers), static_cast<QWidget *>(chbAutoStart),
                       static_cast<QWidget *>(chbStartWithGW), static_cast<QWidget *>(chbCloseWithGW)})
        v->addWidget(w);
    grpTempFolder = group(p, "grpTempFolder");
    auto *temp = new QGridLayout(grpTempFolder);
    rbUseSystemTemp = make<QRadioButton>(grpTempFolder, "rbUseSystemTemp");
    lblSystemTemp = make<QLabel>(grpTempFolder, "lblSystemTemp");
    rbUseFolder = make<QRadioButton>(grpTempFolder, "rbUseFolder");
    edTempFolder = make<QLineEdit>(grpTempFolder, "edTempFolder");
    spbChooseTempFolder = folderButton(grpTempFolder, "spbChooseTempFolder");
    // the system folder's path on a line of its own below its choice: a long path never squeezes the
    // choice's words
    temp->addWidget(rbUseSystemTemp, 0, 0, 1, 3);
    lblSystemTemp->setWordWrap(true);
    // Columns 1–2 put the path one column in from its radio button.
    temp->addWidget(lblSystemTemp, 1, 1, 1, 2);
    // The radio button takes the label column, so the custom folder field and its button share its
    // row.
    row(temp, rbUseFolder, edTempFolder, spbChooseTempFolder);
    v->addWidget(grpTempFolder);
    grpNewFaxOption = group(p, "grpNewFaxOption");
    auto *newFax = new QVBoxLayout(grpNewFaxOption);
    rbAppendFax = make<QRadioButton>(grpNewFaxOption, "rbAppendFax");
    rbCreateFax = make<QRadioButton>(grpNewFaxOption, "rbCreateFax");
    rbShowDialog = make<QRadioButton>(grpNewFaxOption, "rbShowDialog");
    newFax->addWidget(rbAppendFax);
    newFax->addWidget(rbCreateFax);
    newFax->addWidget(rbShowDialog);
    v->addWidget(grpNewFaxOption);
    grpShellExtensions = group(p, "grpShellExtensions");
    auto *shell = new QVBoxLayout(grpShellExtensions);
    chbShortcutContextMenu = make<QCheckBox>(grpShellExtensions, "chbShortcutContextMenu");
    chbShortcutSendTo = make<QCheckBox>(grpShellExtensions, "chbShortcutSendTo");
    shell->addWidget(chbShortcutContextMenu);
    shell->addWidget(chbShortcutSendTo);
    v->addWidget(grpShellExtensions);
    v->addStretch();
}

void TConfigFormUi::BuildAccountPage(QWidget *p, QVBoxLayout *v)
{
    auto *top = new QGridLayout;
    lblChooseAccount = make<QLabel>(p, "lblChooseAccount");
    cmbChooseProvider = make<QComboBox>(p, "cmbChooseProvider");
    // The four providers are added in this fixed order; the four provider panels below are built
    // and added in the same order.
    cmbChooseProvider->addItems(
        {QStringLiteral("GroupWise"), QStringLiteral("Gmail"), QStringLiteral("Exchange"), QStringLiteral("SMTP")});
    row(top, lblChooseAccount, cmbChooseProvider);
    v->addLayout(top);
    lblProviderSettings = make<QLabel>(p, "lblProviderSettings");
    v->addWidget(lblProviderSettings);

    v->addWidget(BuildGroupWiseSettings(p));
    v->addWidget(BuildGmailSettings(p));
    v->addWidget(BuildExchangeSettings(p));
    v->addWidget(BuildSmtpSettings(p));
    lblProxySettings = make<QLabel>(p, "lblProxySettings");
    v->addWidget(lblProxySettings);
    v->addWidget(BuildProxySettings(p));
    v->addStretch();
}

QWidget *TConfigFormUi::BuildGroupWiseSettings(QWidget *account)
{
    pnlGWSettings = page(account, "pnlGWSettings");
    auto *gw = new QVBoxLayout(pnlGWSettings);
    chbUseLongEmailFormat = make<QCheckBox>(pnlGWSettings, "chbUseLongEmailFormat");
    chbBrowseFaxes = make<QCheckBox>(pnlGWSettings, "chbBrowseFaxes");
    chbUseProxyUsers = make<QCheckBox>(pnlGWSettings, "chbUseProxyUsers");
    // Hidden at creation; a hidden widget takes no space in a Qt layout, so it leaves no gap.
    chbUseProxyUsers->hide();
    lblGroupWiseWarning = make<QLabel>(pnlGWSettings, "lblGroupWiseWarning");
    // #c00000 shows the warning in dark red, and word wrap keeps a long warning within the panel's
    // width.
    lblGroupWiseWarning->setStyleSheet(QStringLiteral("color: #c00000"));
    lblGroupWiseWarning->setWordWrap(true);
    gw->addWidget(chbUseLongEmailFormat);
    gw->addWidget(chbBrowseFaxes);
    gw->addWidget(chbUseProxyUsers);
    gw->addWidget(lblGroupWiseWarning);
    return pnlGWSettings;
}

QWidget *TConfigFormUi::BuildGmailSettings(QWidget *account)
{
    pnlGmailSettings = page(account, "pnlGmailSettings");
    auto *gmail = new QGridLayout(pnlGmailSettings);
    UbtnSigninGoogle = make<QPushButton>(pnlGmailSettings, "UbtnSigninGoogle");
    edGmailLogin = make<QLineEdit>(pnlGmailSettings, "edGmailLogin");
    // Read-only: the login is shown here but can't be typed in.
    edGmailLogin->setReadOnly(true);
    row(gmail, make<QLabel>(pnlGmailSettings, "lblGmailLogin", QStringLiteral("Login")), edGmailLogin);
    // rowCount places the button on a new row under the login field, aligned left in the field
    // columns.
    gmail->addWidget(UbtnSigninGoogle, gmail->rowCount(), 1, 1, 2, Qt::AlignLeft);
    return pnlGmailSettings;
}

QWidget *TConfigFormUi::BuildExchangeSettings(QWidget *account)
{
    UpnlEWSExchangeSettings = page(account, "UpnlEWSExchangeSettings");
    auto *ews = new QGridLayout(UpnlEWSExchangeSettings);
    lblExchangeType = make<QLabel>(UpnlEWSExchangeSettings, "lblExchangeType");
    UcmbExchangeIsOffice365 = make<QComboBox>(UpnlEWSExchangeSettings, "UcmbExchangeIsOffice365");
    UcmbExchangeIsOffice365->addItems(
        {QStringLiteral("Local Exchange Server"), QStringLiteral("Office 365 Exchange Online")});
    row(ews, lblExchangeType, UcmbExchangeIsOffice365);
    UedtEWSLogin = make<QLineEdit>(UpnlEWSExchangeSettings, "UedtEWSLogin");
    row(ews, make<QLabel>(UpnlEWSExchangeSettings, "lblEWSLogin", QStringLiteral("Login")), UedtEWSLogin);
    lblEWSPassword = make<QLabel>(UpnlEWSExchangeSettings, "lblEWSPassword", QStringLiteral("Password"));
    // The password field masks its input through the password helper.
    UedtEWSPassword = password(UpnlEWSExchangeSettings, "UedtEWSPassword");
    row(ews, lblEWSPassword, UedtEWSPassword);
    lblEWSUrl = make<QLabel>(UpnlEWSExchangeSettings, "lblEWSUrl", QStringLiteral("Service URL"));
    UedtEWSUrl = make<QLineEdit>(UpnlEWSExchangeSettings, "UedtEWSUrl");
    row(ews, lblEWSUrl, UedtEWSUrl);
    UbtnExchangeOAuth2 = make<QPushButton>(UpnlEWSExchangeSettings, "UbtnExchangeOAuth2");
    ews->addWidget(UbtnExchangeOAuth2, ews->rowCount(), 1, 1, 2, Qt::AlignLeft);
    return UpnlEWSExchangeSettings;
}

QWidget *TConfigFormUi::BuildSmtpSettings(QWidget *account)
{
    pnlSMTPSettings = page(account, "pnlSMTPSettings");
    auto *smtp = new QGridLayout(pnlSMTPSettings);
    edSMTPHost = make<QLineEdit>(pnlSMTPSettings, "edSMTPHost");
    edSMTPPort = make<QLineEdit>(pnlSMTPSettings, "edSMTPPort");
    // Five characters fit any port up to 65535. It limits length only and does not check the
    // range.
    edSMTPPort->setMaxLength(5);
    edSMTPSenderEmail = make<QLineEdit>(pnlSMTPSettings, "edSMTPSenderEmail");
    chbSMTPAuthenticationEnabled =
        make<QCheckBox>(pnlSMTPSettings, "chbSMTPAuthenticationEnabled", QStringLiteral("Authentication"));
    lblSMTPLogin = make<QLabel>(pnlSMTPSettings, "lblSMTPLogin", QStringLiteral("Login"));
    edSMTPLogin = make<QLineEdit>(pnlSMTPSettings, "edSMTPLogin");
    lblSMTPPassword = make<QLabel>(pnlSMTPSettings, "lblSMTPPassword", QStringLiteral("Password"));
    edSMTPPassword = password(pnlSMTPSettings, "edSMTPPassword");
    chbSMTPSSLEnabled = make<QCheckBox>(pnlSMTPSettings, "chbSMTPSSLEnabled", QStringLiteral("SSL/TLS"));
    row(smtp, make<QLabel>(pnlSMTPSettings, "lblSMTPHost", QStringLiteral("Host")), edSMTPHost);
    row(smtp, make<QLabel>(pnlSMTPSettings, "lblSMTPPort", QStringLiteral("Port")), edSMTPPort);
    row(smtp, make<QLabel>(pnlSMTPSettings, "lblSMTPSenderEmail", QStringLiteral("Sender e-mail")), edSMTPSenderEmail);
    // Each call reads rowCount again, so SSL and authentication take two new rows, in that order,
    // in the field columns.
    smtp->addWidget(chbSMTPSSLEnabled, smtp->rowCount(), 1, 1, 2);
    smtp->addWidget(chbSMTPAuthenticationEnabled, smtp->rowCount(), 1, 1, 2);
    row(smtp, lblSMTPLogin, edSMTPLogin);
    row(smtp, lblSMTPPassword, edSMTPPassword);
    lblSMTPCredentialsMissing = make<QLabel>(pnlSMTPSettings, "lblSMTPCredentialsMissing");
    lblSMTPCredentialsMissing->setStyleSheet(QStringLiteral("color: #c00000"));
    lblSMTPCredentialsMissing->setWordWrap(true);
    // The label is hidden at first; its row is still reserved in the grid.
    lblSMTPCredentialsMissing->hide();
    smtp->addWidget(lblSMTPCredentialsMissing, smtp->rowCount(), 1, 1, 2);
    return pnlSMTPSettings;
}

QWidget *TConfigFormUi::BuildProxySettings(QWidget *account)
{
    pnlProxySettings = page(account, "pnlProxySettings");
    auto *proxy = new QGridLayout(pnlProxySettings);
    chbEnabledProxy = make<QCheckBox>(pnlProxySettings, "chbEnabledProxy");
    // The check box sits in row 0 over the field columns; the rows below start after it.
    proxy->addWidget(chbEnabledProxy, 0, 1, 1, 2);
    edProxyHost = make<QLineEdit>(pnlProxySettings, "edProxyHost");
    edProxyPort = make<QLineEdit>(pnlProxySettings, "edProxyPort");
    edProxyPort->setMaxLength(5);
    edProxyLogin = make<QLineEdit>(pnlProxySettings, "edProxyLogin");
    edProxyPassword = password(pnlProxySettings, "edProxyPassword");
    const std::pair<const char *, QLineEdit *> proxyRows[] = {
        {"Host", edProxyHost}, {"Port", edProxyPort}, {"Login", edProxyLogin}, {"Password", edProxyPassword}};
    for (const auto &[caption, edit] : proxyRows) {
        auto *label = new QLabel(QString::fromLatin1(caption), pnlProxySettings);
        // The object name joins a prefix and the caption; for example, "Host" gives
        // "lblProxyHost".
        label->setObjectName(QStringLiteral("lblProxy") + QString::fromLatin1(caption));
        row(proxy, label, edit);
        // Eight widgets are appended, each label followed by its field, in the order Host, Port,
        // Login, Password.
        proxyFields << label << edit;
    }
    return pnlProxySettings;
}

void TConfigFormUi::BuildPrinterPage(QWidget *p, QVBoxLayout *v)
{
    lblFaxPrinter = make<QLabel>(p, "lblFaxPrinter");
    cmbChooseFaxPrinter = make<QComboBox>(p, "cmbChooseFaxPrinter");
    v->addWidget(lblFaxPrinter);
    v->addWidget(cmbChooseFaxPrinter);
    grpQuality = group(p, "grpQuality");
    auto *quality = new QHBoxLayout(grpQuality);
    rbLowQuality = make<QRadioButton>(grpQuality, "rbLowQuality");
    rbHighQuality = make<QRadioButton>(grpQuality, "rbHighQuality");
    quality->addWidget(rbLowQuality);
    quality->addWidget(rbHighQuality);
    v->addWidget(grpQuality);
    // Both dithering panels are created and added to the page. Their ids start at 1, so "Matrix
    // 4x4" in the second list has id 5.
    pnlBlackIceDithering =
        ditherPanel(p, "pnlBlackIceDithering", {"Halftone", "Floyd-Steinberg", "Burkes", "Jarvis", "Stucki", "Sierra"},
                    blackIceDithering);
    pnlPDFCreatorDithering =
        ditherPanel(p, "pnlPDFCreatorDithering",
                    {"None", "Floyd-Steinberg", "Burkes", "Stucki", "Matrix 4x4", "Matrix 8x8", "Jarvis", "Sierra"},
                    pdfCreatorDithering);
    v->addWidget(pnlBlackIceDithering);
    v->addWidget(pnlPDFCreatorDithering);
    v->addStretch();
}

void TConfigFormUi::BuildServerPage(QWidget *p, QVBoxLayout *v)
{
    lblFaxServerEmail = make<QLabel>(p, "lblFaxServerEmail", QStringLiteral("Fax server address"));
    edFaxServerEmail = make<QLineEdit>(p, "edFaxServerEmail");
    v->addWidget(lblFaxServerEmail);
    v->addWidget(edFaxServerEmail);
    grpNotification = group(p, "grpNotification");
    auto *notify = new QVBoxLayout(grpNotification);
    chbSuccessfulNotification = make<QCheckBox>(grpNotification, "chbSuccessfulNotification");
    chbSuccessfulNotificationWithCopy = make<QCheckBox>(grpNotification, "chbSuccessfulNotificationWithCopy");
    chbErrorNotification = make<QCheckBox>(grpNotification, "chbErrorNotification");
    notify->addWidget(chbSuccessfulNotification);
    notify->addWidget(chbSuccessfulNotificationWithCopy);
    notify->addWidget(chbErrorNotification);
    v->addWidget(grpNotification);
    grpServerCommunication = group(p, "grpServerCommunication");
    auto *server = new QGridLayout(grpServerCommunication);
    rbTCPIP = make<QRadioButton>(grpServerCommunication, "rbTCPIP", QStringLiteral("TCP/IP"));
    // The radio button spans all three columns; the host and port rows sit below it.
    server->addWidget(rbTCPIP, 0, 0, 1, 3);
    edFaxServerHost = make<QLineEdit>(grpServerCommunication, "edFaxServerHost");
    edlFaxServerPort = make<QLineEdit>(grpServerCommunication, "edlFaxServerPort");
    // The same five-character limit as the other port fields.
    edlFaxServerPort->setMaxLength(5);
    row(server, make<QLabel>(grpServerCommunication, "lblFaxServerHost", QStringLiteral("Host")), edFaxServerHost);
    row(server, make<QLabel>(grpServerCommunication, "lblFaxServerPort", QStringLiteral("Port")), edlFaxServerPort);
    // The second way of communicating takes a full-width row, with its folder row below it.
    rbTemplateFolder = make<QRadioButton>(grpServerCommunication, "rbTemplateFolder");
    server->addWidget(rbTemplateFolder, server->rowCount(), 0, 1, 3);
    folderRow(server, grpServerCommunication,
              {lblTemplateFolder, "lblTemplateFolder", edTemplateFolder, "edTemplateFolder", spbChooseTemplateFolder,
               "spbChooseTemplateFolder"});
    v->addWidget(grpServerCommunication);
    v->addStretch();
}

void TConfigFormUi::BuildProfilesPage(QWidget *p, QVBoxLayout *v)
{
    grpProfileFields = group(p, "grpProfileFields");
    auto *grid = new QGridLayout(grpProfileFields);
    lblProfile = make<QLabel>(grpProfileFields, "lblProfile");
    cmbProfilesList = make<QComboBox>(grpProfileFields, "cmbProfilesList");
    btnAddProfil = make<QToolButton>(grpProfileFields, "btnAddProfil", QStringLiteral("+"));
    btnDeleteProfil = make<QToolButton>(grpProfileFields, "btnDeleteProfil", QStringLiteral("-"));
    auto *profileRow = new QHBoxLayout;
    // The list takes the extra width, with + and - to its right, and the whole row spans the field
    // columns.
    profileRow->addWidget(cmbProfilesList, 1);
    profileRow->addWidget(btnAddProfil);
    profileRow->addWidget(btnDeleteProfil);
    grid->addWidget(lblProfile, 0, 0);
    grid->addLayout(profileRow, 0, 1, 1, 2);
    lblProfileTemplate = make<QLabel>(grpProfileFields, "lblProfileTemplate");
    cmbProfileTemplate = make<QComboBox>(grpProfileFields, "cmbProfileTemplate");
    row(grid, lblProfileTemplate, cmbProfileTemplate);
    lblProfileEnclosure = make<QLabel>(grpProfileFields, "lblProfileEnclosure");
    cmbProfileEnclosure = make<QComboBox>(grpProfileFields, "cmbProfileEnclosure");
    row(grid, lblProfileEnclosure, cmbProfileEnclosure);
    // Pointers to the members, so the loop can assign them; the order of the entries is the order
    // of the rows.
    const std::tuple<QLabel **, const char *, QLineEdit **, const char *> fields[] = {
        {&lblProfileFrom, "lblProfileFrom", &edProfileFrom, "edProfileFrom"},
        {&lblProfileCompany, "lblProfileCompany", &edProfileCompany, "edProfileCompany"},
        {&lblProfileTelephone, "lblProfileTelephone", &edProfileTelephone, "edProfileTelephone"},
        {&lblProfileFaxnumber, "lblProfileFaxnumber", &edProfileFaxnumber, "edProfileFaxnumber"},
        {&lblProfileMobile, "lblProfileMobile", &edProfileMobile, "edProfileMobile"}};
    for (const auto &[label, labelName, edit, editName] : fields) {
        *label = make<QLabel>(grpProfileFields, labelName);
        *edit = make<QLineEdit>(grpProfileFields, editName);
        row(grid, *label, *edit);
    }
    v->addWidget(grpProfileFields);
    v->addStretch();
}

void TConfigFormUi::BuildAddressBooksPage(QWidget *p, QVBoxLayout *v)
{
    lblAddressBooks = make<QLabel>(p, "lblAddressBooks");
    UchklstAddressBooksForNameCompletion = make<QListWidget>(p, "UchklstAddressBooksForNameCompletion");
    v->addWidget(lblAddressBooks);
    // Stretch factor 1 lets the list take the spare height; this page has no trailing stretch.
    v->addWidget(UchklstAddressBooksForNameCompletion, 1);
    rgCacheEnabled = group(p, "rgCacheEnabled");
    auto *cache = new QVBoxLayout(rgCacheEnabled);
    rbCacheSelected = make<QRadioButton>(rgCacheEnabled, "rbCacheSelected");
    rbCacheAll = make<QRadioButton>(rgCacheEnabled, "rbCacheAll");
    cache->addWidget(rbCacheSelected);
    cache->addWidget(rbCacheAll);
    v->addWidget(rgCacheEnabled);
    auto *interval = new QHBoxLayout;
    lblCacheInterval = make<QLabel>(p, "lblCacheInterval");
    cmbChooseCacheInterval = make<QComboBox>(p, "cmbChooseCacheInterval");
    // Fills the box with eight text items, 15, 30, …, 120, one every 15 minutes, with no item
    // data.
    for (int minutes = 15; minutes <= 120; minutes += 15)
        cmbChooseCacheInterval->addItem(QString::number(minutes));
    interval->addWidget(lblCacheInterval);
    interval->addWidget(cmbChooseCacheInterval);
    interval->addStretch();
    v->addLayout(interval);
    UbtnRecacheAddressBooks = make<QPushButton>(p, "UbtnRecacheAddressBooks");
    // Aligned left, so the button keeps its own width instead of filling the column.
    v->addWidget(UbtnRecacheAddressBooks, 0, Qt::AlignLeft);
}

void TConfigFormUi::BuildScanEnginePage(QWidget *p, QVBoxLayout *v)
{
    chbEnableScanEngine = make<QCheckBox>(p, "chbEnableScanEngine");
    v->addWidget(chbEnableScanEngine);
    grpDirectoryScanning = group(p, "grpDirectoryScanning");
    auto *grid = new QGridLayout(grpDirectoryScanning);
    // Two folder rows share the group's grid, so their labels, fields and buttons line up in
    // columns.
    folderRow(
        grid, grpDirectoryScanning,
        {lblScanfolder, "lblScanfolder", edScanfolder, "edScanfolder", btnChooseScanFolder, "btnChooseScanFolder"});
    folderRow(grid, grpDirectoryScanning,
              {lblErrorFolder, "lblErrorFolder", edErrorFolder, "edErrorFolder", btnChooseErrorFolder,
               "btnChooseErrorFolder"});
    v->addWidget(grpDirectoryScanning);
    v->addStretch();
}

void TConfigFormUi::BuildNewFaxPage(QWidget *p, QVBoxLayout *v)
{
    grpBodyStyle = group(p, "grpBodyStyle");
    auto *style = new QVBoxLayout(grpBodyStyle);
    UrbFaxBodyPlainText = make<QRadioButton>(grpBodyStyle, "UrbFaxBodyPlainText");
    UrbFaxBodyRTFText = make<QRadioButton>(grpBodyStyle, "UrbFaxBodyRTFText");
    style->addWidget(UrbFaxBodyPlainText);
    style->addWidget(UrbFaxBodyRTFText);
    v->addWidget(grpBodyStyle);
    grpSenderInformation = group(p, "grpSenderInformation");
    auto *sender = new QVBoxLayout(grpSenderInformation);
    // The single check box sits in its own group below the body style choices.
    UchbCanEditProfileInfo = make<QCheckBox>(grpSenderInformation, "UchbCanEditProfileInfo");
    sender->addWidget(UchbCanEditProfileInfo);
    v->addWidget(grpSenderInformation);
    v->addStretch();
}
