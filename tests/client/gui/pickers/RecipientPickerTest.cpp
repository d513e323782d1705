/*
 * Drives the fax recipient picker, its messages window, the fax number chooser and the editable
 * recipients table through their widgets against an in-memory address book, and checks what each
 * one hands back. Each test gets a fresh sandbox, English texts, a fake contacts storage, a
 * transport holding three books, and a fake presenter. The presenter records every box and lets a
 * test act on a window while it is shown, through onShow. Pickers are built with the transport,
 * then loaded, refreshed and shown in that order. Selection is either set directly on the entries
 * tree before TakeSelectedEntries or typed into the filter.
 */
#include "client/gui/compose/RecipientDialogs.h"
#include "client/gui/pickers/FaxFormUtils.h"
#include "client/gui/pickers/FaxNumberSelectionForm.h"
#include "client/gui/pickers/RecipientsListFormular.h"
#include "client/gui/pickers/frmAddressBookMessages.h"
#include "client/gui/pickers/frmFaxEmpfaenger.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeAddressBookTransport.h"
#include "tests/common/FakeDialogPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace qvtest;

namespace {

// Returns the first top-level widget of type T, or nullptr when none is open. Windows that the
// fake presenter shows are reached this way from inside onShow callbacks.
template <typename T> T *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w))
            return found;
    return nullptr;
}

// Flattens a two-level tree into lines: each top-level caption in column 0, followed by its
// children indented by two spaces. For example, a heading with Bob and Carl under it gives
// {heading, "  Bob", "  Carl"}. Deeper levels and other columns are not read.
QStringList treeLines(QTreeWidget *tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        lines << top->text(0);
        for (int c = 0; c < top->childCount(); ++c)
            lines << "  " + top->child(c)->text(0);
    }
    return lines;
}

class RecipientPickerTest : public ::testing::Test
{
protected:
    // Texts and the storage factory are set up before any picker is built. The presenter scope
    // then routes every box to the fake until TearDown.
    void SetUp() override
    {
        sandbox = std::make_unique<Sandbox>();
        ASSERT_TRUE(LoadEnglishTexts());
        SetContactsStorageFactory([] { return std::make_unique<FakeContactsStorage>(); });
        transport = std::make_unique<FakeAddressBookTransport>();
        using T = FakeAddressBookTransport;
        // Contacts holds three entries without a fax number (Bob, Carl, Dora) and three with one.
        // Miller and milton share a prefix that differs only in case. Later tests show that the
        // second Contact argument comes back as the recipient's Fax.
        transport->books["Contacts"] = {T::Contact("Bob"),
                                        T::Contact("Carl"),
                                        T::Contact("Dora"),
                                        T::Contact("Miller", "030 1"),
                                        T::Contact("milton", "030 2"),
                                        T::Contact("Amir", "030 3")};
        // Team holds a single group entry, which a test expands through transport->groups. The
        // Novell LDAP book has one entry that the picker is expected never to load.
        transport->books["Team"] = {T::Contact("Team A", "", "", "", etGroup)};
        transport->books["Corporate Novell LDAP"] = {T::Contact("Far away", "030 9")};
        presenterScope = std::make_unique<TScopedDialogPresenter>(&presenter);
    }

    // Undoes SetUp in reverse order. The presenter scope goes first, so no later box reaches the
    // fake, and the storage factory is cleared before the sandbox is freed.
    void TearDown() override
    {
        presenterScope.reset();
        transport.reset();
        SetContactsStorageFactory({});
        sandbox.reset();
    }

    // Loads the books from the transport, builds the entries tree from them, then shows the
    // picker. Tests that need recipients in place before the load repeat these steps by hand with
    // SetRecipients first.
    std::unique_ptr<TfrmFaxEmpfaenger> openPicker()
    {
        auto picker = std::make_unique<TfrmFaxEmpfaenger>(nullptr, transport.get());
        picker->LoadDataFromServer();
        picker->RefreshAddressBookVisualisation();
        picker->show();
        return picker;
    }

    // Replaces the selection with the top-level entries whose column-0 text is in names. Names
    // that are not in the tree are skipped, and child items are never selected.
    static void select(TfrmFaxEmpfaenger &picker, const QStringList &names)
    {
        picker.Entries()->clearSelection();
        for (int i = 0; i < picker.Entries()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = picker.Entries()->topLevelItem(i);
            item->setSelected(names.contains(item->text(0)));
        }
    }

    // Sorted, so that comparisons depend neither on tree order nor on selection order.
    static QStringList selectedNames(TfrmFaxEmpfaenger &picker)
    {
        QStringList names;
        for (QTreeWidgetItem *item : picker.Entries()->selectedItems())
            names << item->text(0);
        names.sort();
        return names;
    }

    std::unique_ptr<Sandbox> sandbox;
    FakeDialogPresenter presenter;
    std::unique_ptr<TScopedDialogPresenter> presenterScope;
    std::unique_ptr<FakeAddressBookTransport> transport;
};

TEST_F(RecipientPickerTest, ThreeEntriesWithoutFaxAreListedTogetherInTheMessagesWindow)
{
    auto picker = openPicker();
    QStringList shownLines;
    // The messages window exists only while the presenter shows it, so its tree has to be captured
    // inside onShow.
    presenter.onShow = [&](const FakeDialogPresenter::Shown &shown) {
        if (shown.dialogName == "frmAddressBookMessages")
            shownLines = treeLines(openWindow<TfrmAddressBookMessages>()->Tree());
    };
    select(*picker, {"Bob", "Carl", "Dora"});
    // None of the three has a fax number: all three are listed under one heading in a single
    // window, nothing is added, and the selection is cleared.
    picker->TakeSelectedEntries();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].dialogName, "frmAddressBookMessages");
    EXPECT_EQ(shownLines, (QStringList{"Recipients without fax number", "  Bob", "  Carl", "  Dora"}));
    EXPECT_TRUE(picker->Recipients().isEmpty());
    EXPECT_TRUE(picker->Entries()->selectedItems().isEmpty());
}

// With exactly one entry lacking a fax, the picker shows a notice form naming it instead of the
// messages window.
TEST_F(RecipientPickerTest, OneEntryWithoutFaxGetsANoticeOfItsOwn)
{
    auto picker = openPicker();
    select(*picker, {"Bob"});
    picker->TakeSelectedEntries();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].kind, "form");
    EXPECT_EQ(presenter.shown[0].caption, "Notice");
    EXPECT_EQ(presenter.shown[0].text, "\"Bob\" - has no fax number.");
}

TEST_F(RecipientPickerTest, TakenEntriesJoinTheRecipientsAlreadyThere)
{
    // Zoe has to be in the list before loading, which openPicker does not allow, so the steps are
    // written out.
    auto picker = std::make_unique<TfrmFaxEmpfaenger>(nullptr, transport.get());
    picker->SetRecipients({{"", "", "030 7", "Zoe"}});
    picker->LoadDataFromServer();
    picker->RefreshAddressBookVisualisation();
    picker->show();
    select(*picker, {"Miller", "Amir"});
    picker->TakeSelectedEntries();
    // Both Miller and Amir have fax numbers, so no box appears.
    EXPECT_TRUE(presenter.shown.isEmpty());
    // tree order, after those already chosen
    const TRecipientsList got = picker->Recipients();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].Name, "Zoe");
    EXPECT_EQ(QStringList({got[1].Name, got[1].Fax}), (QStringList{"Miller", "030 1"}));
    EXPECT_EQ(QStringList({got[2].Name, got[2].Fax}), (QStringList{"Amir", "030 3"}));
}

TEST_F(RecipientPickerTest, TypingTheStartOfANameSelectsEntriesInAnyCase)
{
    auto picker = openPicker();
    picker->Filter()->setFocus();
    // Matching ignores case: "mi" selects Miller and milton. One Backspace leaves "m", which still
    // selects both because Amir does not start with m. A second Backspace empties the filter, and
    // then "A" selects only Amir.
    QTest::keyClicks(picker->Filter(), "mi");
    EXPECT_EQ(selectedNames(*picker), (QStringList{"Miller", "milton"}));
    QTest::keyClick(picker->Filter(), Qt::Key_Backspace);
    EXPECT_EQ(selectedNames(*picker), (QStringList{"Miller", "milton"}));
    QTest::keyClick(picker->Filter(), Qt::Key_Backspace);
    QTest::keyClicks(picker->Filter(), "A");
    EXPECT_EQ(selectedNames(*picker), (QStringList{"Amir"}));
    // Enter takes what was found and empties the filter
    QTest::keyClick(picker->Filter(), Qt::Key_Return);
    ASSERT_EQ(picker->Recipients().size(), 1);
    EXPECT_EQ(picker->Recipients()[0].Fax, "030 3");
    EXPECT_TRUE(picker->Filter()->text().isEmpty());
}

TEST_F(RecipientPickerTest, TheLastBookIsSelectedAgainAndNovellLdapBooksAreNotLoaded)
{
    // Stores Team as the remembered book. The picker opens on it and asks the transport for that
    // book alone.
    SetAddressbook("Team");
    {
        auto picker = openPicker();
        EXPECT_EQ(picker->Books()->currentText(), "Team");
        EXPECT_EQ(transport->loaded, QStringList{"Team"});
        // Choosing the Novell LDAP book loads nothing and leaves the tree empty. Choosing Contacts
        // loads it and shows its six entries.
        picker->Books()->setCurrentText("Corporate Novell LDAP");
        EXPECT_EQ(transport->loaded, QStringList{"Team"});
        EXPECT_EQ(picker->Entries()->topLevelItemCount(), 0);
        picker->Books()->setCurrentText("Contacts");
        EXPECT_EQ(transport->loaded, (QStringList{"Team", "Contacts"}));
        EXPECT_EQ(picker->Entries()->topLevelItemCount(), 6);
    }
    // Once the inner picker is destroyed, the remembered book is the last one chosen, and a new
    // picker opens on it.
    EXPECT_EQ(GetAddressbook(), "Contacts");
    auto again = openPicker();
    EXPECT_EQ(again->Books()->currentText(), "Contacts");
}

TEST_F(RecipientPickerTest, WithoutAConnectionThePickerIsEmptyAndTheRememberedBookStays)
{
    SetAddressbook("Team");
    // With no connection, the picker lists no books, loads nothing and shows no box, and the
    // remembered book Team is left as it was.
    transport->Connector()->Disconnect();
    {
        auto picker = openPicker();
        EXPECT_EQ(picker->Books()->count(), 0);
        EXPECT_EQ(picker->Entries()->topLevelItemCount(), 0);
        EXPECT_TRUE(transport->loaded.isEmpty());
        EXPECT_TRUE(presenter.shown.isEmpty());
    }
    EXPECT_EQ(GetAddressbook(), "Team");
}

TEST_F(RecipientPickerTest, GroupMembersAreTakenAndADuplicateNamesItsGroup)
{
    using T = FakeAddressBookTransport;
    // Team A expands into its two members. Carla's 030 7 equals the number of Zoe, who is already
    // chosen.
    transport->groups["Team A"] = {T::Contact("Carla", "030 7"), T::Contact("Dieter", "030 8")};
    SetAddressbook("Team");
    auto picker = std::make_unique<TfrmFaxEmpfaenger>(nullptr, transport.get());
    picker->SetRecipients({{"", "", "030 7", "Zoe"}});
    picker->LoadDataFromServer();
    picker->RefreshAddressBookVisualisation();
    QStringList shownLines;
    // Matches on the window rather than on the dialog name, so a box without a messages window
    // leaves shownLines untouched.
    presenter.onShow = [&](const FakeDialogPresenter::Shown &) {
        if (auto *messages = openWindow<TfrmAddressBookMessages>())
            shownLines = treeLines(messages->Tree());
    };
    select(*picker, {"Team A"});
    picker->TakeSelectedEntries();
    // The duplicate is reported as number, quoted name and group in parentheses, and is not added.
    // The result is Zoe followed by Dieter, two recipients.
    EXPECT_EQ(shownLines, (QStringList{"Fax numbers chosen more than once", "  030 7 - \"Carla\" (Team A)"}));
    ASSERT_EQ(picker->Recipients().size(), 2);
    EXPECT_EQ(picker->Recipients()[1].Name, "Dieter");
}

TEST_F(RecipientPickerTest, RemovingChosenRecipients)
{
    auto picker = openPicker();
    // Recipients set after the picker is shown fill the Chosen tree in the given order.
    picker->SetRecipients({{"", "", "030 1", "A"}, {"", "", "030 2", "B"}, {"", "", "030 3", "C"}});
    picker->Chosen()->topLevelItem(0)->setSelected(true);
    picker->Chosen()->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(picker->RemoveButton()->isEnabled());
    // Removing rows 0 and 2 of A, B and C leaves only B, and Remove is disabled afterwards.
    picker->RemoveButton()->click();
    ASSERT_EQ(picker->Recipients().size(), 1);
    EXPECT_EQ(picker->Recipients()[0].Name, "B");
    EXPECT_FALSE(picker->RemoveButton()->isEnabled());
}

TEST_F(RecipientPickerTest, AMouseClickOnRemoveRemovesTheChosenRecipient)
{
    auto picker = openPicker();
    picker->SetRecipients({{"", "", "030 1", "A"}, {"", "", "030 2", "B"}});
    // Real mouse clicks need an active window so that focus moves the way it does for a user.
    picker->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
    QTreeWidget *chosen = picker->Chosen();
    // the click selects the recipient and moves the focus into the list, as a user's does
    QTest::mouseClick(chosen->viewport(), Qt::LeftButton, {}, chosen->visualItemRect(chosen->topLevelItem(1)).center());
    ASSERT_TRUE(chosen->topLevelItem(1)->isSelected());
    ASSERT_TRUE(picker->RemoveButton()->isEnabled());
    QTest::mouseClick(picker->RemoveButton(), Qt::LeftButton);
    ASSERT_EQ(picker->Recipients().size(), 1);
    EXPECT_EQ(picker->Recipients()[0].Name, "A");
    EXPECT_FALSE(picker->RemoveButton()->isEnabled());
    // leaving the list for another control still disables it
    QTest::mouseClick(chosen->viewport(), Qt::LeftButton, {}, chosen->visualItemRect(chosen->topLevelItem(0)).center());
    ASSERT_TRUE(picker->RemoveButton()->isEnabled());
    // Clicking the filter moves focus out of the chosen list while A stays selected, and Remove is
    // disabled.
    QTest::mouseClick(picker->Filter(), Qt::LeftButton);
    EXPECT_FALSE(picker->RemoveButton()->isEnabled());
}

TEST_F(RecipientPickerTest, TheCaptionIsTheContactsNameAndGreysItsEntry)
{
    // A seventh contact whose caption holds a comma.
    transport->books["Contacts"] << FakeAddressBookTransport::Contact("Doe, John", "030 4");
    auto picker = openPicker();
    select(*picker, {"Doe, John"});
    picker->TakeSelectedEntries();
    ASSERT_EQ(picker->Chosen()->topLevelItemCount(), 1);
    EXPECT_EQ(picker->Chosen()->topLevelItem(0)->text(0), "Doe, John");
    // the recipient the compose form gets has the separators removed
    EXPECT_EQ(picker->Recipients()[0].Name, "Doe John");
    // greyed also once its number is changed by hand: the caption alone matches
    picker->Chosen()->topLevelItem(0)->setText(1, "999");
    // The refresh has to grey exactly this entry, matched by caption, even though its number no
    // longer agrees.
    picker->RefreshAddressBookVisualisation();
    // An entry counts as greyed only when its brush is set and has the palette's disabled text
    // colour. The NoBrush check keeps an unset foreground from counting.
    const QColor grey = picker->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < picker->Entries()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = picker->Entries()->topLevelItem(i);
        // The entry must be grey exactly when it is "Doe, John". The streamed text names the entry
        // that fails.
        EXPECT_EQ(item->foreground(0).color() == grey && item->foreground(0).style() != Qt::NoBrush,
                  item->text(0) == "Doe, John")
            << item->text(0).toStdString();
    }
}

TEST_F(RecipientPickerTest, BooksLoadedOnTheProvidersThreadAreTakenWithTheirError)
{
    // With a GroupWise connection and loadThread set, the fake loads books on its own thread. The
    // test expects LoadThread::alive to be back at 0 once the picker has taken the result.
    transport->connectionType = GWConnection;
    transport->loadThread = true;
    {
        auto picker = openPicker();
        EXPECT_EQ(picker->Entries()->topLevelItemCount(), 6);
        EXPECT_TRUE(presenter.shown.isEmpty());
        EXPECT_EQ(FakeAddressBookTransport::LoadThread::alive, 0) << "the picker frees the thread";
    }
    struct Case
    {
        TErrorLevel level;
        int entries;
        bool box;
    };
    // A critical error in the thread drops the loaded book and shows its message once. A warning
    // keeps all six entries and shows nothing.
    for (const Case c : {Case{elCritical, 0, true}, Case{elWarning, 6, false}}) {
        // The level is cast to int so that a failure names the case it belongs to.
        SCOPED_TRACE(int(c.level));
        presenter.shown.clear();
        transport->threadError.FErrorMessage = "book is locked";
        transport->threadError.FErrorLevel = c.level;
        auto picker = openPicker();
        EXPECT_EQ(picker->Entries()->topLevelItemCount(), c.entries);
        ASSERT_EQ(presenter.shown.size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_EQ(presenter.shown[0].text, "book is locked");
        }
        EXPECT_EQ(FakeAddressBookTransport::LoadThread::alive, 0);
    }
}

TEST_F(RecipientPickerTest, ThePickerIsWhatTheComposeFormOpens)
{
    // The compose form's dialogs open the picker through the presenter. onShow plays a user taking
    // Miller while the picker is shown.
    TDefaultRecipientDialogs dialogs;
    presenter.onShow = [&](const FakeDialogPresenter::Shown &shown) {
        if (shown.dialogName != "frmFaxEmpfaenger")
            return;
        TfrmFaxEmpfaenger *picker = openWindow<TfrmFaxEmpfaenger>();
        select(*picker, {"Miller"});
        picker->TakeSelectedEntries();
    };
    TRecipientsList recipients{{"", "", "030 7", "Zoe"}};
    // With the presenter's default answer the call returns true, and Miller with his fax is added
    // after Zoe.
    EXPECT_TRUE(dialogs.PickRecipients(nullptr, transport.get(), recipients));
    ASSERT_EQ(recipients.size(), 2);
    EXPECT_EQ(recipients[1], (TRecipient{"", "", "030 1", "Miller"}));
    // With mrCancel, PickRecipients returns false and the passed list keeps its single entry.
    presenter.answer = mrCancel;
    TRecipientsList untouched{{"", "", "030 7", "Zoe"}};
    EXPECT_FALSE(dialogs.PickRecipients(nullptr, transport.get(), untouched));
    EXPECT_EQ(untouched.size(), 1);
}

TEST_F(RecipientPickerTest, TheNumberChoiceOffersEveryNumberAndReturnsTheOneSelected)
{
    QStringList offered;
    int pick = 1;
    // Collects the label of every radio button offered, then selects the button at index pick.
    // pick is read each time the form is shown, so changing it between calls chooses a different
    // button.
    presenter.onShow = [&](const FakeDialogPresenter::Shown &) {
        auto *form = openWindow<TFaxNumberSelectionForm>();
        for (QRadioButton *b : form->findChildren<QRadioButton *>())
            offered << b->text();
        form->SetSelectedIndex(pick);
    };
    // equal numbers are both offered
    EXPECT_EQ(TFaxFormUtils::ChooseFaxNumberFromSeveral(nullptr, "Gina", "030 1", "", "030 1"), "030 1");
    EXPECT_EQ(offered, (QStringList{"030 1 (Fax)", "030 1 (Home fax)"}));
    offered.clear();
    pick = 2;
    EXPECT_EQ(TFaxFormUtils::ChooseFaxNumberFromSeveral(nullptr, "Gina", "030 1", "030 2", "030 3"), "030 3");
    EXPECT_EQ(offered, (QStringList{"030 1 (Fax)", "030 2 (Business fax)", "030 3 (Home fax)"}));
    // Cancelling returns an empty string whatever is selected.
    presenter.answer = mrCancel;
    EXPECT_EQ(TFaxFormUtils::ChooseFaxNumberFromSeveral(nullptr, "Gina", "030 1", "030 2", ""), "");
    presenter.shown.clear();
    // With only one non-empty number, that number is returned and no form is shown.
    EXPECT_EQ(TFaxFormUtils::ChooseFaxNumberFromSeveral(nullptr, "Gina", "", "030 2", ""), "030 2");
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(RecipientPickerTest, TheRecipientsTableRoundTrip)
{
    const TRecipientsList three{{"ACME", "", "030 1", "Anna"}, {"", "", "030 2", "Bob"}, {"", "", "030 3", "Carl"}};
    // Both modes fill the table with the same three recipients. The last two constructor arguments
    // give the start cell, here row 1 and column 1.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        TRecipientsListFormular table(nullptr, 100, 50, 500, readOnly, 1, 1);
        table.SetRecipients(three);
        // The label counts the rows filled in, here "Recipients: 3".
        EXPECT_EQ(table.findChild<QLabel *>("lblRecipientsCount")->text(), "Recipients: 3");
        table.show();
        EXPECT_EQ(table.Grid()->currentRow(), 1);
        EXPECT_EQ(table.Grid()->currentColumn(), 1);
        // Read-only means no edit triggers; an editable grid has at least one.
        EXPECT_EQ(table.Grid()->editTriggers() == QAbstractItemView::NoEditTriggers, readOnly);
        if (readOnly) {
            // A read-only table hands back exactly what it was given.
            EXPECT_EQ(table.Recipients(), three);
            continue;
        }
        // blank the middle row, leave only a telephone number in the last one
        for (int c = 0; c < 4; ++c)
            table.Grid()->item(1, c)->setText(" ");
        table.Grid()->item(2, 0)->setText("");
        table.Grid()->item(2, 1)->setText("");
        table.Grid()->item(2, 2)->setText(" 030 99 ");
        // Cells are trimmed, so " 030 99 " comes back as "030 99". The all-blank middle row is
        // dropped, which leaves two rows in both the result and the grid.
        EXPECT_EQ(table.Recipients(), (TRecipientsList{{"ACME", "", "030 1", "Anna"}, {"", "030 99", "", ""}}));
        EXPECT_EQ(table.Grid()->rowCount(), 2);
    }
}

// The count follows the rows while they are typed and cleared, and so does what the table reports
// to its owner; an empty row starts in the name column, a recipient's row at the field asked for.
TEST_F(RecipientPickerTest, TheRecipientsTableCountsItsRowsWhileTyping)
{
    // Shows the table and polls for up to five seconds until the grid holds a visible line editor.
    // It returns that editor, or nullptr if none appears, which the callers check.
    const auto openTable = [](TRecipientsListFormular &table) {
        table.show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return table.Grid()->findChild<QLineEdit *>() && table.Grid()->findChild<QLineEdit *>()->isVisible();
            },
            5000));
        return table.Grid()->findChild<QLineEdit *>();
    };
    // Reassigned for each table, because each table owns its own count label.
    QLabel *count = nullptr;
    QList<TRecipientsList> reported;
    {
        TRecipientsListFormular table(nullptr, 100, 50, 500, false, 0, 1);
        count = table.findChild<QLabel *>("lblRecipientsCount");
        table.SetRecipients({});
        // The callback is set after SetRecipients, so only edits made from here on are recorded.
        table.SetRowsChanged([&](const TRecipientsList &rows) { reported << rows; });
        QLineEdit *editor = openTable(table);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(table.Grid()->currentRow(), 0);
        EXPECT_EQ(table.Grid()->currentColumn(), 0);
        EXPECT_EQ(count->text(), "Recipients: 0");
        // Each key updates the count and the report: after "Anna" there is one recipient that has
        // only a name.
        QTest::keyClicks(editor, "Anna");
        EXPECT_EQ(count->text(), "Recipients: 1");
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_EQ(reported.last(), (TRecipientsList{{"", "", "", "Anna"}}));
        EXPECT_EQ(editor->text(), "Anna"); // the cursor stays where the user types
        // Four Backspaces empty the name. A row that is empty no longer counts, so the count drops
        // to 0 and the report is an empty list.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        EXPECT_EQ(count->text(), "Recipients: 0");
        EXPECT_TRUE(reported.last().isEmpty());
    }
    {
        TRecipientsListFormular table(nullptr, 100, 50, 500, false, 1, 1);
        count = table.findChild<QLabel *>("lblRecipientsCount");
        // Two recipients with only fax numbers. With start row 1 and column 1, the editor opens on
        // the second one's fax.
        table.SetRecipients({{"", "", "0301111", ""}, {"", "", "0302222", ""}});
        reported.clear();
        table.SetRowsChanged([&](const TRecipientsList &rows) { reported << rows; });
        QLineEdit *editor = openTable(table);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(table.Grid()->currentColumn(), 1); // the fax number of an existing recipient
        EXPECT_EQ(count->text(), "Recipients: 2");
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete); // the second recipient's only cell emptied
        EXPECT_EQ(count->text(), "Recipients: 1");
        ASSERT_FALSE(reported.isEmpty());
        // The emptied second row is dropped, so only the first recipient is reported.
        EXPECT_EQ(reported.last(), (TRecipientsList{{"", "", "0301111", ""}}));
    }
}

} // namespace
