#pragma once

#include "addins/common/ClientMessenger.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/WaitClock.h"
#include "addins/word/MailMergeChoices.h"
#include "addins/word/MassFaxRunFiles.h"
#include "commons_clients/forms/QuorvaneForm.h"
#include "commons_clients/records/FaxEx.h"

#include <QList>
#include <QPointer>

#include <memory>

class IWordHost;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class TMailMergeThread;
class TSendFaxThread;

// One fax field of the window: its label, the fixed value, the data-source field and the switch.
struct TMailMergeFieldRow
{
    QLabel *label = nullptr;
    QWidget *fixed = nullptr; // line edit, memo or fixed list
    QComboBox *field = nullptr;
    QCheckBox *mapped = nullptr;
    QString automaticName;
};

struct TMailMergeFormUi
{
    QTabWidget *pages = nullptr;
    QLabel *LblHeader = nullptr;
    // fax numbers, receiver name, company, telephone, sender name, company, telephone, fax,
    // subject, body text, template, then enclosure, quality, delay, sent and error notification.
    QList<TMailMergeFieldRow> rows;
    QLineEdit *TxtReceiverFax = nullptr, *TxtSubject = nullptr;
    QPlainTextEdit *MemoText = nullptr;
    QComboBox *CboTemplateCustom = nullptr, *cboEnclosureCustom = nullptr;
    QRadioButton *qualityLow = nullptr, *qualityHigh = nullptr;
    QCheckBox *chkZustellung = nullptr, *chkWartend = nullptr;
    QSpinBox *txtZustellTage = nullptr;
    QDateEdit *DateTimePicker = nullptr;
    QLineEdit *txtZustellTime = nullptr;
    QCheckBox *chkVersandNachricht = nullptr, *ChkStatusOK_PDF = nullptr, *chkFehlerNachricht = nullptr;
    // The file menu holds send and cancel, the help menu the (hidden) guide and the about box;
    // the buttons show the same actions.
    QAction *SendAction = nullptr, *CancelAction = nullptr, *GuideAction = nullptr, *InfoAction = nullptr;
    QMenu *mnuFile = nullptr, *mnuHelp = nullptr;
    QToolButton *btnSend = nullptr, *btnCancel = nullptr;
    QLabel *LblStatus = nullptr;
    QProgressBar *ProgBar = nullptr;

    void Build(QWidget *form);

private:
    void BuildMenus(QWidget *form, QVBoxLayout *outer);
    void BuildPages(QWidget *form, QVBoxLayout *outer);
    void BuildRow(int i, QWidget *page, QGridLayout *grid, int gridRow);
    // The control that holds row i's fixed value.
    QWidget *BuildFixedValue(int i, QWidget *page);
    QWidget *BuildTextBox(QWidget *page);
    QWidget *BuildDelayBox(QWidget *page);
    void BuildButtons(QWidget *form, QVBoxLayout *outer);
    void BuildStatusLine(QWidget *form, QVBoxLayout *outer);
};

// What the window reaches outside itself: the client's processes and message window, and waits.
// The real ones by default; tests replace them.
struct TMailMergeLinks
{
    std::shared_ptr<IClientProcesses> processes;
    std::shared_ptr<IClientMessenger> messenger;
    std::shared_ptr<IWaitClock> clock;

    static TMailMergeLinks Real();
};

// The mass-fax window over the host's active document: maps the fax fields to fixed values or
// data-source fields, merges each included record and hands the jobs to the client.
class TMailMergeForm : public TQuorvaneForm
{
    Q_OBJECT
public:
    enum TRow {
        rReceiverFax,
        rReceiverName,
        rReceiverCompany,
        rReceiverTel,
        rSenderName,
        rSenderCompany,
        rSenderTel,
        rSenderFax,
        rSubject,
        rText,
        rTemplate,
        rEnclosure,
        rQuality,
        rDelay,
        rSentNotification,
        rErrorNotification,
        kRowCount
    };

    explicit TMailMergeForm(IWordHost &wordApp, QWidget *owner = nullptr,
                            TMailMergeLinks links = TMailMergeLinks::Real());
    ~TMailMergeForm() override;

    // Fills every data-source combo with the field names and selects the first.
    void SetFieldNames(const QStringList &names);
    void FormShow();
    void UpdateControls();
    void SendActionExecute();
    // While a run goes on: ends it before the next record or job, and cleans up. Otherwise
    // closes the window.
    void CancelActionExecute();
    // A run (merge or hand-over) goes on.
    bool IsSending() const { return m_running; }

    TMailMergeChoices Choices() const;
    const TMailMergeFormUi &Ui() const { return m_ui; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void LoadTemplateLists();
    void mergeEnded();
    // Writer ended or stopped answering under the run: the window can only be closed.
    void hostLost(const QString &what);
    void startHandOver(const QList<TFaxEx> &jobs);
    void runEnded();
    void ShowSelectedFields();
    void chkZustellungClick();
    void setHeader(const QString &text, bool error);

    TMailMergeFormUi m_ui;
    IWordHost &WordApp;
    TMailMergeLinks m_links;
    QPointer<TMailMergeThread> m_merge;
    QPointer<TSendFaxThread> m_thread;
    TMassFaxRunFiles m_files;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_closeWhenDone = false;
    int _defaultTemplatesID = -5;
    int _defaultEnclosuresID = -4;
};
