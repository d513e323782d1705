/*
 * Implements the address-book picker, with a book list, a filter line with its search column, the
 * book's entries and the list of chosen recipients. Books come from the transport layer only while
 * its connection is open. LoadDataFromServer loads the current book's entries into
 * AddressBookEntries and rebuilds the columns. RefreshAddressBookVisualisation turns those entries
 * into rows, each storing its index into that collection. TakeSelectedEntries gives the selected
 * entries to TRecipientTaking, adds what it returns to the chosen list and shows its messages.
 * paintChosenState greys the entries already chosen. Recipients reads the chosen list back, with
 * company, telephone and name kept in hidden item roles.
 */
#include "client/gui/pickers/frmFaxEmpfaenger.h"

#include "client/compose/RecipientPickerRules.h"
#include "client/gui/pickers/FaxFormUtils.h"
#include "client/gui/pickers/frmAddressBookMessages.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/WaitForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/addressbooks/AddressBookLoadWait.h"
#include "transports/addressbooks/ProviderUtils.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// In the entries tree this role holds the row's index into AddressBookEntries. The next three
// roles hold fields of a chosen recipient that its two visible columns do not show.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kCompanyRole = Qt::UserRole + 1;
constexpr int kTelephoneRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3;
const QColor kHeaderColour(0x00, 0x88, 0xcc);

// Sorts by the locale's order without regard to case.
class TEntryItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Rows sort by the text of the tree's sort column, lowercased and compared in the locale's
    // order, so "apple" comes before "Banana". An item outside a tree compares by column 0.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return QString::localeAwareCompare(text(column).toLower(), other.text(column).toLower()) < 0;
    }
};

QIcon entryIcon(int imageIndex)
{
    const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_FileIcon, QStyle::SP_DirIcon, QStyle::SP_DriveNetIcon};
    // The image index is clamped to 0..2, giving a file, folder or network-drive icon. Any value
    // below 0 gives the first icon, and any value above 2 gives the last.
    return QApplication::style()->standardIcon(pixmaps[qBound(0, imageIndex, 2)]);
}

void colourHeader(QTreeWidget *tree)
{
    QPalette palette = tree->header()->palette();
    palette.setColor(QPalette::ButtonText, kHeaderColour);
    tree->header()->setPalette(palette);
}

} // namespace

TfrmFaxEmpfaenger::TfrmFaxEmpfaenger(QWidget *owner, TAbstractTransportLayer *transportLayer)
    : TQuorvaneForm(owner), _transportLayer(transportLayer)
{
    setObjectName(QStringLiteral("frmFaxEmpfaenger"));
    SetCanResize(true);
    // Without a transport layer the picker treats the connection as SMTP. In that case no books
    // load and the search column combo is hidden.
    const TTypeOfConnection type = _transportLayer ? _transportLayer->GetConnectionType() : SMTPConnection;
    fSelectionFieldDefault = TProviderUtils::GetFaxField(type);
    fSelectionField = fSelectionFieldDefault;
    // The chooser lives in a member so TakeSelectedEntries can pass it to TRecipientTaking. When
    // an entry has several numbers, it asks with the selection window over this picker.
    m_chooseNumber = [this](const QString &name, const QString &fax, const QString &office, const QString &home) {
        return TFaxFormUtils::ChooseFaxNumberFromSeveral(this, name, fax, office, home);
    };

    auto *layout = new QVBoxLayout(this);
    auto *panels = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    lblBooks = new QLabel(this);
    cboBooks = new QComboBox(this);
    cboBooks->setObjectName(QStringLiteral("cboBooks"));
    left->addWidget(lblBooks);
    left->addWidget(cboBooks);
    lblFilter = new QLabel(this);
    left->addWidget(lblFilter);
    auto *filterRow = new QHBoxLayout;
    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    cboSearch = new QComboBox(this);
    cboSearch->setObjectName(QStringLiteral("cboSearch"));
    filterRow->addWidget(txtFilter, 1);
    filterRow->addWidget(cboSearch);
    left->addLayout(filterRow);
    vstABEntries = new QTreeWidget(this);
    vstABEntries->setObjectName(QStringLiteral("vstABEntries"));
    vstABEntries->setRootIsDecorated(false);
    vstABEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstABEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstABEntries->setDragEnabled(true);
    vstABEntries->setDragDropMode(QAbstractItemView::DragOnly);
    // entries keep the book's order until a header is clicked
    vstABEntries->header()->setSectionsClickable(true);
    vstABEntries->header()->setSortIndicatorShown(true);
    vstABEntries->header()->setSortIndicator(-1, Qt::AscendingOrder);
    vstABEntries->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    colourHeader(vstABEntries);
    left->addWidget(vstABEntries, 1);
    panels->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    lblMarkiert = new QLabel(this);
    right->addWidget(lblMarkiert);
    UlvSelectedFaxes = new QTreeWidget(this);
    UlvSelectedFaxes->setObjectName(QStringLiteral("UlvSelectedFaxes"));
    UlvSelectedFaxes->setRootIsDecorated(false);
    UlvSelectedFaxes->setColumnCount(2);
    UlvSelectedFaxes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    UlvSelectedFaxes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UlvSelectedFaxes->setAcceptDrops(true);
    // The viewport's filter handles drags and drops onto the chosen list. The list's own filter
    // handles Delete and losing focus.
    UlvSelectedFaxes->viewport()->setAcceptDrops(true);
    UlvSelectedFaxes->viewport()->installEventFilter(this);
    UlvSelectedFaxes->installEventFilter(this);
    UlvSelectedFaxes->header()->setFont(QFont(QStringLiteral("Verdana"), 9));
    colourHeader(UlvSelectedFaxes);
    right->addWidget(UlvSelectedFaxes, 1);
    cmdRemove = new QPushButton(this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove->setEnabled(false);
    right->addWidget(cmdRemove, 0, Qt::AlignLeft);
    panels->addLayout(right, 2);
    layout->addLayout(panels, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    pmListHeader = new QMenu(this);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdRemove, &QPushButton::clicked, this, &TfrmFaxEmpfaenger::removeSelected);
    connect(cboBooks, &QComboBox::currentIndexChanged, this, &TfrmFaxEmpfaenger::bookChanged);
    connect(txtFilter, &QLineEdit::textChanged, this, &TfrmFaxEmpfaenger::filterEdited);
    connect(vstABEntries->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { vstABEntries->sortItems(column, vstABEntries->header()->sortIndicatorOrder()); });
    txtFilter->installEventFilter(this);
    connect(vstABEntries, &QTreeWidget::itemDoubleClicked, this, [this] { TakeSelectedEntries(); });
    connect(UlvSelectedFaxes, &QTreeWidget::itemDoubleClicked, this, [this] { removeSelected(); });
    connect(UlvSelectedFaxes, &QTreeWidget::itemSelectionChanged, this,
            [this] { cmdRemove->setEnabled(!UlvSelectedFaxes->selectedItems().isEmpty()); });
    // Before the menu opens, each field's check mark is set from whether a column with exactly
    // that caption is shown.
    connect(vstABEntries->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        for (QAction *action : pmListHeader->actions())
            action->setChecked(m_columns.contains(action->text()));
        pmListHeader->popup(vstABEntries->header()->mapToGlobal(at));
    });

    DesignLanguage();
    // The books are filled while the window is still hidden, so bookChanged ignores the selection
    // and loads nothing yet.
    fillBooks();
    cboSearch->setVisible(type != SMTPConnection);
    txtFilter->clear();
    setMinimumSize(FrameSizeFor(QSize(695, 559)));
    resize(minimumSize());
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
}

TfrmFaxEmpfaenger::~TfrmFaxEmpfaenger()
{
    // Clearing the rows first ensures no row outlives the entries it refers to.
    vstABEntries->clear();
    AddressBookEntries.Clear();
    // Without books (no connection) the remembered one stays for the next time.
    if (cboBooks->currentIndex() >= 0) {
        try {
            // The current book is remembered for the next picker. Any exception is swallowed, so
            // it cannot escape the destructor.
            SetAddressbook(cboBooks->currentText());
        } catch (...) {
        }
    }
}

void TfrmFaxEmpfaenger::DesignLanguage()
{
    setWindowTitle(GetLanguageText(22));
    lblBooks->setText(GetLanguageText(104));
    lblFilter->setText(GetLanguageText(105));
    lblMarkiert->setText(GetLanguageText(106));
    btnCancel->setText(GetLanguageText(3));
    cmdRemove->setText(GetLanguageText(107));
    UlvSelectedFaxes->setHeaderLabels({GetLanguageText(108), GetLanguageText(110)});
}

void TfrmFaxEmpfaenger::fillBooks()
{
    // The blocker stops clear and addItem from reaching bookChanged.
    const QSignalBlocker block(cboBooks);
    cboBooks->clear();
    if (!_transportLayer || !_transportLayer->Connector() || !_transportLayer->Connector()->IsConnectionOpen())
        return;
    QStringList *books = nullptr;
    TErrorObject error;
    const bool ok = _transportLayer->GetAddressBookList(books, error);
    // The transport layer hands over the list it allocated. The unique_ptr frees it on every
    // return, also after an error.
    const std::unique_ptr<QStringList> owned(books);
    if (!ok) {
        ShowSystemMessageBox(this, GetLanguageText(218), error.FErrorMessage, TMessageIcon::Error);
        return;
    }
    if (books)
        for (int i = 0; i < books->size(); ++i)
            cboBooks->addItem(books->at(i), i);
    // TRecipientPickerRules::BookToSelect picks the index from the book names and the remembered
    // book.
    cboBooks->setCurrentIndex(TRecipientPickerRules::BookToSelect(books ? *books : QStringList(), GetAddressbook()));
}

TRecipientsList TfrmFaxEmpfaenger::Recipients() const
{
    TRecipientsList result;
    for (int i = 0; i < UlvSelectedFaxes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = UlvSelectedFaxes->topLevelItem(i);
        TRecipient r;
        r.Company = item->data(0, kCompanyRole).toString();
        r.Telephone = item->data(0, kTelephoneRole).toString();
        r.Fax = item->text(1);
        r.Name = item->data(0, kNameRole).toString();
        result << r;
    }
    return result;
}

void TfrmFaxEmpfaenger::SetRecipients(const TRecipientsList &recipients)
{
    UlvSelectedFaxes->clear();
    for (const TRecipient &r : recipients)
        addChosen(r, r.Name, 0);
}

void TfrmFaxEmpfaenger::addChosen(const TRecipient &recipient, const QString &caption, int imageIndex)
{
    auto *item = new QTreeWidgetItem(UlvSelectedFaxes, {caption, recipient.Fax});
    item->setIcon(0, entryIcon(imageIndex));
    item->setData(0, kCompanyRole, recipient.Company);
    item->setData(0, kTelephoneRole, recipient.Telephone);
    item->setData(0, kNameRole, recipient.Name);
}

void TfrmFaxEmpfaenger::LoadDataFromServer()
{
    if (!_transportLayer || !_transportLayer->Connector() || !_transportLayer->Connector()->IsConnectionOpen())
        return;
    // The whole window is locked while the entries load, so no selection or drop can come in
    // between. The wait window appears only when the picker is already visible.
    setEnabled(false);
    cboBooks->setEnabled(false);
    QPointer<TWaitForm> wait;
    if (isVisible()) {
        wait = CreateWaitForm(this, GetLanguageText(307));
        wait->ShowForm(0);
    }
    // The tracked index is the combo index plus one, so "no book" (-1) is stored as 0. bookChanged
    // compares against this value to skip reloading the same book.
    currentAddressBookIndex = cboBooks->currentIndex() + 1;
    TErrorObject error;
    if (!loadEntries(error))
        ShowSystemMessageBox(this, GetLanguageText(218), error.FErrorMessage, TMessageIcon::Error);
    const QString faxName = TRecipientPickerRules::FieldDisplayName(addressBookFieldNames, fSelectionFieldDefault);
    // The fax column takes the book's own name for the default fax field. When the book has no
    // such field it falls back to text 110.
    UlvSelectedFaxes->headerItem()->setText(1, faxName.isEmpty() ? GetLanguageText(110) : faxName);
    setEnabled(true);
    cboBooks->setEnabled(true);
    CloseWaitForm(wait);
}

bool TfrmFaxEmpfaenger::loadEntries(TErrorObject &error)
{
    // The collection is emptied first. After any failure, or with no book selected, the picker
    // shows no entries.
    AddressBookEntries.Clear();
    if (cboBooks->currentIndex() < 0 || cboBooks->count() == 0)
        return true;
    const QString book = cboBooks->currentText();
    TAddressBookEntries *list = nullptr;
    QThread *thread = nullptr;
    bool ok = false;
    switch (_transportLayer->GetConnectionType()) {
    case GWConnection:
    case GMailConnection:
    case ExchangeConnection:
        // Only the three connection types in these cases load entries. The call may return the
        // list at once, or a thread whose results TakeResults collects while events keep being
        // processed.
        ok = _transportLayer->GetAddressBookEntries(book, list, thread, error, nullptr, rtPicker);
        // the provider loads on its own thread; the window stays alive meanwhile
        if (thread)
            ok = AddressBookLoadWait::TakeResults(thread, list, error,
                                                  [](IAddressBookLoadThread &) { QCoreApplication::processEvents(); });
        break;
    default:
        // other accounts have no address books to pick from: an empty picker, no message
        error.SetErrorMessage(QStringLiteral("Not supported type of connection"));
        return true;
    }
    // The returned entry list is owned here and freed on return. LoadList receives the entries
    // taken from it.
    const std::unique_ptr<TAddressBookEntries> owned(list);
    if (ok) {
        addressBookFieldNames.clear();
        // Field names are read only after the entries loaded. The columns are rebuilt even if
        // reading the names fails.
        ok = _transportLayer->GetLocalFieldNames(book, addressBookFieldNames, error, false);
        buildColumns();
    }
    // Success needs the entries, the field names and a list to load. A missing list gives false
    // even when the calls reported success.
    if (ok && list) {
        AddressBookEntries.LoadList(list->Entries());
        return true;
    }
    return false;
}

QString TfrmFaxEmpfaenger::columnText(int number) const
{
    // Caption number 108 and the others come from the GroupWise string table on that connection
    // type, and from the language texts elsewhere.
    return _transportLayer && _transportLayer->GetConnectionType() == GWConnection ? GetGWLanguageString(number)
                                                                                   : GetLanguageText(number);
}

void TfrmFaxEmpfaenger::buildColumns()
{
    // Each field with a non-empty local name gets one checkable menu action. Toggling it adds or
    // removes a column with that caption.
    pmListHeader->clear();
    cboSearch->clear();
    for (const TAddressBookFieldName &field : addressBookFieldNames) {
        const QString name = QString::fromUtf8(field.NameLocal);
        if (name.isEmpty())
            continue;
        QAction *action = pmListHeader->addAction(name);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, name](bool on) { toggleColumn(name, on); });
    }
    // TRecipientPickerRules::Columns chooses the shown captions from the book's fields and these
    // five default captions, for name, 109, fax, 275 and 276.
    m_columns = TRecipientPickerRules::Columns(
        addressBookFieldNames, {columnText(108), columnText(109), columnText(110), columnText(275), columnText(276)});
    vstABEntries->setColumnCount(int(m_columns.size()));
    vstABEntries->setHeaderLabels(m_columns);
    for (int c = 0; c < m_columns.size(); ++c)
        vstABEntries->setColumnWidth(c, c == 0 ? 160 : 120);
}

void TfrmFaxEmpfaenger::toggleColumn(const QString &caption, bool on)
{
    const auto plain = [](QString text) { return text.remove(u'&'); };
    // A column matches the caption when both are equal once '&' is stripped. A caption is
    // therefore never shown twice. Turning a column on moves it to the end, and turning it off
    // drops it.
    m_columns.removeIf([&](const QString &c) { return plain(c) == plain(caption); });
    if (on)
        m_columns << caption;
    vstABEntries->setColumnCount(int(m_columns.size()));
    vstABEntries->setHeaderLabels(m_columns);
    if (on)
        vstABEntries->setColumnWidth(int(m_columns.size()) - 1, 140);
    // The rows are rebuilt in full because each cell's text depends on the column's caption.
    RefreshAddressBookVisualisation();
}

QStringList TfrmFaxEmpfaenger::numbersOf(const TAddressBookEntry &entry) const
{
    const TTypeOfConnection type = _transportLayer ? _transportLayer->GetConnectionType() : SMTPConnection;
    // Only Numbers is used, so the taking gets empty chooser and group callbacks. Its fields are
    // the selected fax field, the office and home fax fields and the selected field's local name.
    TRecipientTaking::TFields fields{fSelectionField, TProviderUtils::GetOfficeFaxField(type),
                                     TProviderUtils::GetHomeFaxField(type), fSelectionFieldLocalName};
    return TRecipientTaking(fields, {}, {}).Numbers(entry);
}

TAddressBookEntryPtr TfrmFaxEmpfaenger::entryOf(const QTreeWidgetItem *item) const
{
    // A null item, or an index the collection does not resolve, gives a null entry.
    return item ? AddressBookEntries.Get(item->data(0, kEntryRole).toInt()) : nullptr;
}

void TfrmFaxEmpfaenger::RefreshAddressBookVisualisation()
{
    // The tracked book index is refreshed in the same combo-index-plus-one form that
    // LoadDataFromServer uses.
    currentAddressBookIndex = cboBooks->currentIndex() + 1;
    vstABEntries->setUpdatesEnabled(false);
    vstABEntries->clear();
    // The given-name and surname fields are looked up once for all rows. A book without one of
    // them gets an empty value for every entry.
    const QString givenField =
        TRecipientPickerRules::FieldDisplayName(addressBookFieldNames, TRecipientPickerRules::kGivenNameField);
    const QString surnameField =
        TRecipientPickerRules::FieldDisplayName(addressBookFieldNames, TRecipientPickerRules::kSurnameField);
    const QString nameCaption = columnText(108);
    for (int i = 0; i < AddressBookEntries.Count(); ++i) {
        const TAddressBookEntryPtr entry = AddressBookEntries.Get(i);
        if (!entry)
            continue;
        const QString given = givenField.isEmpty() ? QString() : entry->GetFieldValue(givenField, QString());
        const QString surname = surnameField.isEmpty() ? QString() : entry->GetFieldValue(surnameField, QString());
        auto *item = new TEntryItem;
        for (int c = 0; c < m_columns.size(); ++c)
            item->setText(c, TRecipientPickerRules::CellText(*entry, m_columns[c], nameCaption, given, surname));
        item->setIcon(0, entryIcon(TRecipientTaking::ImageIndex(entry->EntryType())));
        // The stored index ties the row to AddressBookEntries even after the tree is re-sorted.
        item->setData(0, kEntryRole, i);
        vstABEntries->addTopLevelItem(item);
    }
    paintChosenState();
    vstABEntries->setUpdatesEnabled(true);
    // The search combo lists exactly the shown columns and starts on the first one.
    cboSearch->clear();
    cboSearch->addItems(m_columns);
    if (cboSearch->count() > 0)
        cboSearch->setCurrentIndex(0);
}

void TfrmFaxEmpfaenger::paintChosenState()
{
    // greyed by the list's caption (the contact's name), not by the recipient's cleaned name
    TRecipientsList chosen = Recipients();
    for (int i = 0; i < chosen.size(); ++i)
        chosen[i].Name = UlvSelectedFaxes->topLevelItem(i)->text(0);
    for (int i = 0; i < vstABEntries->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstABEntries->topLevelItem(i);
        const TAddressBookEntryPtr entry = entryOf(item);
        if (!entry)
            continue;
        const bool taken = TRecipientPickerRules::IsChosen(chosen, entry->ContactName(), numbersOf(*entry));
        // A chosen entry uses the disabled text colour in every column. An empty brush gives the
        // others the default colour again, so entries removed from the choice lose their grey.
        const QBrush brush = taken ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush();
        for (int c = 0; c < vstABEntries->columnCount(); ++c)
            item->setForeground(c, brush);
    }
}

void TfrmFaxEmpfaenger::bookChanged(int index)
{
    // Nothing loads while the window is hidden, as during construction, or when the selection
    // returns to the book already shown.
    if (!isVisible() || index + 1 == currentAddressBookIndex)
        return;
    // A book that the rules call not loadable empties the view, and no server call is made. The
    // index is still tracked, so choosing it again does nothing.
    if (!TRecipientPickerRules::IsBookLoadable(cboBooks->itemText(index))) {
        vstABEntries->clear();
        AddressBookEntries.Clear();
        currentAddressBookIndex = index + 1;
        return;
    }
    LoadDataFromServer();
    RefreshAddressBookVisualisation();
}

void TfrmFaxEmpfaenger::SelectMatching(const QString &typed)
{
    // Every row that matches is selected, not just the first. The view scrolls to the first match
    // in the tree's current order.
    vstABEntries->clearSelection();
    const QString searchCaption = cboSearch->currentText();
    const QString nameCaption = columnText(108);
    for (int i = 0; i < vstABEntries->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstABEntries->topLevelItem(i);
        const TAddressBookEntryPtr entry = entryOf(item);
        if (entry && TRecipientPickerRules::MatchesSearch(*entry, searchCaption, nameCaption, typed))
            item->setSelected(true);
    }
    const QList<QTreeWidgetItem *> selected = vstABEntries->selectedItems();
    if (!selected.isEmpty())
        vstABEntries->scrollToItem(selected.first());
}

void TfrmFaxEmpfaenger::filterEdited(const QString &text)
{
    // The filter selects only after a key with printable text or Backspace, as flagged in
    // eventFilter. An empty text never searches, so clearing the line after Enter leaves the
    // selection alone.
    if (bASCII && !text.isEmpty())
        SelectMatching(text);
}

void TfrmFaxEmpfaenger::filterReturn()
{
    if (txtFilter->text().isEmpty())
        return;
    // Enter selects the matches and takes them. The line is then cleared for the next name.
    SelectMatching(txtFilter->text());
    if (!vstABEntries->selectedItems().isEmpty())
        TakeSelectedEntries();
    txtFilter->clear();
}

void TfrmFaxEmpfaenger::TakeSelectedEntries()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TAddressBookEntryList selected;
    // Entries are collected in the tree's current order. Rows whose entry cannot be resolved are
    // skipped.
    for (int i = 0; i < vstABEntries->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstABEntries->topLevelItem(i);
        if (item->isSelected())
            if (const TAddressBookEntryPtr entry = entryOf(item))
                selected << entry;
    }
    const TTypeOfConnection type = _transportLayer ? _transportLayer->GetConnectionType() : SMTPConnection;
    const QString book = cboBooks->currentText();
    const TRecipientTaking taking(
        {fSelectionField, TProviderUtils::GetOfficeFaxField(type), TProviderUtils::GetHomeFaxField(type),
         fSelectionFieldLocalName},
        m_chooseNumber,
        [this, type, book](const TAddressBookEntry &group, TAddressBookEntryList &members, QString &errorText) {
            TErrorObject error;
            TAddressBookEntries *found = nullptr;
            bool ok = false;
            if (type == GWConnection)
                ok = _transportLayer->GetGroupMembers(book, group, AddressBookEntries, found, error);
            else if (type == ExchangeConnection)
                ok = _transportLayer->GetGroupMembers(book, group.ContactName(), found, error);
            else
                error.SetErrorMessage(GetLanguageText(308));
            const std::unique_ptr<TAddressBookEntries> owned(found);
            if (ok && found)
                members = found->Entries();
            errorText = error.FErrorMessage;
            return ok;
        });
    // The current choice is passed in so the taking can spot numbers chosen twice. Only the new
    // recipients in Added are appended.
    const TRecipientTaking::TResult result = taking.Take(selected, Recipients());
    for (const TPickedRecipient &picked : result.Added)
        addChosen(picked.Recipient, picked.Caption, picked.ImageIndex);
    for (const QString &error : result.Errors)
        ShowSystemMessageBox(this, GetLanguageText(218), error, TMessageIcon::Error);
    for (const QString &notice : result.Notices)
        ShowStandardMessageBox(this, GetLanguageText(113), notice, 2, false);
    UlvSelectedFaxes->resizeColumnToContents(0);
    UlvSelectedFaxes->resizeColumnToContents(1);
    // The message window opens only when some entry had no fax number or a number was chosen
    // twice.
    if (!result.NamesWithoutFax.isEmpty() || !result.DuplicateFaxes.isEmpty()) {
        TfrmAddressBookMessages messages(this, result.NamesWithoutFax, result.DuplicateFaxes);
        ShowModal(&messages);
    }
    paintChosenState();
    // The selection is cleared after taking, so a second double click or drop does not add the
    // same entries again.
    vstABEntries->clearSelection();
    QApplication::restoreOverrideCursor();
}

void TfrmFaxEmpfaenger::removeSelected()
{
    // Walking from the end keeps the remaining indexes valid while items are taken out. Each taken
    // item is deleted here.
    for (int i = UlvSelectedFaxes->topLevelItemCount() - 1; i >= 0; --i)
        if (UlvSelectedFaxes->topLevelItem(i)->isSelected())
            delete UlvSelectedFaxes->takeTopLevelItem(i);
    cmdRemove->setEnabled(false);
    // Entries removed from the choice lose their grey.
    paintChosenState();
}

bool TfrmFaxEmpfaenger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFilter) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Enter takes what the filter found; it never closes the window
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                filterReturn();
                return true;
            }
            // The flag is decided before the line edit handles the key, so filterEdited sees the
            // value for this very keystroke. Other keys, such as arrows, clear it.
            bASCII = key->key() == Qt::Key_Backspace || (!key->text().isEmpty() && key->text().at(0).unicode() >= 32);
        } else if (event->type() == QEvent::FocusIn) {
            // OK is not the default while the filter has focus, and it becomes the default again
            // once the filter loses focus.
            btnOk->setDefault(false);
        } else if (event->type() == QEvent::FocusOut) {
            btnOk->setDefault(true);
        }
    } else if (watched == UlvSelectedFaxes) {
        // Delete removes the selected recipients and does not reach the list.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            removeSelected();
            return true;
        }
        // a click on Remove takes the focus first: the button must still work when it lands
        if (event->type() == QEvent::FocusOut && QApplication::focusWidget() != cmdRemove)
            cmdRemove->setEnabled(false);
    } else if (watched == UlvSelectedFaxes->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            // Drags are accepted only when they come from the entries tree. Any other source falls
            // through to the base filter.
            if (drag->source() == vstABEntries) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->source() == vstABEntries) {
                drop->acceptProposedAction();
                // The dragged rows are the entries tree's selection, so a drop takes them the same
                // way a double click does.
                TakeSelectedEntries();
                return true;
            }
        }
    }
    return TQuorvaneForm::eventFilter(watched, event);
}
