/*
 * Tests message boxes from the kind table down to the shown form. MessageBoxKind maps a kind
 * number to a button count and language text numbers, MessageBoxButtonResults and
 * MessageBoxDefaultButton map a button count to answers and the default index, and
 * TMessageBoxLayout::Compute places text and buttons. TQuorvaneMessageBoxForm is driven with real
 * clicks and keys, while the Show functions are checked through a fake presenter that records each
 * request and returns a preset answer. The last test quits while a box is open and checks that the
 * box's loop returns to a living owner.
 */
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/forms/messagebox/MessageBoxLayout.h"
#include "commons_clients/forms/messagebox/QuorvaneMessageBoxForm.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Turns a text number into a visible marker such as <60>, so expected strings show which text
// numbers a box asked for.
QString numbered(int n) { return QStringLiteral("<%1>").arg(n); }

TEST(MessageBoxKinds, TableOfKinds)
{
    struct Case
    {
        int kind;
        int count;
        QList<int> texts;
    } cases[] = {
        {0, 2, {42, 43}}, {1, 3, {42, 43, 3}}, {2, 1, {44}}, {3, 3, {2, 460, 3}}, {4, 3, {60, 461, 3}},
        {5, 2, {2, 460}}, {6, 2, {60, 461}},   {7, 1, {44}}, {-1, 1, {44}}, // unknown kinds still give an OK button
    };
    // For example, kind 4 gives three buttons with texts 60, 461 and 3, the same numbers the
    // standard box test later sees as <60>, <461>, <3>.
    for (const Case &c : cases) {
        const TMessageBoxKind k = MessageBoxKind(c.kind);
        EXPECT_EQ(k.buttonCount, c.count) << c.kind;
        EXPECT_EQ(k.textNumbers, c.texts) << c.kind;
    }
}

TEST(MessageBoxKinds, ResultsAndDefaults)
{
    // One result per button, listed in button order.
    EXPECT_EQ(MessageBoxButtonResults(1), QList<int>({1}));
    EXPECT_EQ(MessageBoxButtonResults(2), QList<int>({6, 7}));
    EXPECT_EQ(MessageBoxButtonResults(3), QList<int>({6, 7, 2}));
    EXPECT_EQ(MessageBoxDefaultButton(1), 0); // OK
    EXPECT_EQ(MessageBoxDefaultButton(2), 1); // No
    EXPECT_EQ(MessageBoxDefaultButton(3), 2); // Cancel
}

// A box never stands without a caption: an empty one becomes the program's name.
TEST(MessageBoxKinds, EveryBoxHasACaption)
{
    // With no language loaded the fallback caption is the built-in program name; with a language
    // file loaded it becomes language text 489, which must not be empty.
    UnloadLanguage();
    EXPECT_EQ(MessageBoxCaption(QString()), "Quorvane Client");
    EXPECT_EQ(MessageBoxCaption("  "), "Quorvane Client");
    EXPECT_EQ(MessageBoxCaption("Error"), "Error");
    ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
    EXPECT_EQ(MessageBoxCaption(QString()), GetLanguageText(489));
    EXPECT_FALSE(GetLanguageText(489).isEmpty());
    UnloadLanguage();
}

TEST(MessageBoxLayout, ButtonsAreWidenedNeverNarrowedAndCentred)
{
    // The numbers passed are button text widths: each button is at least 75 wide and otherwise
    // text plus 10, so 100 gives 110 while 30 and 65 stay at 75.
    const TMessageBoxLayout one = TMessageBoxLayout::Compute(14, {20});
    ASSERT_EQ(one.buttons.size(), 1);
    EXPECT_EQ(one.buttons[0].width(), 75);
    // The client width is 384, so a lone 75-wide button starts at (384 - 75) / 2 = 154.
    EXPECT_EQ(one.buttons[0].left(), (384 - 75) / 2);

    const TMessageBoxLayout three = TMessageBoxLayout::Compute(14, {30, 100, 65});
    ASSERT_EQ(three.buttons.size(), 3);
    EXPECT_EQ(three.buttons[0].width(), 75);
    EXPECT_EQ(three.buttons[1].width(), 110);
    EXPECT_EQ(three.buttons[2].width(), 75);
    // QRect::right() is inclusive, hence the -1 when the 5-pixel gap between buttons is measured.
    EXPECT_EQ(three.buttons[1].left() - three.buttons[0].right() - 1, 5);
    EXPECT_EQ(three.buttons[2].left() - three.buttons[1].right() - 1, 5);
    const int row = 75 + 5 + 110 + 5 + 75;
    // The row is 270 wide, so it starts at (384 - 270) / 2 = 57.
    EXPECT_EQ(three.buttons[0].left(), (384 - row) / 2);
    EXPECT_EQ(three.clientSize, QSize(384, 100));
}

TEST(MessageBoxLayout, TextIsCentredAboveTheButtonsOrTheBoxGrows)
{
    const TMessageBoxLayout small = TMessageBoxLayout::Compute(14, {20});
    const int buttonTop = small.buttons[0].top();
    // With a 14-pixel text the buttons sit at 65 and the text is centred in the space above them,
    // starting at (65 - 14) / 2 = 25.
    EXPECT_EQ(buttonTop, 65);
    EXPECT_EQ(small.textRect.top(), (65 - 14) / 2);

    // A text taller than the space above the buttons is not hidden behind them.
    const TMessageBoxLayout tall = TMessageBoxLayout::Compute(300, {20});
    EXPECT_GE(tall.buttons[0].top(), tall.textRect.bottom());
    // After the box grows, the client height is the buttons' bottom edge plus a 10-pixel margin.
    EXPECT_EQ(tall.clientSize.height(), tall.buttons[0].bottom() + 1 + 10);

    // Buttons wider than the box widen the box.
    const TMessageBoxLayout wide = TMessageBoxLayout::Compute(14, {200, 200, 200});
    EXPECT_GE(wide.buttons[0].left(), 0);
    EXPECT_LE(wide.buttons[2].right(), wide.clientSize.width());
}

TEST(MessageBoxForm, OneButtonIsCentredAndAnswersOk)
{
    // The final flag goes with ShowsQuestionIcon: false here, true in the Yes/No test.
    TQuorvaneMessageBoxForm form(nullptr, "Caption", "Text", {"OK"}, false);
    form.show();
    ASSERT_EQ(form.Buttons().size(), 1);
    QPushButton *ok = form.Buttons()[0];
    EXPECT_EQ(ok, form.BtnOkay());
    // With one button only BtnOkay is used; the Yes and No buttons stay hidden.
    EXPECT_FALSE(form.BtnJa()->isVisible());
    EXPECT_FALSE(form.BtnNein()->isVisible());
    EXPECT_TRUE(ok->isDefault());
    const QRect client = form.contentsRect();
    // Centring is measured inside contentsRect, not across the whole frame.
    EXPECT_EQ(ok->geometry().left() - client.left(), (client.width() - ok->width()) / 2);
    EXPECT_TRUE(form.ShowCloseButton());
    EXPECT_FALSE(form.ShowExpandButton());
    EXPECT_FALSE(form.ShowCollapseButton());
    EXPECT_FALSE(form.ShowsQuestionIcon());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form.result(), mrOk);
}

TEST(MessageBoxForm, EnterAtOnceAnswersNoForAYesNoQuestion)
{
    TQuorvaneMessageBoxForm form(nullptr, "Caption", "Delete?", {"Yes", "No"}, true);
    form.show();
    // With two buttons the default is the second one, so Return pressed at once answers mrNo.
    EXPECT_TRUE(form.BtnNein()->isDefault());
    EXPECT_FALSE(form.ShowCloseButton());
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.result(), mrNo);
    EXPECT_TRUE(form.ShowsQuestionIcon());
}

TEST(MessageBoxForm, ClosingFollowsTheCloseButtonRule)
{
    { // Two buttons: no close button, closing is swallowed; Escape answers as the default No does
      // ("Discard" or "Back to the fax": Escape goes back to the fax).
        TQuorvaneMessageBoxForm form(nullptr, "C", "T", {"Discard", "Back to the fax"}, true);
        form.show();
        // close() returns false because the two-button form refuses the close event and stays
        // visible.
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(form.isVisible());
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), mrNo);
    }
    { // One button: Escape closes it as before.
        TQuorvaneMessageBoxForm form(nullptr, "C", "T", {"OK"}, false);
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), mrCancel);
    }
    { // Three buttons: closing answers Cancel; Cancel is the default.
        TQuorvaneMessageBoxForm form(nullptr, "C", "T", {"Yes", "No", "Cancel"}, true);
        form.show();
        // With three buttons BtnOkay is the third, Cancel button, and it is the default.
        EXPECT_TRUE(form.BtnOkay()->isDefault());
        EXPECT_TRUE(form.close());
        EXPECT_EQ(form.result(), mrCancel);
    }
    { // Results of the three buttons.
        TQuorvaneMessageBoxForm form(nullptr, "C", "T", {"Yes", "No", "Cancel"}, true);
        form.show();
        QTest::mouseClick(form.BtnJa(), Qt::LeftButton);
        EXPECT_EQ(form.result(), mrYes);
    }
}

TEST(MessageBoxForm, LongButtonTextWidensItsButton)
{
    const QString longText = QString(40, QChar('W'));
    TQuorvaneMessageBoxForm form(nullptr, "C", "T", {"Yes", longText}, true);
    const int textWidth = QFontMetrics(form.font()).horizontalAdvance(longText);
    // The expected width uses the layout rule max(75, text + 10) with the form's own font metrics,
    // so the test holds for any font.
    EXPECT_EQ(form.BtnNein()->width(), qMax(75, textWidth + 10));
    EXPECT_EQ(form.BtnJa()->width(), 75);
}

TEST(MessageBox, StandardBoxAsksForTheTextsOfItsKind)
{
    qvtest::FakeDialogPresenter fake;
    fake.answer = mrNo;
    // The scoped objects install the fake presenter and the numbered texts for the rest of this
    // test.
    TScopedDialogPresenter scoped(&fake);
    TScopedFormTexts texts(numbered);
    // Kind 4 asks for texts 60, 461 and 3, seen here as markers, and the fake's preset mrNo is
    // passed back as the result.
    EXPECT_EQ(ShowStandardMessageBox(nullptr, "Save", "Save the fax?", 4, true), mrNo);
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown[0].kind, "form");
    EXPECT_EQ(fake.shown[0].caption, "Save");
    EXPECT_EQ(fake.shown[0].text, "Save the fax?");
    EXPECT_EQ(fake.shown[0].buttonTexts, QStringList({"<60>", "<461>", "<3>"}));
    EXPECT_TRUE(fake.shown[0].question);

    // Given button texts are used as they are; the last argument limits the buttons to two, so the
    // third text is dropped.
    ShowMessageBoxForm(nullptr, "c", "t", "a", "b", "c", false, 2);
    EXPECT_EQ(fake.shown[1].buttonTexts, QStringList({"a", "b"}));
    ShowYesNoCancelMessageBox(nullptr, "c", "t", false, "y", "n", "x");
    EXPECT_EQ(fake.shown[2].buttonTexts, QStringList({"y", "n", "x"}));
    ShowYesNoMessageBox(nullptr, "c", "t", false, "y", "n");
    EXPECT_EQ(fake.shown[3].buttonTexts, QStringList({"y", "n"}));
}

} // namespace

// A quit while a box of the program is open: the box is rejected and its loop returns to the code
// that opened it, whose window still lives.
TEST(MessageBox, AQuitRejectsTheOpenBox)
{
    // The owner deletes itself on close, and the QPointer becomes null when it does, so the test
    // can tell when the owner is gone.
    auto *owner = new QWidget;
    const QPointer<QWidget> watched(owner);
    owner->setAttribute(Qt::WA_DeleteOnClose);
    owner->show();
    int answer = -1;
    bool ownerAliveAfterBox = false;
    // The box is opened from a zero-delay timer so that qWaitFor below runs the event loop; the
    // inner 100 ms timer then fires while the box's own loop is running.
    QTimer::singleShot(0, [&] {
        // The end comes while the box is open and closes its owner.
        QTimer::singleShot(100, [&] {
            owner->close();
            // CancelAll ends the event-serving waits, which rejects the open box; Resume is called
            // at the end of the test to pair with it.
            EventServingWait::CancelAll();
        });
        answer = ShowStandardMessageBox(owner, "Caption", "Text", 0, true);
        // Read as soon as the box returns: the owner must still exist here, because Qt defers the
        // delete-on-close deletion until control is back in an outer loop.
        ownerAliveAfterBox = !watched.isNull();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != -1; }, 5000));
    // A rejected box must not report Yes.
    EXPECT_NE(answer, mrYes);
    EXPECT_TRUE(ownerAliveAfterBox);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
    EventServingWait::Resume();
}
