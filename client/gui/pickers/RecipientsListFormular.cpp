/*
 * Shows a frameless dialog with a four-column grid of a fax's recipients, placed at the position
 * the caller gives. SetRecipients turns recipients into rows through TRecipientsTable with the
 * grid's signals blocked. After that, every edit is turned back into recipients and reported
 * through the SetRowsChanged callback. The custom delegate makes this happen keystroke by
 * keystroke. When the dialog is shown it moves to the requested cell and opens its editor.
 * Recipients reads the rows and removes the blank ones from the grid.
 */
#include "client/gui/pickers/RecipientsListFormular.h"

#include "client/compose/RecipientsTable.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Hands every keystroke of a cell editor to its cell, so that what depends on the rows follows the
// typing, and leaves the editor alone when its own text comes back.
class TTypedCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Each textEdited on a line editor emits commitData. The typed text then reaches the item at
    // once, and itemChanged runs rowsChanged while the cell is still being edited. The const_cast
    // is needed because createEditor is const, but the connection needs a non-const receiver.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            auto *self = const_cast<TTypedCellDelegate *>(this);
            connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
        }
        return editor;
    }

    // After each commit the view pushes the item's data back into the open editor. When the text
    // is already the same, the editor is left alone, so the cursor position and undo history of
    // the typing survive.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && line->text() == index.data(Qt::EditRole).toString())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }
};

} // namespace

TRecipientsListFormular::TRecipientsListFormular(QWidget *owner, int top, int left, int width, bool readOnly,
                                                 int recipientIndex, int fieldIndex)
    : QDialog(owner, Qt::FramelessWindowHint), _selectedRecipientIndex(recipientIndex), _selectedFieldIndex(fieldIndex),
      _readOnly(readOnly)
{
    setObjectName(QStringLiteral("RecipientsListFormular"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TRecipientsListFormular { background: #383d40; } QLabel { color: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    // The grid starts with one empty row so there is always a row to type into. Each row has four
    // columns: the first is the name, and the other three carry headings from texts 401 to 403.
    sgRecipients = new QTableWidget(1, 4, this);
    sgRecipients->setObjectName(QStringLiteral("sgRecipients"));
    sgRecipients->verticalHeader()->setVisible(false);
    sgRecipients->verticalHeader()->setDefaultSectionSize(22);
    sgRecipients->horizontalHeader()->setDefaultSectionSize(138);
    sgRecipients->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
    sgRecipients->horizontalHeader()->setStretchLastSection(true);
    // editing starts once the window is shown, at the cell asked for
    sgRecipients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgRecipients->setItemDelegate(new TTypedCellDelegate(sgRecipients));
    // Any item change outside a signal blocker recounts the recipients and informs the callback.
    connect(sgRecipients, &QTableWidget::itemChanged, this, &TRecipientsListFormular::rowsChanged);
    layout->addWidget(sgRecipients);
    auto *bottom = new QHBoxLayout;
    lblRecipientsCount = new QLabel(this);
    lblRecipientsCount->setObjectName(QStringLiteral("lblRecipientsCount"));
    bottom->addWidget(lblRecipientsCount);
    bottom->addStretch();
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    DesignLanguage();
    // The width is at least 606. For example, a requested 500 becomes 606, while 700 stays 700.
    // The top edge sits one pixel above the given position.
    resize(qMax(width, 606), 199);
    move(left, top - 1);
}

void TRecipientsListFormular::DesignLanguage()
{
    btnSave->setText(GetLanguageText(2));
    btnCancel->setText(GetLanguageText(3));
    sgRecipients->setHorizontalHeaderLabels(
        {GetLanguageText(29), GetLanguageText(401), GetLanguageText(402), GetLanguageText(403)});
    // This shows the grid's row count, which is 1 in a fresh window. SetRecipients and rowsChanged
    // later replace it with the number of recipients.
    setCount(sgRecipients->rowCount());
}

void TRecipientsListFormular::setCount(int count)
{
    lblRecipientsCount->setText(QStringLiteral("%1 %2").arg(GetLanguageText(400)).arg(count));
}

void TRecipientsListFormular::SetRecipients(const TRecipientsList &recipients)
{
    const QList<QStringList> rows = TRecipientsTable::Rows(recipients);
    // With signals blocked, filling the cells does not call rowsChanged once per cell.
    const QSignalBlocker quiet(sgRecipients);
    sgRecipients->clearContents();
    // The grid keeps at least one row. An empty list leaves one blank row, and three recipients
    // give three rows.
    sgRecipients->setRowCount(qMax<qsizetype>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 4; ++c)
            sgRecipients->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    // The count is the number of recipients passed in, not the number of rows. For an empty list
    // it shows 0 even though one row exists.
    setCount(int(recipients.size()));
}

void TRecipientsListFormular::SetRowsChanged(std::function<void(const TRecipientsList &)> rowsChanged)
{
    _rowsChanged = std::move(rowsChanged);
}

QList<QStringList> TRecipientsListFormular::rows() const
{
    QList<QStringList> rows;
    for (int r = 0; r < sgRecipients->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << (sgRecipients->item(r, c) ? sgRecipients->item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

void TRecipientsListFormular::rowsChanged()
{
    // TRecipientsTable::Recipients decides which rows hold a recipient. The label and the callback
    // therefore count only real recipients, not grid rows.
    const TRecipientsList recipients = TRecipientsTable::Recipients(rows());
    setCount(int(recipients.size()));
    if (_rowsChanged)
        _rowsChanged(recipients);
}

TRecipientsList TRecipientsListFormular::Recipients()
{
    // The cells are read once before any row is removed. Because the loop walks from the last row
    // up, cells[r] still matches grid row r at each step.
    const QList<QStringList> cells = rows();
    // the grid keeps only rows that hold something, as the result does
    const QSignalBlocker quiet(sgRecipients);
    // Removing from the bottom up keeps the rows not yet visited in place. The rowCount check
    // never lets the last row go. For example, three blank rows lose rows 2 and 1, and row 0
    // stays.
    for (int r = sgRecipients->rowCount() - 1; r >= 0; --r)
        if (TRecipientsTable::Recipients({cells[r]}).isEmpty() && sgRecipients->rowCount() > 1)
            sgRecipients->removeRow(r);
    // The result is built from the cells read before the removal, so dropping the blank rows does
    // not change it.
    return TRecipientsTable::Recipients(cells);
}

void TRecipientsListFormular::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The requested row is clamped to the grid. With three rows, index 5 becomes 2 and index -1
    // becomes 0.
    const int row = qBound(0, _selectedRecipientIndex, sgRecipients->rowCount() - 1);
    // a row without a recipient yet is filled from its first column, the name
    const bool emptyRow = TRecipientsTable::Recipients({rows().value(row)}).isEmpty();
    // The field index is clamped to the four columns, 0 to 3.
    const int column = emptyRow ? 0 : qBound(0, _selectedFieldIndex, 3);
    sgRecipients->setCurrentCell(row, column);
    // Editing turns on only now; until now the grid has no edit triggers. In read-only mode it
    // stays off, and only the current cell is set.
    sgRecipients->setEditTriggers(_readOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    sgRecipients->setFocus();
    if (!_readOnly) {
        // editItem needs an item in the cell. An empty one is created with signals blocked, so it
        // does not count as a change.
        if (!sgRecipients->item(row, column)) {
            const QSignalBlocker quiet(sgRecipients);
            sgRecipients->setItem(row, column, new QTableWidgetItem);
        }
        // the editor opens once the grid is on screen
        QTimer::singleShot(0, sgRecipients, [grid = sgRecipients, row, column] {
            if (grid->isVisible() && grid->item(row, column))
                grid->editItem(grid->item(row, column));
        });
    }
}
