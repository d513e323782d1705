/*
 * Runs the compose form's recipients entry: the txtFaxNr edit, the lstFaxNr list below it, the
 * UHint completion box and the table and picker dialogs. All state lives on the form: _recipients,
 * _viewLocked, the hint hits and their position, and the index of a recipient taken back for
 * editing. An event filter on the edit, the list and the hint routes keys, focus and clicks to the
 * handlers. While the edit is the active control, the recipients stand one per line in the list
 * and the edit takes a single new entry. When the edit is left, all recipients are joined back
 * into it. Changes the code makes itself run under a TFaxForm::ViewLock, and the handlers return
 * early while _viewLocked is set.
 */
#include "client/gui/compose/RecipientsEntry.h"

#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/FaxNumberRules.h"
#include "client/compose/RecipientsPopupRules.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/RecipientDialogs.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

constexpr int kRecipientsPlaceholder = 428;
// Language text for an entry longer than FaxNumberRules::kMaxEntryLength; FormatText fills that
// limit into it.
constexpr int kEntryTooLong = 80370;

QString text(int number) { return GetLanguageText(number); }

// The form's caption naming its recipients.
QString recipientsCaption(const QString &recipients)
{
    // For example, recipients "A; B" give " <text 20012>: A; B".
    return QStringLiteral(" ") + text(20012) + QStringLiteral(": ") + recipients;
}

// Another window or a menu taking the focus for a while: the edit stays the form's active control,
// so it is neither left nor entered again.
bool windowChange(const QEvent *event)
{
    // This is called only for FocusIn and FocusOut events, so the cast to QFocusEvent always
    // holds.
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// Whether AddRecipientFromText appended a recipient.
bool appended(int result) { return result == arAdded || result == arNameOnly; }

} // namespace

// The entry filters events of the edit, the list and the hint box itself, and it is built after
// the form's controls exist.
TRecipientsEntry::TRecipientsEntry(TFaxForm &form) : m_form(form)
{
    m_form.m_ui.txtFaxNr->installEventFilter(this);
    m_form.m_ui.lstFaxNr->installEventFilter(this);
    m_form.m_ui.UHint->installEventFilter(this);
    connect(m_form.m_ui.txtFaxNr, &QLineEdit::textChanged, this, &TRecipientsEntry::TxtFaxNrChange);
    connect(m_form.m_ui.btnRecipientEdit, &QToolButton::clicked, this, &TRecipientsEntry::btnRecipientEditClick);
    connect(m_form.m_ui.lstFaxNr, &QListWidget::itemDoubleClicked, this, &TRecipientsEntry::editSelectedListLine);
    connect(m_form.m_ui.lstFaxNr, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu is rebuilt on each request, so the enabled state follows the current selection
        // count and the view lock.
        m_form.m_ui.PopupFaxAn->clear();
        const auto rules =
            TRecipientsPopupRules::For(int(m_form.m_ui.lstFaxNr->selectedItems().size()), m_form._viewLocked);
        // Cut copies first and deletes afterwards; in the other order the selection would be gone
        // before it could be copied.
        QAction *cut = m_form.m_ui.PopupFaxAn->addAction(text(5), this, [this] {
            copySelectedListLines();
            deleteSelectedListLines();
        });
        QAction *copy = m_form.m_ui.PopupFaxAn->addAction(text(6), this, &TRecipientsEntry::copySelectedListLines);
        QAction *paste = m_form.m_ui.PopupFaxAn->addAction(
            text(7), this, [this] { m_form.m_ui.txtFaxNr->insert(QApplication::clipboard()->text()); });
        QAction *edit = m_form.m_ui.PopupFaxAn->addAction(text(8), this, &TRecipientsEntry::editSelectedListLine);
        QAction *del = m_form.m_ui.PopupFaxAn->addAction(text(60), this, &TRecipientsEntry::deleteSelectedListLines);
        edit->setEnabled(rules.EditEnabled);
        cut->setEnabled(rules.CutEnabled);
        del->setEnabled(rules.DeleteEnabled);
        paste->setEnabled(rules.PasteEnabled);
        copy->setEnabled(rules.CopyEnabled);
        m_form.m_ui.PopupFaxAn->popup(m_form.m_ui.lstFaxNr->mapToGlobal(pos));
    });
}

// Returning true swallows the event. Keys the edit must not get are swallowed by
// recipientsEditKey. A double-click on the edit opens the fax-number action instead of selecting a
// word.
bool TRecipientsEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.m_ui.txtFaxNr) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return recipientsEditKey(static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            // Focus coming back from another window or a menu is not a new entry into the edit.
            if (!windowChange(event))
                TxtFaxNrEnter();
            break;
        case QEvent::FocusOut:
            // the form disabling itself (while sending) is no leaving of the edit
            if (m_form.m_ui.txtFaxNr->isEnabled() && !windowChange(event))
                TxtFaxNrExit();
            break;
        case QEvent::MouseButtonRelease:
            // Handled on release, so that a click that made a selection is seen with
            // hasSelectedText.
            TxtFaxNrClick();
            break;
        case QEvent::MouseButtonDblClick:
            m_form.m_ui.FaxNumberAction->trigger();
            return true;
        default:
            break;
        }
    } else if (watched == m_form.m_ui.lstFaxNr) {
        if (event->type() == QEvent::KeyPress)
            return recipientsListKey(static_cast<QKeyEvent *>(event));
        // Leaving an empty list with nothing typed runs the change handler once more, which hides
        // the list and refreshes the caption and the send state.
        if (event->type() == QEvent::FocusOut && GetTypedNumbers().isEmpty() && m_form.m_ui.lstFaxNr->count() == 0)
            TxtFaxNrChange();
    } else if (watched == m_form.m_ui.UHint && event->type() == QEvent::MouseButtonPress) {
        // A click on the hint takes the contact it shows as a recipient.
        AcceptTypedRecipient(true);
        m_form.UpdateFormState();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TRecipientsEntry::editIsActiveControl() const
{
    // The form's own focus, which stays while another window is in front.
    return m_form.focusWidget() == m_form.m_ui.txtFaxNr;
}

// Returns the trimmed edit text, passed to FieldText with the placeholder text; an empty result
// means nothing is typed.
QString TRecipientsEntry::GetTypedNumbers() const
{
    return TComposeFormRules::FieldText(m_form.m_ui.txtFaxNr->text().trimmed(), text(kRecipientsPlaceholder));
}

// For example, with the list showing "A; B" and "123" typed, the caption names "A; B; 123". With
// the list hidden, the edit already holds the joined line.
void TRecipientsEntry::updateRecipientsCaption()
{
    // While the edit takes a new entry the recipients stand in the list box, not in the edit: the
    // caption names them all the same.
    QString recipients = GetTypedNumbers();
    if (m_form.m_ui.lstFaxNr->isVisible() && !m_form._recipients.IsEmpty())
        recipients =
            recipients.isEmpty() ? m_form._recipients.EditLine() : m_form._recipients.EditLine() + "; " + recipients;
    m_form.setWindowTitle(recipientsCaption(recipients));
}

void TRecipientsEntry::hideHint() { m_form.m_ui.UHint->hide(); }

bool TRecipientsEntry::recipientsEditKey(QKeyEvent *event)
{
    const QString typedChar = event->text();
    const int key = event->key();
    // Only printable characters (code above 32, so not a space) and Backspace count as typing.
    // TxtFaxNrChange runs completion only after such a key, never after the code's own changes to
    // the text.
    m_form._ascii = (!typedChar.isEmpty() && typedChar.at(0).unicode() > 32) || key == Qt::Key_Backspace;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Up and Down browse the hint hits only while something is typed; otherwise they go to the
    // edit.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !m_form.m_ui.txtFaxNr->text().isEmpty()) {
        if (key == Qt::Key_Up)
            ShowPrev();
        else
            ShowNext();
        return true;
    }
    // Return, Enter and an unshifted semicolon or comma close the entry. They are swallowed even
    // when nothing is taken.
    if (key == Qt::Key_Return || key == Qt::Key_Enter ||
        ((key == Qt::Key_Semicolon || key == Qt::Key_Comma) && !shift)) {
        if (!m_form._viewLocked && !GetTypedNumbers().isEmpty()) {
            // While the hint is visible, the entry taken is the contact it shows, not the typed
            // text.
            AcceptTypedRecipient(m_form.m_ui.UHint->isVisible());
            m_form.UpdateFormState();
        }
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        hideHint();
    // separators and the at sign belong to the recipients line, never to one entry
    if (typedChar == QLatin1String(";") || typedChar == QLatin1String(",") || typedChar == QLatin1String("@"))
        return true;
    return false;
}

// Reacts to every text change of the edit that happens outside a view lock.
void TRecipientsEntry::TxtFaxNrChange()
{
    if (m_form._viewLocked)
        return;
    m_form.applyNormalColour(m_form.m_ui.txtFaxNr);
    // A leading space empties the whole edit, so no entry ever starts with a space.
    if (m_form.m_ui.txtFaxNr->text().startsWith(u' ')) {
        TFaxForm::ViewLock lock(m_form);
        m_form.m_ui.txtFaxNr->clear();
    }
    const QString typed = GetTypedNumbers();
    if (typed.isEmpty()) {
        {
            TFaxForm::ViewLock lock(m_form);
            m_form.m_ui.txtFaxNr->clear();
        }
        // A list of at most one line is dropped together with the emptied edit; a longer list
        // stays shown.
        if (m_form.m_ui.lstFaxNr->count() <= 1) {
            m_form.m_ui.lstFaxNr->clear();
            m_form.m_ui.lstFaxNr->hide();
        }
    }
    // The table button is enabled only for a typed entry while the edit is not in list mode.
    m_form.m_ui.btnRecipientEdit->setEnabled(!typed.isEmpty() && m_form.m_ui.lstFaxNr->isHidden());
    updateRecipientsCaption();
    if (typed.isEmpty()) {
        hideHint();
        m_form.m_ui.SendAction->setEnabled(m_form.CanSend());
    }
    m_form.UpdateFormState();
    if (m_form._ascii && !typed.isEmpty())
        nameCompletion(typed);
}

void TRecipientsEntry::nameCompletion(const QString &typed)
{
    // Without a transport or a contacts storage there are no hints.
    IContactsStorage *storage = m_form._transportLayer ? m_form._transportLayer->ContactsStorage() : nullptr;
    m_form._findedHintEntries.clear();
    if (!storage) {
        hideHint();
        return;
    }
    const QChar last = typed.back();
    // The last typed character picks the search. For example, "030+" or "0301" searches fax
    // numbers, and "Mül" searches names.
    const int kind = (last == u'+' || last.isDigit()) ? IContactsStorage::hsFaxNumber : IContactsStorage::hsName;
    try {
        storage->GetHintsByMask(typed, kind, m_form._findedHintEntries);
    } catch (...) {
        m_form._findedHintEntries.clear();
    }
    if (m_form._findedHintEntries.isEmpty()) {
        hideHint();
        return;
    }
    m_form._HintsBasePosition = 0;
    ShowHintEntry(0);
}

void TRecipientsEntry::ShowHintEntry(int index)
{
    // An index out of range, including one into an empty hit list, only hides the box.
    if (index < 0 || index >= m_form._findedHintEntries.size()) {
        hideHint();
        return;
    }
    const THintEntry &hit = m_form._findedHintEntries[index];
    QStringList lines;
    lines << text(29) + QStringLiteral(": ") + hit.Name.trimmed();
    lines << QStringLiteral("E-Mail: ") + hit.Email.trimmed();
    // Fields after name and e-mail get a line only when they are not empty.
    const std::pair<int, QString> optional[] = {{401, hit.Fax.trimmed()},
                                                {275, hit.OfficeFax.trimmed()},
                                                {276, hit.HomeFax.trimmed()},
                                                {402, hit.Phone.trimmed()},
                                                {403, hit.Organization.trimmed()}};
    for (const auto &[number, value] : optional)
        if (!value.isEmpty())
            lines << text(number) + QStringLiteral(": ") + value;
    m_form.m_ui.UHint->setText(lines.join(u'\n'));
    m_form.m_ui.UHint->adjustSize();
    // the box stands on the recipients row, near the typed text
    const QPoint rowTop = m_form.m_ui.pnlRecipients->mapTo(&m_form, QPoint(0, 0));
    const QPoint editLeft = m_form.m_ui.txtFaxNr->mapTo(&m_form, QPoint(0, 0));
    // The box moves right by 4 pixels per typed character. For example, an edit at x=100 with 3
    // characters gives 100+12+8=120. With a 400-pixel form and a 300-pixel box, the box is pulled
    // back to 100.
    int left = editLeft.x() + 4 * int(GetTypedNumbers().size()) + 8;
    left = qMin(left, m_form.width() - m_form.m_ui.UHint->width());
    // Lifted by its own height, so the box stands above the edit instead of covering it.
    m_form.m_ui.UHint->move(qMax(0, left), rowTop.y() + m_form.m_ui.txtFaxNr->y() - m_form.m_ui.UHint->height() + 1);
    m_form.m_ui.UHint->raise();
    m_form.m_ui.UHint->show();
}

void TRecipientsEntry::ShowNext()
{
    if (m_form._findedHintEntries.isEmpty())
        return;
    ++m_form._HintsBasePosition;
    // Past the last hit, or from an invalid position, the browsing wraps to the first hit.
    if (m_form._HintsBasePosition >= m_form._findedHintEntries.size() || m_form._HintsBasePosition < 0)
        m_form._HintsBasePosition = 0;
    ShowHintEntry(m_form._HintsBasePosition);
}

void TRecipientsEntry::ShowPrev()
{
    // With no valid position, for example no hits, Up does nothing at all.
    if (m_form._HintsBasePosition < 0 || m_form._HintsBasePosition >= m_form._findedHintEntries.size())
        return;
    --m_form._HintsBasePosition;
    // From the first hit it wraps to the last one; with 3 hits, Up from 0 shows 2.
    if (m_form._HintsBasePosition < 0)
        m_form._HintsBasePosition = int(m_form._findedHintEntries.size()) - 1;
    ShowHintEntry(m_form._HintsBasePosition);
}

// Returns the AddRecipientFromText result, or 0 when no number was chosen from the hint.
int TRecipientsEntry::AcceptTypedRecipient(bool fromHint)
{
    int result = 0;
    if (fromHint && m_form._HintsBasePosition >= 0 && m_form._HintsBasePosition < m_form._findedHintEntries.size()) {
        const THintEntry hit = m_form._findedHintEntries[m_form._HintsBasePosition];
        const QString name = hit.Name.trimmed();
        // The contact's three fax numbers go to a choice; the one chosen is added as the
        // recipient's number.
        const QString number =
            m_form.dialogs().ChooseFaxNumberFromSeveral(&m_form, name, hit.Fax, hit.OfficeFax, hit.HomeFax);
        if (number.isEmpty()) {
            // no number chosen (or none there): nothing is added
            hideHint();
            return 0;
        }
        result = m_form._recipients.AddRecipientFromText(number);
        // An appended contact gets its name, phone and company from the hit, not from parsing.
        if (appended(result)) {
            TRecipient &added = m_form._recipients.Items().last();
            added.Name = name;
            added.Telephone = hit.Phone.trimmed();
            added.Company = hit.Organization.trimmed();
        }
    } else {
        result = m_form._recipients.AddRecipientFromText(GetTypedNumbers());
    }
    if (appended(result)) {
        // In list mode the new recipient shows as the last line and the edit is emptied for the
        // next entry; otherwise everything is joined back into the edit.
        if (editIsActiveControl()) {
            ShowRecipientsList(m_form._recipients.Count() - 1);
            TFaxForm::ViewLock lock(m_form);
            m_form.m_ui.txtFaxNr->clear();
        } else {
            ShowRecipientsInEdit();
        }
    }
    updateRecipientsCaption();
    hideHint();
    reportAddResult(result, m_form._recipients.Count() - 1);
    return result;
}

// The index matters only for arNameOnly, where the warning reopens the table at that row. Results
// other than these three are silent.
void TRecipientsEntry::reportAddResult(int result, int index)
{
    if (result == arDuplicate)
        ShowSystemMessageBox(&m_form, text(ComposeTexts::kSendError), text(ComposeTexts::kFaxNumberAlreadyChosen),
                             TMessageIcon::Error);
    else if (result == arTooLong)
        ShowSystemMessageBox(&m_form, text(ComposeTexts::kSendError),
                             FormatText(text(kEntryTooLong), {FaxNumberRules::kMaxEntryLength}), TMessageIcon::Error);
    else if (result == arNameOnly)
        WarnRecipientWithoutNumber(index);
}

void TRecipientsEntry::TxtFaxNrEnter()
{
    if (m_form._viewLocked)
        return;
    // Entering an empty edit while no lines are listed changes nothing.
    if (m_form.m_ui.txtFaxNr->text().isEmpty() && m_form.m_ui.lstFaxNr->count() == 0)
        return;
    hideHint();
    if (m_form.m_ui.lstFaxNr->count() == 0 && m_form.m_ui.lstFaxNr->isVisible()) {
        m_form.m_ui.lstFaxNr->hide();
        m_form.m_ui.btnRecipientEdit->setEnabled(false);
    }
    {
        TFaxForm::ViewLock lock(m_form);
        // The joined line in the edit gives way to one list line per recipient; with no recipients
        // the list only stays empty.
        m_form.m_ui.txtFaxNr->clear();
    }
    ShowRecipientsList(-1);
}

void TRecipientsEntry::TxtFaxNrExit()
{
    if (m_form._viewLocked)
        return;
    const QString typed = GetTypedNumbers();
    // A typed entry is kept only while no hint is open; with a hint open, leaving the edit
    // discards the typed text.
    if (!typed.isEmpty() && m_form.m_ui.UHint->isHidden()) {
        // With no valid index taken from the list, the text is a new recipient; otherwise it
        // replaces that recipient's number.
        if (m_form._currentEditedRecipientIndex < 0 ||
            m_form._currentEditedRecipientIndex >= m_form._recipients.Count()) {
            const int result = m_form._recipients.AddRecipientFromText(typed);
            reportAddResult(result, m_form._recipients.Count() - 1);
        } else {
            m_form._recipients.Items()[m_form._currentEditedRecipientIndex].Fax = typed;
        }
        m_form._currentEditedRecipientIndex = -1;
    }
    m_form.UpdateFormState();
    // When the focus went into the list, list mode stays, so its lines can still be worked on.
    if (!m_form.m_ui.lstFaxNr->hasFocus())
        ShowRecipientsInEdit();
    hideHint();
    m_form.m_ui.btnRecipientEdit->setEnabled(!m_form._recipients.IsEmpty());
}

void TRecipientsEntry::TxtFaxNrClick()
{
    if (m_form._viewLocked)
        return;
    const QString typed = GetTypedNumbers();
    // Acts only on a plain click into typed text with no listed lines.
    if (typed.isEmpty() || m_form.m_ui.lstFaxNr->count() > 0 || m_form.m_ui.txtFaxNr->hasSelectedText())
        return;
    m_form.m_ui.btnRecipientEdit->setEnabled(false);
    hideHint();
    // Only the first recipient is taken this way; later text waits for Return or for leaving the
    // edit.
    if (m_form._recipients.IsEmpty()) {
        const int result = m_form._recipients.AddRecipientFromText(typed);
        if (appended(result))
            m_form.m_ui.lstFaxNr->addItem(TComposeRecipients::RecipientLine(m_form._recipients.Items().last()));
        reportAddResult(result, m_form._recipients.Count() - 1);
    }
}

void TRecipientsEntry::ShowRecipientsInEdit()
{
    if (m_form._recipients.IsEmpty()) {
        TFaxForm::ViewLock lock(m_form);
        m_form.m_ui.txtFaxNr->clear();
    } else {
        TFaxForm::ViewLock lock(m_form);
        m_form.applyNormalColour(m_form.m_ui.txtFaxNr);
        m_form.m_ui.txtFaxNr->setText(m_form._recipients.EditLine());
        // The cursor goes to position 0, so the line shows from its first recipient.
        m_form.m_ui.txtFaxNr->setCursorPosition(0);
    }
    m_form.m_ui.lstFaxNr->clear();
    m_form.m_ui.lstFaxNr->hide();
    m_form.m_ui.btnRecipientEdit->setEnabled(!m_form._recipients.IsEmpty());
    updateRecipientsCaption();
}

void TRecipientsEntry::ShowRecipientsList(int top)
{
    // The lock is held for the whole method, so clearing and refilling the list and the edit
    // trigger no handler.
    TFaxForm::ViewLock lock(m_form);
    m_form.m_ui.lstFaxNr->clear();
    // With no recipients the list is only emptied; whether it is shown stays as it was.
    if (m_form._recipients.IsEmpty())
        return;
    for (const TRecipient &r : m_form._recipients.Items())
        m_form.m_ui.lstFaxNr->addItem(TComposeRecipients::RecipientLine(r));
    if (top >= 0 && top < m_form.m_ui.lstFaxNr->count())
        m_form.m_ui.lstFaxNr->scrollToItem(m_form.m_ui.lstFaxNr->item(top), QAbstractItemView::PositionAtTop);
    const int left = m_form.m_ui.txtFaxNr->mapTo(m_form.m_ui.EditBoxPanel, QPoint(0, 0)).x();
    const int right = m_form.m_ui.EditBoxPanel->width() - left - m_form.m_ui.txtFaxNr->width();
    // The margins give the list the edit's horizontal position and width inside the edit box.
    m_form.m_ui.lstFaxNrRow->setContentsMargins(left, 0, qMax(0, right), 2);
    // At most 8 lines are shown; beyond that the list scrolls. For example, 3 lines of 18 pixels
    // with a 1-pixel frame give 3*18+2+2=58.
    const int rows = qMin(m_form.m_ui.lstFaxNr->count(), 8);
    m_form.m_ui.lstFaxNr->setFixedHeight(rows * m_form.m_ui.lstFaxNr->sizeHintForRow(0) +
                                         2 * m_form.m_ui.lstFaxNr->frameWidth() + 2);
    m_form.m_ui.lstFaxNr->show();
    // the rows below move down at once, not only when the event loop comes round to it
    m_form.m_ui.EditBoxPanel->layout()->activate();
    m_form.layout()->activate();
    m_form.m_ui.btnRecipientEdit->setEnabled(false);
}

bool TRecipientsEntry::recipientsListKey(QKeyEvent *event)
{
    const int key = event->key();
    bool handled = false;
    // Return, Enter and comma take the selected line back into the edit; Delete removes lines
    // unless the edit is read-only.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Comma) {
        editSelectedListLine();
        handled = true;
    } else if (key == Qt::Key_Delete && !m_form.m_ui.txtFaxNr->isReadOnly()) {
        deleteSelectedListLines();
        handled = true;
    }
    if (handled)
        afterListKey();
    else
        QTimer::singleShot(0, this, &TRecipientsEntry::afterListKey);
    return handled;
}

void TRecipientsEntry::afterListKey()
{
    if (m_form.m_ui.lstFaxNr->count() == 0)
        m_form.m_ui.lstFaxNr->hide();
    m_form.m_ui.btnRecipientEdit->setEnabled(!GetTypedNumbers().isEmpty() && m_form.m_ui.lstFaxNr->isHidden());
}

void TRecipientsEntry::editSelectedListLine()
{
    if (m_form._viewLocked || !m_form.m_ui.lstFaxNr->currentItem() || m_form.m_ui.lstFaxNr->selectedItems().isEmpty())
        return;
    const QString typed = GetTypedNumbers();
    // If the typed text is already a line of the list, the selection is not taken.
    if (!typed.isEmpty() && !m_form.m_ui.lstFaxNr->findItems(typed, Qt::MatchExactly).isEmpty())
        return;
    const int index = m_form.m_ui.lstFaxNr->currentRow();
    if (index < 0 || index >= m_form._recipients.Count())
        return;
    m_form._currentEditedRecipientIndex = index;
    const QString number = m_form._recipients.Items()[index].Fax;
    // The selected lines leave only the list; the recipient itself stays and is overwritten when
    // the edit is left or committed.
    for (QListWidgetItem *item : m_form.m_ui.lstFaxNr->selectedItems())
        delete item;
    // Text typed so far is kept as a list line, so it is not lost when the edit takes the number.
    if (!typed.isEmpty())
        m_form.m_ui.lstFaxNr->addItem(typed);
    {
        // Under the lock, any focus-in caused by setFocus finds the view locked and leaves the
        // number in the edit.
        TFaxForm::ViewLock lock(m_form);
        m_form.m_ui.txtFaxNr->setFocus();
        m_form.m_ui.txtFaxNr->setText(number);
        m_form.m_ui.txtFaxNr->selectAll();
    }
    if (m_form.m_ui.lstFaxNr->count() == 0)
        m_form.m_ui.lstFaxNr->hide();
}

void TRecipientsEntry::deleteSelectedListLines()
{
    if (m_form._viewLocked)
        return;
    QList<int> rows;
    for (QListWidgetItem *item : m_form.m_ui.lstFaxNr->selectedItems())
        rows << m_form.m_ui.lstFaxNr->row(item);
    // Rows are removed from the highest down, so each removal leaves the lower rows where they
    // are. For example, rows 1 and 3 remove 3 first, then 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows) {
        // The same row number is used in both, as the list lines are laid out in recipient order.
        m_form._recipients.DeleteRecipient(r);
        delete m_form.m_ui.lstFaxNr->takeItem(r);
    }
    m_form.UpdateFormState();
    if (m_form.m_ui.lstFaxNr->count() == 0) {
        {
            TFaxForm::ViewLock lock(m_form);
            m_form.m_ui.txtFaxNr->clear();
        }
        m_form.m_ui.lstFaxNr->hide();
    }
}

void TRecipientsEntry::copySelectedListLines()
{
    QString joined;
    for (QListWidgetItem *item : m_form.m_ui.lstFaxNr->selectedItems())
        joined += item->text();
    if (!joined.isEmpty())
        QApplication::clipboard()->setText(joined);
}

void TRecipientsEntry::btnRecipientEditClick()
{
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty() && editIsActiveControl()) {
        // The entry in the edit counts once, here: the edit is emptied before the table takes the
        // focus, so that leaving the edit finds nothing left to add or to complain about.
        const int edited = m_form._currentEditedRecipientIndex;
        if (edited >= 0 && edited < m_form._recipients.Count())
            m_form._recipients.Items()[edited].Fax = typed;
        else
            m_form._recipients.AddRecipientFromText(typed);
        m_form._currentEditedRecipientIndex = -1;
        hideHint();
        TFaxForm::ViewLock lock(m_form);
        m_form.m_ui.txtFaxNr->clear();
    } else if (!typed.isEmpty() && m_form.m_ui.lstFaxNr->count() == 0 && m_form.m_ui.lstFaxNr->isHidden() &&
               !m_form.m_ui.txtFaxNr->hasSelectedText() && m_form._recipients.IsEmpty()) {
        hideHint();
        m_form._recipients.AddRecipientFromText(typed);
    }
    EditRecipientsDialog(0);
}

void TRecipientsEntry::EditRecipientsDialog(int row)
{
    // The table works on a copy; the form's recipients change only on OK.
    TRecipientsList list = m_form._recipients.Items();
    // The table opens right under the edit, at the edit's width.
    const QPoint corner = m_form.m_ui.txtFaxNr->mapToGlobal(QPoint(0, m_form.m_ui.txtFaxNr->height()));
    // The form may be closed while the table is open (a quit arrives meanwhile); it takes this entry
    // along, so nothing of either is touched afterwards.
    const QPointer<TFaxForm> form(&m_form);
    // the caption follows the rows while they are edited
    const auto showRows = [form](const TRecipientsList &rows) {
        // A throwaway recipients object only formats the rows the table currently holds into one
        // caption line.
        TComposeRecipients shown;
        shown.Items() = rows;
        if (form)
            form->setWindowTitle(recipientsCaption(shown.EditLine()));
    };
    const bool ok = m_form.dialogs().EditRecipients(&m_form, corner, m_form.m_ui.txtFaxNr->width(),
                                                    m_form.m_ui.txtFaxNr->isReadOnly(), row, list, showRows);
    if (!form)
        return;
    // back to the form, whose recipients edit takes the next entry
    if (m_form.isVisible())
        m_form.activateWindow();
    if (ok)
        m_form._recipients.Items() = list;
    {
        TFaxForm::ViewLock lock(m_form);
        // Both are emptied either way, so neither shows the state from before the table opened.
        m_form.m_ui.txtFaxNr->clear();
        m_form.m_ui.lstFaxNr->clear();
    }
    if (ok) {
        // Nothing typed is checked, since the edit was just emptied; a row index of 0 or more
        // names a recipient without a number.
        const int invalid = m_form._recipients.ValidateRecipients(QString());
        if (invalid >= 0) {
            updateRecipientsCaption();
            // The warning reopens the table at that row, so the loop ends only once every
            // recipient has a number or the table is cancelled.
            WarnRecipientWithoutNumber(invalid);
            return;
        }
    }
    if (editIsActiveControl())
        ShowRecipientsList(-1);
    else
        ShowRecipientsInEdit();
    updateRecipientsCaption();
    if (ok)
        m_form.UpdateFormState();
}

void TRecipientsEntry::WarnRecipientWithoutNumber(int row)
{
    // An index out of range gives an empty name in the text.
    const QString name =
        row >= 0 && row < m_form._recipients.Count() ? m_form._recipients.Items()[row].Name : QString();
    const QPointer<TFaxForm> form(&m_form);
    ShowSystemMessageBox(&m_form, text(20076), FormatText(text(20075), {name}), TMessageIcon::Warning);
    // Reopens the table at the faulty row, unless the form went away while the message box was
    // open.
    if (form)
        EditRecipientsDialog(row);
}

void TRecipientsEntry::OpenRecipientPicker()
{
    if (m_form._viewLocked)
        return;
    // The form stays disabled while the picker runs. With a read-only edit no picker opens, and
    // the form is enabled again at once.
    m_form.setEnabled(false);
    m_form.m_ui.btnAddressBooks->setEnabled(false);
    if (!m_form.m_ui.txtFaxNr->isReadOnly()) {
        m_form.ShowSendWait(text(307));
        TRecipientsList list = m_form._recipients.Items();
        m_form.CloseSendWait();
        const QPointer<TFaxForm> form(&m_form);
        const bool picked = m_form.dialogs().PickRecipients(&m_form, m_form._transportLayer, list);
        if (!form) // closed while the picker was open, and this entry with it
            return;
        if (picked)
            TakeRecipientsFromPicker(list);
    }
    m_form.setEnabled(true);
    m_form.m_ui.btnAddressBooks->setEnabled(true);
}

void TRecipientsEntry::TakeRecipientsFromPicker(const TRecipientsList &picked)
{
    // The picked list replaces all recipients. A fax number already taken earlier in the same list
    // is reported once per repeat and skipped; for example, A and B both on 123 keep A.
    m_form._recipients.Clear();
    for (const TRecipient &r : picked) {
        if (m_form._recipients.IsFaxNumberInList(r.Fax)) {
            ShowSystemMessageBox(&m_form, text(ComposeTexts::kSendError),
                                 text(ComposeTexts::kFaxNumberAlreadyChosen) + QStringLiteral(": ") + r.Fax,
                                 TMessageIcon::Error);
            continue;
        }
        m_form._recipients.Append(r);
    }
    if (!editIsActiveControl())
        ShowRecipientsInEdit();
    else
        ShowRecipientsList(-1);
    // The view lock is reset to the form's lock-all state.
    m_form._viewLocked = m_form._LockAllUpdates;
    m_form.UpdateFormState();
}

// Also checks the text still typed in the edit, so it is not left out of a send.
int TRecipientsEntry::ValidateRecipients() { return m_form._recipients.ValidateRecipients(GetTypedNumbers()); }

void TRecipientsEntry::commitRecipientsEdit()
{
    // Acts only in list mode; otherwise the edit already holds the joined line.
    if (!m_form.m_ui.lstFaxNr->isVisible())
        return;
    const QString typed = GetTypedNumbers();
    if (!typed.isEmpty()) {
        if (m_form._currentEditedRecipientIndex >= 0 &&
            m_form._currentEditedRecipientIndex < m_form._recipients.Count())
            m_form._recipients.Items()[m_form._currentEditedRecipientIndex].Fax = typed;
        else if (const int result = m_form._recipients.AddRecipientFromText(typed);
                 (result == arDuplicate || result == arTooLong) && m_form._ShowDialogs)
            reportAddResult(result, -1);
        m_form._currentEditedRecipientIndex = -1;
    }
    ShowRecipientsInEdit();
}
