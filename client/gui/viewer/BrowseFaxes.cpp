/*
 * Lists the cached fax entries for one fax number in a table. The table's model is built over
 * _listData, and Reset is called after every change to the list so the view reads its rows again.
 * AllFaxesForNumber fills the list from a message list and reports messages whose text could not
 * be read in a single box. A click on a column header sorts the list. A double click on a single
 * row opens that message in the viewer, but only when it has attachments.
 */
#include "client/gui/viewer/BrowseFaxes.h"

#include "client/gui/viewer/ViewerHost.h"
#include "client/gui/viewer/WViewerform.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

// The MessageId and Class columns are hidden in the view but kept in each row, because OpenRow
// needs them.
enum TListColumn { ColId = 0, ColSubject = 1, ColDate = 2, ColMessageId = 3, ColClass = 4, ColCount = 5 };

} // namespace

// The table is flat: a valid parent index has no rows and no columns.
int TFaxCacheModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TFaxCacheModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColCount; }

QVariant TFaxCacheModel::data(const QModelIndex &index, int role) const
{
    // Answers only the display role; an invalid index or a row past the end gives an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const TFaxCacheData &row = m_rows.at(index.row());
    switch (index.column()) {
    case ColId:
        return QString::number(row.ID);
    case ColSubject:
        return row.Subject;
    case ColDate:
        // Shows only the date, in the system locale's short format.
        return QLocale::system().toString(row.CreationDate.date(), QLocale::ShortFormat);
    case ColMessageId:
        return row.MessageID;
    case ColClass:
        return row.FaxType;
    default:
        return QVariant();
    }
}

QVariant TFaxCacheModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Header texts come from language text numbers. The hidden columns get an empty header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColId:
        return QStringLiteral("#");
    case ColSubject:
        return GetLanguageText(25);
    case ColDate:
        return GetLanguageText(80230);
    default:
        return QString();
    }
}

// An empty begin/end pair tells the view that all rows may have changed.
void TFaxCacheModel::Reset()
{
    beginResetModel();
    endResetModel();
}

TBrowseFaxes::TBrowseFaxes(QWidget *owner) : TQuorvaneForm(owner)
{
    setWindowTitle(GetLanguageText(179));
    SetShowCollapseButton(false);
    SetShowExpandButton(false);
    resize(FrameSizeFor(QSize(461, 500)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_info = new QLabel(this);
    m_info->setWordWrap(true);
    layout->addWidget(m_info);
    m_model = new TFaxCacheModel(_listData, this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("UFaxesList"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->setColumnWidth(ColId, 30);
    m_list->setColumnWidth(ColSubject, 250);
    m_list->setColumnWidth(ColDate, 150);
    m_list->setColumnHidden(ColMessageId, true);
    m_list->setColumnHidden(ColClass, true);
    m_list->horizontalHeader()->setSectionsClickable(true);
    layout->addWidget(m_list, 1);
    m_close = new QPushButton(GetLanguageText(177), this);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &TBrowseFaxes::SortByColumn);
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click opens the row only when at most one row is selected.
        if (m_list->selectionModel()->selectedRows().size() <= 1)
            OpenRow(index.row());
    });
    // Centres the form over its owner; without an owner the form keeps its default position.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void TBrowseFaxes::AllFaxesForNumber(const IGWMessagesPtr &varMsgList, const QString &FaxType)
{
    // A case-insensitive match of FaxType with kFaxClass picks the outgoing label and adds the
    // receiver's name and company.
    const bool outFax = FaxType.compare(FaxBrowseList::kFaxClass, Qt::CaseInsensitive) == 0;
    QString label = GetLanguageText(outFax ? 181 : 180) + QStringLiteral(" <") + gFaxNumber + QLatin1Char('>');
    if (outFax) {
        if (!gReceiverName.isEmpty())
            label += QStringLiteral(" (") + gReceiverName + QLatin1Char(')');
        if (!gReceiverCompany.isEmpty())
            label += QStringLiteral(", ") + gReceiverCompany;
    }
    m_info->setText(label);
    QStringList bodyErrors;
    // An std::exception from Collect leaves an empty list instead of a partial one.
    try {
        _listData = FaxBrowseList::Collect(varMsgList, FaxType, outFax, gFaxNumber, bodyErrors);
    } catch (const std::exception &) {
        _listData.clear();
    }
    m_model->Reset();
    // One box for all messages whose text could not be read.
    if (!bodyErrors.isEmpty()) {
        // Each unreadable message is named once, even if it was collected several times.
        bodyErrors.removeDuplicates();
        ShowSystemMessageBox(this, QStringLiteral("Error"), bodyErrors.join(QLatin1Char('\n')), TMessageIcon::Error);
    }
}

void TBrowseFaxes::SortByColumn(int column)
{
    // Click updates m_sort's column index and reverse flag, which then decide how the list is
    // sorted.
    m_sort.Click(column);
    FaxBrowseList::Sort(_listData, m_sort.gColumnIndex, m_sort.gSortReverse);
    m_model->Reset();
}

bool TBrowseFaxes::OpenRow(int row)
{
    // A row outside the list opens nothing and returns false.
    if (row < 0 || row >= _listData.size())
        return false;
    const TFaxCacheData picked = _listData.at(row);
    try {
        // Each step is guarded against null. A missing account callback, account, mailbox, message
        // list, message or attachment list returns false instead of calling through a null
        // pointer.
        const IGWAccountPtr account = ViewerHost().GetGroupWiseAccount
                                          ? GroupWiseObjects::AccountOf(ViewerHost().GetGroupWiseAccount())
                                          : nullptr;
        const IGWFolderPtr mailbox = account ? account->Mailbox() : nullptr;
        const IGWMessagesPtr messages = mailbox ? mailbox->Messages() : nullptr;
        const IGWMessagePtr message = messages ? messages->ItemById(picked.MessageID) : nullptr;
        const std::shared_ptr<IGWAttachments> attachments = message ? message->Attachments() : nullptr;
        // A message without attachments is not opened.
        if (!attachments || attachments->Count() < 1)
            return false;
        // The row is marked outgoing when its FaxType equals kFaxClass exactly.
        return ShowViewerForm(message, gAccountID, picked.FaxType == FaxBrowseList::kFaxClass, true, false);
    } catch (const std::exception &) {
        return false;
    }
}
