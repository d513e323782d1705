// The Profiles page of the settings window.

#include "client/compose/SettingsProfileStore.h"
#include "client/core/FaxClientController.h"
#include "client/gui/settings/ConfigForm.h"
#include "commons_clients/forms/QuorvaneHintWindow.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// ConfirmDelete is not here; btnDeleteProfilClick compares the result of ShowStandardMessageBox
// with this value, and only an equal result lets the deletion go on.
constexpr int kMrYes = 6;

// Refills a box from the list, with each entry's ID as its item data, then selects the first
// entry, or none (-1) when the list is empty. The positions in these boxes are what
// takeProfileFields stores in a profile and what showProfile reads back, so the order of the list
// decides which template a stored number means.
void fillTemplates(QComboBox *box, const TTemplateList &list)
{
    box->clear();
    for (int i = 0; i < list.Count(); ++i)
        box->addItem(list.At(i).Text, list.At(i).ID);
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

} // namespace

// While a new name is being typed, the list holds an extra blank entry that has no profile behind
// it, so choosing entries must not switch profiles until adding ends.
void TConfigForm::connectProfilesPage()
{
    connect(ui.cmbProfilesList, &QComboBox::activated, this, [this](int index) {
        if (!m_addingProfile)
            showProfile(index);
    });
    connect(ui.btnAddProfil, &QToolButton::clicked, this, &TConfigForm::btnAddProfilClick);
    connect(ui.btnDeleteProfil, &QToolButton::clicked, this, &TConfigForm::btnDeleteProfilClick);
}

// Fills the template and enclosure boxes before the profiles, and only when a controller exists,
// because ConvertOldTemplateNumbers gets their item texts and a profile's stored template number
// is a position in these boxes.
void TConfigForm::loadProfilesPage()
{
    if (m_controller) {
        m_controller->LoadTemplates(true);
        fillTemplates(ui.cmbProfileTemplate, m_controller->TemplatesList());
        fillTemplates(ui.cmbProfileEnclosure, m_controller->EnclosuresList());
    }
    TSettingsProfileStore store;
    // Cleared before the closing showProfile call so that its takeProfileFields step is skipped:
    // the fields on screen belong to no entry of the list being loaded.
    _lastSelectedProfile = -1;
    int selected = _profilesList.Load(store, GetLanguageText(32));
    QStringList templates, enclosures;
    for (int i = 0; i < ui.cmbProfileTemplate->count(); ++i)
        templates << ui.cmbProfileTemplate->itemText(i);
    for (int i = 0; i < ui.cmbProfileEnclosure->count(); ++i)
        enclosures << ui.cmbProfileEnclosure->itemText(i);
    _profilesList.ConvertOldTemplateNumbers(store, store, templates, enclosures, selected);
    ui.cmbProfilesList->clear();
    for (int i = 0; i < _profilesList.Count(); ++i)
        ui.cmbProfilesList->addItem(_profilesList.Item(i)->_senderProfil, _profilesList.Item(i)->_senderProfilID);
    // Adding needs a loaded list; endNewProfile applies the same rule.
    ui.btnAddProfil->setEnabled(_profilesList.Count() > 0);
    m_profilesLoaded = true;
    // If Load returned -1, the box shows no selection and showProfile returns without filling the
    // fields.
    ui.cmbProfilesList->setCurrentIndex(selected);
    showProfile(selected);
}

// Writes the fields on screen back into the profile last shown, or into the list's current entry
// when none is recorded. Out-of-range indices and entries with blank text are skipped; the blank
// entry is the one btnAddProfilClick appends while a name is typed. Default profiles are never
// changed, but the record is cleared either way.
void TConfigForm::takeProfileFields()
{
    int index = _lastSelectedProfile >= 0 ? _lastSelectedProfile : ui.cmbProfilesList->currentIndex();
    if (index < 0 || index >= _profilesList.Count() || ui.cmbProfilesList->itemText(index).trimmed().isEmpty())
        return;
    TSenderFields *p = _profilesList.Item(index);
    if (!p->IsDefault()) {
        p->_senderCompany = ui.edProfileCompany->text();
        p->_senderTelephone = ui.edProfileTelephone->text();
        p->_senderFax = ui.edProfileFaxnumber->text();
        p->_senderName = ui.edProfileFrom->text();
        p->_senderMobile = ui.edProfileMobile->text();
        // The box position is stored as text; with no selection (-1), qMax stores "0".
        p->_defaultTemplate = QString::number(qMax(0, ui.cmbProfileTemplate->currentIndex()));
        p->_enclosuTemplate = QString::number(qMax(0, ui.cmbProfileEnclosure->currentIndex()));
    }
    _lastSelectedProfile = -1;
}

// Saves the profile that was on show before filling the fields from the one at index. An index out
// of range leaves the fields as they are, and the record stays cleared by takeProfileFields.
void TConfigForm::showProfile(int index)
{
    // only a profile that is on show has fields to take; right after loading none is
    if (_lastSelectedProfile >= 0)
        takeProfileFields();
    if (index < 0 || index >= _profilesList.Count())
        return;
    const TSenderFields *p = _profilesList.Item(index);
    // Default profiles are shown read-only, and both boxes are put on their first entry whatever
    // the profile has stored.
    const bool editable = !p->IsDefault();
    const QList<QLineEdit *> edits{ui.edProfileFrom, ui.edProfileCompany, ui.edProfileTelephone, ui.edProfileFaxnumber,
                                   ui.edProfileMobile};
    for (QLineEdit *edit : edits)
        edit->setEnabled(editable);
    ui.cmbProfileTemplate->setEnabled(editable);
    ui.cmbProfileEnclosure->setEnabled(editable);
    // Delete is offered only for a profile that is not a default and only when another profile
    // would remain.
    ui.btnDeleteProfil->setEnabled(editable && _profilesList.Count() > 1);
    ui.edProfileFrom->setText(p->_senderName);
    ui.edProfileCompany->setText(p->_senderCompany);
    ui.edProfileTelephone->setText(p->_senderTelephone);
    ui.edProfileFaxnumber->setText(p->_senderFax);
    ui.edProfileMobile->setText(p->_senderMobile);
    // Turns a stored number into a box position. For example, "7" in a box of 3 items gives 0.
    // Text that is not a number reads as 0, so it gives the first entry too. An empty box gives
    // -1.
    auto position = [](const QString &text, const QComboBox *box) {
        const int value = text.toInt();
        return value >= 0 && value < box->count() ? value : (box->count() > 0 ? 0 : -1);
    };
    ui.cmbProfileTemplate->setCurrentIndex(editable ? position(p->_defaultTemplate, ui.cmbProfileTemplate)
                                                    : (ui.cmbProfileTemplate->count() > 0 ? 0 : -1));
    ui.cmbProfileEnclosure->setCurrentIndex(editable ? position(p->_enclosuTemplate, ui.cmbProfileEnclosure)
                                                     : (ui.cmbProfileEnclosure->count() > 0 ? 0 : -1));
    // Recorded so that the next switch writes the edits back into this profile.
    _lastSelectedProfile = index;
}

// Nothing happens before the page is loaded or while a name is already being typed.
void TConfigForm::btnAddProfilClick()
{
    if (!m_profilesLoaded || m_addingProfile)
        return;
    if (ui.cmbProfilesList->hasFocus())
        ui.btnCancel->setFocus();
    // The shown profile is saved first, because the fields are blanked below.
    takeProfileFields();
    ui.btnAddProfil->setEnabled(false);
    ui.btnDeleteProfil->setEnabled(false);
    // Until endNewProfile, the fields, both boxes and the add, delete and save buttons stay
    // disabled, and _canClose is false.
    _canClose = false;
    m_addingProfile = true;
    for (QLineEdit *edit :
         {ui.edProfileFrom, ui.edProfileCompany, ui.edProfileTelephone, ui.edProfileFaxnumber, ui.edProfileMobile}) {
        edit->clear();
        edit->setEnabled(false);
    }
    ui.cmbProfileTemplate->setCurrentIndex(ui.cmbProfileTemplate->count() > 0 ? 0 : -1);
    ui.cmbProfileEnclosure->setCurrentIndex(ui.cmbProfileEnclosure->count() > 0 ? 0 : -1);
    ui.cmbProfileTemplate->setEnabled(false);
    ui.cmbProfileEnclosure->setEnabled(false);
    ui.btnSave->setEnabled(false);

    const QString hint = GetLanguageText(453);
    // The hint is placed just below the list box's bottom-left corner, in screen coordinates.
    const QPoint below = ui.cmbProfilesList->mapToGlobal(QPoint(0, ui.cmbProfilesList->height()));
    TQuorvaneHintWindow::Instance()->ShowHint(hint, below, ui.cmbProfilesList);

    ui.cmbProfilesList->setEditable(true);
    // NoInsert stops Enter from adding the typed text as another item; ConfirmNewProfile decides
    // what becomes of it.
    ui.cmbProfilesList->setInsertPolicy(QComboBox::NoInsert);
    // The blank entry is always the last item, and its data is 0; ConfirmNewProfile and
    // endNewProfile find it with count() - 1.
    ui.cmbProfilesList->addItem(QString(), 0);
    ui.cmbProfilesList->setCurrentIndex(ui.cmbProfilesList->count() - 1);
    ui.cmbProfilesList->lineEdit()->installEventFilter(this);
    ui.cmbProfilesList->installEventFilter(this);
    // UniqueConnection keeps each click on Add from adding another returnPressed connection, so
    // one Enter confirms once.
    connect(ui.cmbProfilesList->lineEdit(), &QLineEdit::returnPressed, this, &TConfigForm::ConfirmNewProfile,
            Qt::UniqueConnection);
    ui.cmbProfilesList->setFocus();
}

// A blank name keeps adding mode going. A name that IndexOf finds selects that profile instead of
// adding a duplicate.
void TConfigForm::ConfirmNewProfile()
{
    if (!m_addingProfile)
        return;
    const QString name = ui.cmbProfilesList->currentText().trimmed();
    if (name.isEmpty())
        return;
    // The blank entry's index is taken before endNewProfile, which keeps it in place; it is
    // removed here.
    const int newEntry = ui.cmbProfilesList->count() - 1;
    const int existing = _profilesList.IndexOf(name);
    endNewProfile();
    ui.cmbProfilesList->removeItem(newEntry);
    int selected = existing;
    if (existing < 0) {
        // The profile is appended to both the list and the box, so box item i stays profile i.
        // showProfile and takeProfileFields rely on this. For example, with 3 profiles and the
        // blank entry at 3, a new name "Sales" replaces it at index 3.
        _profilesList.Add(TSenderList::NewProfile(name));
        ui.cmbProfilesList->addItem(name, 0);
        selected = ui.cmbProfilesList->count() - 1;
    }
    ui.cmbProfilesList->setCurrentIndex(selected);
    // Cleared so that showProfile doesn't save the blanked fields into a profile.
    _lastSelectedProfile = -1;
    showProfile(selected);
    // Save was disabled by btnAddProfilClick, and endNewProfile does not enable it again.
    ui.btnSave->setEnabled(true);
    if (ui.edProfileFrom->isEnabled())
        ui.edProfileFrom->setFocus();
}

void TConfigForm::newProfileLeft(Qt::FocusReason reason)
{
    // a click on Cancel takes the entry back itself
    if (reason == Qt::MouseFocusReason && QApplication::focusWidget() == ui.btnCancel)
        return;
    // after the focus change has ended: confirming rebuilds the list and moves the focus
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Adding may have ended before this queued call runs, for example by Enter reaching
            // ConfirmNewProfile.
            if (!m_addingProfile)
                return;
            // With a blank name, the focus is pulled back, so the entry can't be left without a
            // name or Cancel.
            if (ui.cmbProfilesList->currentText().trimmed().isEmpty())
                ui.cmbProfilesList->setFocus();
            else
                ConfirmNewProfile();
        },
        Qt::QueuedConnection);
}

// Back to list mode; the entry being typed is left for the caller.
void TConfigForm::endNewProfile()
{
    // The hint is hidden even in list mode.
    if (TQuorvaneHintWindow *hint = TQuorvaneHintWindow::Instance())
        hint->HideHint();
    if (m_addingProfile) {
        const int newEntry = ui.cmbProfilesList->count() - 1;
        // The typed text is read before setEditable(false), because the box's line edit, which
        // holds that text, goes away when the box stops being editable.
        const QString typed = ui.cmbProfilesList->currentText();
        ui.cmbProfilesList->setEditable(false);
        // the caller decides what becomes of the typed entry; nothing typed is kept here
        ui.cmbProfilesList->setItemText(newEntry, typed);
    }
    m_addingProfile = false;
    _canClose = true;
    ui.btnAddProfil->setEnabled(_profilesList.Count() > 0);
}

// Refuses an index out of range and any default profile.
void TConfigForm::btnDeleteProfilClick()
{
    const int index = ui.cmbProfilesList->currentIndex();
    if (index < 0 || index >= _profilesList.Count() || _profilesList.Item(index)->IsDefault())
        return;
    if (ShowStandardMessageBox(this, GetLanguageText(451), GetLanguageText(452), 6, true) != kMrYes)
        return;
    // The profile is removed from the list and from the box at the same index, so both stay
    // aligned.
    _profilesList.Delete(index);
    ui.cmbProfilesList->removeItem(index);
    // Cleared so that showProfile doesn't write the screen fields into the profile that now fills
    // the deleted index. For example, deleting index 2 of 4 moves the old index 3 to index 2.
    _lastSelectedProfile = -1;
    ui.cmbProfilesList->setCurrentIndex(0);
    showProfile(0);
}
