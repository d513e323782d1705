#pragma once

#include "client/faxserver/FaxJournalRecord.h"
#include "client/faxserver/FaxServerEnvironment.h"

#include "commons_clients/forms/QuorvaneForm.h"

#include <functional>

class IFaxServerUi;
class TJournalCommands;
class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// The detailed journal: the user's orders of a period (or, in pending mode, the unsent ones) as
// a tree of orders and their jobs, with cancel, send now, send again and the job preview.
class TfrmFaxDetailedJournal : public TQuorvaneForm
{
    Q_OBJECT
public:
    enum TColumn { colMark, colIndex, colSubject, colCreationTime, colReceiver, colDelay, colStatus, colCount };
    // The status image of a row, drawn centred in its cell.
    static constexpr int kStatusImageRole = Qt::UserRole + 2;

    TfrmFaxDetailedJournal(const TFaxServerEnvironment &environment, IFaxServerUi &ui, QWidget *parent = nullptr);

    bool PendingsFaxesMode() const { return m_pendingsFaxesMode; }
    void SetPendingsFaxesMode(bool value);
    bool LoadFaxesList(const QDateTime &beginDateTime, const QDateTime &endDateTime);
    void DesignLanguage();

    // Fills the tree with orders and their jobs.
    void ShowOrders(const QList<TFaxJournalOrder> &orders);
    // The show button, also after every successful command.
    void ShowFaxes();
    // The record of a tree row and whether the row is an order; nullptr for no row.
    const TFaxJournalRecord *Record(const QTreeWidgetItem *item, bool *isOrder = nullptr) const;
    // Sets the popup menu's items for the current selection.
    void UpdatePopupMenu();
    void CancelSelected();
    void SendNowSelected();
    void SendAgainSelected();
    // Fetches the job's pages and opens them (double click on a job row).
    void PreviewJob(const QTreeWidgetItem *item);

    QLabel *lblFrom;
    QDateEdit *dtpFromJournal;
    QLabel *lblTo;
    QDateEdit *dtpToJournal;
    QPushButton *btnShowFaxes;
    QLabel *UPendingLabel;
    QTreeWidget *vstHistory;
    QStatusBar *UstatJournal;
    QLabel *StatusPanel1;
    QLabel *StatusPanel2;
    QMenu *FaxesListsPopupMenu;
    QAction *mnuCancel;
    QAction *mnuSendNow;
    QAction *mnuSendAgain;

private:
    using TJournalCommand = std::function<bool(const TJournalCommands &, const TFaxJournalRecord &)>;

    const TFaxJournalRecord *selectedRecord(bool *isOrder) const;
    void runOnSelected(bool onOrder, const TJournalCommand &command);
    void afterCommand(bool ok, bool removeInPendingMode);
    void endDateChanged();

    TFaxServerEnvironment m_env;
    IFaxServerUi &m_ui;
    bool m_pendingsFaxesMode = false;
    QList<TFaxJournalOrder> m_orders;
};
