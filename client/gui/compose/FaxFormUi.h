#pragma once

class QAction;
class QCalendarWidget;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class TFaxBitBtn;
class TRichTextEditor;
class TSignatureMenu;

// The controls of the compose window, built in one place; the window holds the behaviour.
struct TFaxFormUi
{
    // Builds every control, menu and action on form (which becomes their parent).
    void Build(QWidget *form);
    // Captions and hints from the language texts; the form caption and the texts that depend on
    // the form's state are the form's own.
    void Retranslate();

    TFaxBitBtn *btnSend = nullptr, *btnCancel = nullptr, *btnPreview = nullptr, *btnSave = nullptr,
               *btnAddAttach = nullptr, *btnAddressBooks = nullptr, *btnSettings = nullptr;
    QAction *SendAction = nullptr, *CancelAction = nullptr, *SaveAction = nullptr, *FaxNumberAction = nullptr,
            *AttachAction = nullptr, *PreviewAction = nullptr, *InfoAction = nullptr, *UserGuideAction = nullptr;
    QMenu *mnuFile = nullptr, *mnuTools = nullptr, *mnuView = nullptr, *mnuHelp = nullptr;
    QAction *mnuSave = nullptr, *mnuSend = nullptr, *mnuClose = nullptr, *mnuSettings = nullptr,
            *mnuAddressBooks = nullptr, *mnuPreview = nullptr, *mnuEnclosure = nullptr, *mnuAbout = nullptr,
            *mnuUserGuide = nullptr;
    QWidget *EditBoxPanel = nullptr, *pnlFrom = nullptr, *pnlRecipients = nullptr, *pnlSubject = nullptr,
            *pnlTemplates = nullptr, *pnlEnclosure = nullptr, *pnlSendOptions = nullptr;
    QLabel *lblProfile = nullptr, *lblAnFax = nullptr, *lblBetreff = nullptr, *lblDeckblatt = nullptr,
           *LblEnclosure = nullptr, *lblSendOption = nullptr;
    QComboBox *cmbFrom = nullptr, *cmbTemplate = nullptr, *cmbEnclosure = nullptr, *cmbSendOptions = nullptr;
    QToolButton *UbtnShowSenderInfo = nullptr, *btnRecipientEdit = nullptr, *spbChooseSendDate = nullptr;
    QWidget *UpnlProfileInfo = nullptr;
    QLabel *UlblFrom = nullptr, *UlblCompany = nullptr, *UlblTelephone = nullptr, *UlblFaxNumber = nullptr,
           *UlblMobile = nullptr;
    QLineEdit *edtProfileFrom = nullptr, *edtProfileCompany = nullptr, *edtProfileTelephone = nullptr,
              *edtProfileFaxnumber = nullptr, *edtProfileMobile = nullptr;
    QLineEdit *txtFaxNr = nullptr, *TxtSubject = nullptr;
    QLabel *redSendRemainingTime = nullptr;
    QPlainTextEdit *UmTxtFax = nullptr;
    // The body panels: the plain memo or the rich-text editor, as the body style chooses.
    QWidget *UpnlFaxTextNormal = nullptr, *UpnlFaxTextRTF = nullptr;
    TRichTextEditor *RichEditor = nullptr; // tool bar and RETxtFax
    QTextEdit *RETxtFax = nullptr;
    TSignatureMenu *Signatures = nullptr; // the signatures button's menu and its operations
    QWidget *panAttachments = nullptr;
    QSplitter *splAttachments = nullptr; // body above, attachments below
    QSplitter *UsplFaxState = nullptr;
    QWidget *UpnlFaxState = nullptr;
    QLabel *UlblFaxStateLabel = nullptr, *UlblFaxState = nullptr;
    QTreeWidget *lvAttachments = nullptr;
    QListWidget *lstFaxNr = nullptr;
    QHBoxLayout *lstFaxNrRow = nullptr; // places lstFaxNr under the edit
    QLabel *UHint = nullptr;
    QFrame *UpnlSendDateTime = nullptr;
    QCalendarWidget *UmcSendDate = nullptr;
    QLineEdit *UmedSendTime = nullptr;
    QLabel *UlblSendTime = nullptr;
    QLabel *sbPanel0 = nullptr, *sbStateIcon = nullptr, *sbStateText = nullptr;
    QMenu *PopupFaxAn = nullptr;
    QTimer *tmrFaxesNumberControlTimer = nullptr;

private:
    void applyLook(QWidget *form);
    void buildActions(QWidget *form);
    QWidget *buildToolBar(QWidget *form);
    // The rows of the edit box, top to bottom.
    void buildSenderRows(QVBoxLayout *edits);
    void buildRecipientRows(QVBoxLayout *edits);
    void buildDocumentRows(QVBoxLayout *edits);
    void buildSendOptions(QVBoxLayout *edits);
    QWidget *buildBodyEditors(QWidget *form);
    void buildAttachments(QWidget *form);
    void buildFaxState(QWidget *form, QWidget *bodyPanels);
    QWidget *buildStatusBar(QWidget *form);
    void buildHint(QWidget *form);
    void buildSendDatePanel(QWidget *form);
    void buildMenus(QWidget *form);
};
