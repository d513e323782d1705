/*
 * A resizable window that lists fax orders with their jobs as a two-level tree, either for a date
 * range or for the pending queue. LoadFaxesList has TFaxJournalLoader fetch the orders, and
 * ShowOrders copies them into m_orders and builds one top row per order with a child row per job.
 * Every row stores its order and job index as item data. Record maps a row back into m_orders, so
 * the context-menu commands, whose visibility TJournalPopupRules decides, and the double-click
 * preview all read the stored records. After a command succeeds, the whole list is fetched again.
 */
#include "client/gui/journal/frmFaxDetailedJournal.h"

#include "client/faxserver/FaxJournalLoader.h"
#include "client/faxserver/FaxJournalLog.h"
#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/FaxTCPClient.h"
#include "client/faxserver/JournalCommands.h"
#include "client/faxserver/JournalPopupRules.h"
#include "client/faxserver/JournalStatus.h"
#include "client/gui/journal/JournalImages.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The fixed height of every row, applied by the delegate's sizeHint.
constexpr int kRowHeight = 20;
// The length argument MakeValidFileName gets for preview file names.
constexpr int kMaxPreviewName = 150;
// Item data on column 0: the order's index in m_orders, and the job's index within that order,
// which is -1 on an order row.
constexpr int kOrderRole = Qt::UserRole;
constexpr int kJobRole = Qt::UserRole + 1;

// Rows of 20 pixels; the status image is centred in its cell.
class TJournalRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Keeps the base width but fixes the height at 20 pixels. With uniform row heights switched
    // on, the tree uses that one height for all rows.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }

    // Paints the cell as usual, then draws the icon stored under kStatusImageRole centred in the
    // cell rather than at the left like a decoration. A cell without that data gets nothing extra.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QIcon icon = index.data(TfrmFaxDetailedJournal::kStatusImageRole).value<QIcon>();
        if (!icon.isNull()) {
            QRect r(0, 0, TJournalImages::kSize, TJournalImages::kSize);
            r.moveCenter(option.rect.center());
            icon.paint(painter, r);
        }
    }
};

// Fills one row, with index and delay only on order rows. Each column from colSubject to colDelay
// gets its own text as tooltip, so clipped text can still be read. The status icon is set only
// when ImageIndex is not negative, but the status hint is always set.
void setRow(QTreeWidgetItem *item, const TFaxJournalRecord &r, bool isOrder)
{
    if (isOrder)
        item->setText(TfrmFaxDetailedJournal::colIndex, QString::number(r.Index));
    item->setText(TfrmFaxDetailedJournal::colSubject, r.Subject);
    item->setText(TfrmFaxDetailedJournal::colCreationTime, r.CreationTime);
    item->setText(TfrmFaxDetailedJournal::colReceiver, r.Receiver);
    if (isOrder)
        item->setText(TfrmFaxDetailedJournal::colDelay, r.DelayedDeliveryTime);
    for (int c = TfrmFaxDetailedJournal::colSubject; c <= TfrmFaxDetailedJournal::colDelay; ++c)
        item->setToolTip(c, item->text(c));
    const int image = TJournalStatus::ImageIndex(r.Status);
    if (image >= 0)
        item->setData(TfrmFaxDetailedJournal::colStatus, TfrmFaxDetailedJournal::kStatusImageRole,
                      QIcon(TJournalImages::Image(image)));
    item->setToolTip(TfrmFaxDetailedJournal::colStatus, TJournalStatus::Hint(r.Status));
}

// A status-bar panel fixed at 90 pixels with centred text.
QLabel *statusPanel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedWidth(90);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont(QStringLiteral("Verdana"), 9));
    return label;
}

} // namespace

TfrmFaxDetailedJournal::TfrmFaxDetailedJournal(const TFaxServerEnvironment &environment, IFaxServerUi &ui,
                                               QWidget *parent)
    : TQuorvaneForm(parent), m_env(environment), m_ui(ui)
{
    setObjectName(QStringLiteral("frmFaxDetailedJournal"));
    SetCanResize(true);
    setMinimumSize(FrameSizeFor(QSize(702, 539)));
    resize(FrameSizeFor(QSize(760, 560)));

    lblFrom = new QLabel(this);
    dtpFromJournal = new QDateEdit(QDate::currentDate(), this);
    lblTo = new QLabel(this);
    dtpToJournal = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *d : {dtpFromJournal, dtpToJournal})
        d->setCalendarPopup(true);
    lblFrom->setBuddy(dtpFromJournal);
    lblTo->setBuddy(dtpToJournal);
    btnShowFaxes = new QPushButton(this);
    btnShowFaxes->setDefault(true);
    UPendingLabel = new QLabel(this);
    UPendingLabel->setVisible(false);

    vstHistory = new QTreeWidget(this);
    vstHistory->setColumnCount(colCount);
    // Parented to the tree, so the delegate is deleted with it.
    vstHistory->setItemDelegate(new TJournalRowDelegate(vstHistory));
    vstHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    vstHistory->setUniformRowHeights(true);
    // Decorated roots give order rows the arrows that open their jobs.
    vstHistory->setRootIsDecorated(true);
    // With a custom policy the tree emits customContextMenuRequested, which is handled below.
    vstHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    vstHistory->setStyleSheet(QStringLiteral("QToolTip { color: white; background-color: #464C4F; border: 0px; }"));
    QHeaderView *header = vstHistory->header();
    header->setStretchLastSection(false);
    header->resizeSection(colMark, 20);
    header->resizeSection(colIndex, 40);
    header->resizeSection(colSubject, 160);
    header->resizeSection(colCreationTime, 140);
    header->resizeSection(colReceiver, 170);
    header->resizeSection(colDelay, 140);
    header->resizeSection(colStatus, 50);
    // The subject column takes the spare width. The last section does not stretch, so status keeps
    // its 50 pixels.
    header->setSectionResizeMode(colSubject, QHeaderView::Stretch);

    UstatJournal = new QStatusBar(this);
    UstatJournal->setSizeGripEnabled(false);
    StatusPanel1 = statusPanel(UstatJournal);
    StatusPanel2 = statusPanel(UstatJournal);
    UstatJournal->addWidget(StatusPanel1);
    UstatJournal->addWidget(StatusPanel2);

    FaxesListsPopupMenu = new QMenu(this);
    mnuCancel = FaxesListsPopupMenu->addAction(QString());
    mnuSendNow = FaxesListsPopupMenu->addAction(QString());
    mnuSendAgain = FaxesListsPopupMenu->addAction(QStringLiteral("Send Again"));

    auto *top = new QHBoxLayout;
    top->addWidget(lblFrom);
    top->addWidget(dtpFromJournal);
    top->addSpacing(12);
    top->addWidget(lblTo);
    top->addWidget(dtpToJournal);
    top->addStretch(1);
    top->addWidget(btnShowFaxes);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(UPendingLabel);
    layout->addWidget(vstHistory, 1);
    layout->addWidget(UstatJournal);

    connect(btnShowFaxes, &QPushButton::clicked, this, &TfrmFaxDetailedJournal::ShowFaxes);
    connect(dtpToJournal, &QDateEdit::dateChanged, this, &TfrmFaxDetailedJournal::endDateChanged);
    connect(vstHistory, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The rules are applied just before each pop-up. When none of the three entries is
        // visible, no menu appears.
        UpdatePopupMenu();
        if (mnuCancel->isVisible() || mnuSendNow->isVisible() || mnuSendAgain->isVisible())
            FaxesListsPopupMenu->popup(vstHistory->viewport()->mapToGlobal(pos));
    });
    connect(vstHistory, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { PreviewJob(item); });
    connect(mnuCancel, &QAction::triggered, this, &TfrmFaxDetailedJournal::CancelSelected);
    connect(mnuSendNow, &QAction::triggered, this, &TfrmFaxDetailedJournal::SendNowSelected);
    connect(mnuSendAgain, &QAction::triggered, this, &TfrmFaxDetailedJournal::SendAgainSelected);

    // The window starts in normal mode, and that call also runs DesignLanguage, which sets the
    // texts.
    SetPendingsFaxesMode(false);
}

void TfrmFaxDetailedJournal::SetPendingsFaxesMode(bool value)
{
    m_pendingsFaxesMode = value;
    setWindowIcon(TJournalImages::FormIcon(value));
    // Pending mode hides and disables the period controls, hides the mark, delay and status
    // columns and shows the pending label. DesignLanguage runs again because the title and the
    // button text depend on the mode.
    for (QWidget *w : std::initializer_list<QWidget *>{lblFrom, dtpFromJournal, lblTo, dtpToJournal}) {
        w->setEnabled(!value);
        w->setVisible(!value);
    }
    for (int c : {int(colMark), int(colDelay), int(colStatus)})
        vstHistory->setColumnHidden(c, value);
    UPendingLabel->setVisible(value);
    DesignLanguage();
}

void TfrmFaxDetailedJournal::DesignLanguage()
{
    setWindowTitle(GetLanguageText(m_pendingsFaxesMode ? 434 : 433));
    btnShowFaxes->setText(GetLanguageText(m_pendingsFaxesMode ? 412 : 407));
    lblFrom->setText(GetLanguageText(28));
    lblTo->setText(GetLanguageText(405));
    // The period is written like the dates of the rows.
    const QLocale locale = TFaxJournalLog::DisplayLocale();
    for (QDateEdit *d : {dtpFromJournal, dtpToJournal}) {
        d->setLocale(locale);
        // The pickers use the short date format of the same locale as the rows.
        d->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    }
    UPendingLabel->setText(GetLanguageText(406));
    // The labels must follow the column order: blank for the mark column, then the numero sign for
    // the index.
    vstHistory->setHeaderLabels({QString(), QStringLiteral("\u2116"), GetLanguageText(25), GetLanguageText(409),
                                 GetLanguageText(415), GetLanguageText(410), GetLanguageText(37)});
    mnuCancel->setText(GetLanguageText(3));
    mnuSendNow->setText(GetLanguageText(411));
}

// Keeps the range from running backwards: an end of 8 March with a start of 10 March snaps to 10
// March. setDate fires dateChanged again, which then finds equal dates and stops. Only the end
// picker is connected, so changing the start never moves the end.
void TfrmFaxDetailedJournal::endDateChanged()
{
    if (dtpToJournal->date() < dtpFromJournal->date())
        dtpToJournal->setDate(dtpFromJournal->date());
}

bool TfrmFaxDetailedJournal::LoadFaxesList(const QDateTime &beginDateTime, const QDateTime &endDateTime)
{
    if (!m_pendingsFaxesMode) {
        // The pickers show the period that is being loaded.
        dtpFromJournal->setDate(beginDateTime.date());
        dtpToJournal->setDate(endDateTime.date());
        // The button is disabled while the load runs.
        btnShowFaxes->setEnabled(false);
    }
    // Without IsIP nothing is loaded or cleared, and false goes back to the caller, which then
    // does not show the window.
    if (!m_env.IsIP())
        return false;
    vstHistory->clear();
    // The tree and m_orders are cleared together because rows hold indexes into m_orders.
    m_orders.clear();
    QList<TFaxJournalOrder> orders;
    const bool result =
        TFaxJournalLoader(m_env, m_ui).Load(this, m_pendingsFaxesMode, isVisible(), beginDateTime, endDateTime, orders);
    if (result)
        ShowOrders(orders);
    if (!m_pendingsFaxesMode)
        btnShowFaxes->setEnabled(true);
    return result;
}

void TfrmFaxDetailedJournal::ShowOrders(const QList<TFaxJournalOrder> &orders)
{
    // Updates are off while the rows are built, giving one repaint at the end.
    vstHistory->setUpdatesEnabled(false);
    vstHistory->clear();
    // Record indexes into this member copy, not into the caller's list.
    m_orders = orders;
    for (int o = 0; o < m_orders.size(); ++o) {
        auto *orderItem = new QTreeWidgetItem(vstHistory);
        // An order row stores j = -1. The second job of the third order, for example, stores o = 2
        // and j = 1.
        orderItem->setData(0, kOrderRole, o);
        orderItem->setData(0, kJobRole, -1);
        setRow(orderItem, m_orders[o].Order, true);
        for (int j = 0; j < m_orders[o].Jobs.size(); ++j) {
            auto *jobItem = new QTreeWidgetItem(orderItem);
            jobItem->setData(0, kOrderRole, o);
            jobItem->setData(0, kJobRole, j);
            setRow(jobItem, m_orders[o].Jobs[j], false);
        }
    }
    vstHistory->setUpdatesEnabled(true);
}

void TfrmFaxDetailedJournal::ShowFaxes()
{
    btnShowFaxes->setEnabled(false);
    // The tree is disabled during the load, so no row can be used while m_orders is empty.
    vstHistory->setEnabled(false);
    vstHistory->clear();
    m_orders.clear();
    // Whole days are loaded, from 00:00:00 on the start date to 23:59:59 on the end date.
    LoadFaxesList(QDateTime(dtpFromJournal->date(), QTime(0, 0, 0)),
                  QDateTime(dtpToJournal->date(), QTime(23, 59, 59)));
    vstHistory->setEnabled(true);
    btnShowFaxes->setEnabled(true);
}

const TFaxJournalRecord *TfrmFaxDetailedJournal::Record(const QTreeWidgetItem *item, bool *isOrder) const
{
    // Returns nullptr for a null row, for missing or unreadable indexes, and for indexes outside
    // the current m_orders, such as a row left over from an earlier list. A negative j selects the
    // order itself.
    if (!item)
        return nullptr;
    bool ok1 = false, ok2 = false;
    const int o = item->data(0, kOrderRole).toInt(&ok1);
    const int j = item->data(0, kJobRole).toInt(&ok2);
    if (!ok1 || !ok2 || o < 0 || o >= m_orders.size() || j >= m_orders[o].Jobs.size())
        return nullptr;
    if (isOrder)
        *isOrder = j < 0;
    return j < 0 ? &m_orders[o].Order : &m_orders[o].Jobs[j];
}

const TFaxJournalRecord *TfrmFaxDetailedJournal::selectedRecord(bool *isOrder) const
{
    const QList<QTreeWidgetItem *> selected = vstHistory->selectedItems();
    // The menu acts only when exactly one row is selected and that row is also the current item.
    // Otherwise it acts on nothing.
    if (selected.size() != 1 || vstHistory->currentItem() != selected.first())
        return nullptr;
    return Record(selected.first(), isOrder);
}

void TfrmFaxDetailedJournal::UpdatePopupMenu()
{
    bool isOrder = false;
    const TFaxJournalRecord *record = selectedRecord(&isOrder);
    // With nothing selected, the rules get a null record.
    const TJournalPopupRules rules = TJournalPopupRules::For(record, isOrder, m_pendingsFaxesMode);
    mnuCancel->setVisible(rules.CancelVisible);
    mnuCancel->setEnabled(rules.CancelEnabled);
    mnuSendNow->setVisible(rules.SendNowVisible);
    mnuSendNow->setEnabled(rules.SendNowEnabled);
    mnuSendAgain->setVisible(rules.SendAgainVisible);
    mnuSendAgain->setEnabled(rules.SendAgainEnabled);
}

// On failure a message goes to the second status panel and the list is kept. On success the panel
// is cleared, in pending mode the current row is removed first, and the whole list is loaded
// again.
void TfrmFaxDetailedJournal::afterCommand(bool ok, bool removeInPendingMode)
{
    if (!ok) {
        StatusPanel2->setText(GetLanguageText(101));
        return;
    }
    StatusPanel2->clear();
    if (m_pendingsFaxesMode && removeInPendingMode)
        delete vstHistory->currentItem();
    ShowFaxes();
}

void TfrmFaxDetailedJournal::runOnSelected(bool onOrder, const TJournalCommand &command)
{
    bool isOrder = !onOrder;
    // selectedRecord sets isOrder from the stored job index of the row.
    const TFaxJournalRecord *record = selectedRecord(&isOrder);
    // Cancel and Send now act on an order, Send again on a job the server gave an id.
    if (!record || isOrder != onOrder || (!onOrder && record->JobID.isEmpty()))
        return;
    // A copy: the command's questions run an event loop in which the list may be rebuilt.
    const TFaxJournalRecord target = *record;
    // In the pending list a cancelled or sent order is gone from the server's queue.
    afterCommand(command(TJournalCommands(m_env, m_ui), target), onOrder);
}

void TfrmFaxDetailedJournal::CancelSelected()
{
    // true makes Cancel act on order rows only, and in the pending list the row goes away after
    // success.
    runOnSelected(true, [this](const TJournalCommands &commands, const TFaxJournalRecord &order) {
        return commands.Cancel(this, order);
    });
}

void TfrmFaxDetailedJournal::SendNowSelected()
{
    runOnSelected(true, [this](const TJournalCommands &commands, const TFaxJournalRecord &order) {
        return commands.SendNow(this, order);
    });
}

void TfrmFaxDetailedJournal::SendAgainSelected()
{
    // false makes Send again act on job rows only, and only those with a server job id. The row
    // stays in the pending list.
    runOnSelected(
        false, [](const TJournalCommands &commands, const TFaxJournalRecord &job) { return commands.SendAgain(job); });
}

void TfrmFaxDetailedJournal::PreviewJob(const QTreeWidgetItem *item)
{
    // Any row works, including an order row whose record carries a JobID.
    const TFaxJournalRecord *record = Record(item);
    if (!record || record->JobID.isEmpty())
        return;
    // The job id comes from the server: it names a file in the work folder and nothing else.
    const QString file = m_env.WorkFile(
        MakeValidFileName(QStringLiteral("preview-%1.tif").arg(record->JobID), QStringLiteral("_"), kMaxPreviewName));
    // An empty path from WorkFile stops here. An earlier preview of the same job is deleted first,
    // and a file that cannot be deleted stops the preview.
    if (file.isEmpty() || (QFile::exists(file) && !QFile::remove(file)))
        return;
    // The job is fetched into that file from the server, and it opens in the default program only
    // when the fetch succeeds.
    if (TFaxTCPClient::GetJobPDF(record->JobID, file, m_env.ServerIP(), m_env.ServerPort()))
        m_ui.OpenDocument(file);
}
