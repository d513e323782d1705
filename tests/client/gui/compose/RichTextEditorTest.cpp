/*
 * Tests the compose window's rich text editor: its grey placeholder hint, merge fields and
 * signature insertion, plus the signature form's toolbar and document variable and double clicks
 * on the fax form's body. Most tests build an EditorWindow so that focus really moves between the
 * editor and a line edit, which drives the hint's focus handling. For each test the fixture loads
 * English texts, creates the signatures folder and sends dialogs to a fake presenter. Signature
 * files are written as RTF into that folder before the code under test reads them back.
 */
#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/compose/FaxBodyEditors.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/SignatureForm.h"
#include "client/gui/compose/SignatureMenu.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "documents/rtf/RichTextProperty.h"
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RtfWriter.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
const QString kPlaceholder = "Enter your text here";
// Every character of the hint must carry exactly this colour, and typed or inserted text is
// checked against it.
const QColor kPlaceholderGrey(0x97, 0x99, 0x9A);

// Colours of the document's characters, one per character, so a test sees every run.
QList<QColor> CharacterColours(const QTextDocument &document)
{
    // A character without its own foreground gets an invalid QColor, which never equals the hint
    // grey. Block separators are not fragments, so they add no entries.
    QList<QColor> colours;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (int i = 0; i < it.fragment().length(); ++i)
                colours << (it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush)
                                ? it.fragment().charFormat().foreground().color()
                                : QColor());
    return colours;
}

// A rich editor beside another control that can take the focus, in an active window.
struct EditorWindow
{
    EditorWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        editor = new TRichTextEditor(&window, true);
        layout->addWidget(other);
        layout->addWidget(editor);
        window.resize(700, 300);
        // The window must be shown and active before setFocus has any effect, or focus-in and
        // focus-out never reach the editor. Focus starts on other, so the editor begins unfocused.
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QCoreApplication::processEvents();
    }
    void focus(QWidget *widget)
    {
        widget->setFocus();
        // Processing events lets the focus change reach the editor's handlers before the test
        // reads the text.
        QCoreApplication::processEvents();
    }
    // This reads the inner QTextEdit, so the hint counts as text here.
    QString text() const { return editor->editor()->toPlainText(); }

    QWidget window;
    QLineEdit *other;
    TRichTextEditor *editor;
};

class RichTextEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadEnglishTexts());
        QDir().mkpath(GetSignaturesFolder());
    }

    qvtest::Sandbox sandbox;
    qvtest::FakeDialogPresenter presenter;
    // scope is declared after presenter, so it is destroyed first and the fake presenter outlives
    // its installation.
    TScopedDialogPresenter scope{&presenter};
};

TEST_F(RichTextEditorTest, PlaceholderIsGreyTextThatEnteringClears)
{
    EditorWindow w;
    QTextEdit *edit = w.editor->editor();
    // The spy starts before the hint is set, so typed counts every change up to the typing. The
    // final count then shows that the hint's later removal and return add no signals.
    QSignalSpy changes(edit, &QTextEdit::textChanged);
    w.editor->SetPlaceholder(kPlaceholder);
    EXPECT_EQ(w.text(), kPlaceholder);
    EXPECT_TRUE(w.editor->ShowsPlaceholder());
    EXPECT_EQ(CharacterColours(*edit->document()), QList<QColor>(kPlaceholder.size(), kPlaceholderGrey));
    // the hint is no edit: nothing to undo, not modified, no change for the form to count
    EXPECT_FALSE(edit->document()->isModified());
    EXPECT_EQ(edit->document()->availableUndoSteps(), 0);

    w.focus(edit);
    EXPECT_EQ(w.text(), QString());
    // Keys go straight to the inner edit, and the typed text must not inherit the hint's grey
    // format.
    QTest::keyClicks(edit, "Hi");
    EXPECT_EQ(w.text(), "Hi");
    for (const QColor &colour : CharacterColours(*edit->document()))
        EXPECT_NE(colour, kPlaceholderGrey) << "typed text takes the hint's colour";
    const int typed = int(changes.count());
    EXPECT_GT(typed, 0);

    w.focus(w.other);
    EXPECT_EQ(w.text(), "Hi") << "text of the user's stays";
    w.focus(edit);
    // Select-all plus Delete is one user change. The hint's return on focus-out and its removal on
    // focus-in must add no textChanged.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    w.focus(w.other);
    EXPECT_TRUE(w.editor->ShowsPlaceholder()) << "an editor left empty shows the hint again";
    w.focus(edit);
    EXPECT_EQ(w.text(), QString());
    EXPECT_EQ(changes.count(), typed + 1) << "only the user's delete was a change";

    // a read-only editor keeps the hint when entered
    w.focus(w.other);
    // Read-only is set while focus is elsewhere, so the next focus-in is the one under test.
    edit->setReadOnly(true);
    w.focus(edit);
    EXPECT_TRUE(w.editor->ShowsPlaceholder());
}

// The hint is text in the document, so every reader of the body must see it as empty.
TEST_F(RichTextEditorTest, BodyEditorsTreatThePlaceholderAsEmpty)
{
    // The plain and rich editors sit in separate panels, with the rich panel hidden at first, and
    // TFaxBodyEditors switches between them by style number.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plainPanel = new QWidget(&window);
    auto *memo = new QPlainTextEdit(plainPanel);
    auto *richPanel = new QWidget(&window);
    auto *rich = new TRichTextEditor(richPanel, true);
    layout->addWidget(plainPanel);
    layout->addWidget(richPanel);
    richPanel->hide();
    TFaxBodyEditors editors(plainPanel, memo, richPanel, rich->editor());

    // Style 1 shows the rich editor. With nothing to carry over it shows the hint, and RichEmpty,
    // given the same hint text, reports the editor as empty.
    editors.ApplyBodyTextStyle(1, kPlaceholder);
    EXPECT_TRUE(rich->ShowsPlaceholder());
    EXPECT_TRUE(editors.RichEmpty(kPlaceholder));
    // Switching back to style 0 must not copy the hint into the plain memo.
    editors.ApplyBodyTextStyle(0, kPlaceholder);
    EXPECT_EQ(memo->toPlainText(), QString());

    // Memo text is carried into the rich editor on the next switch to style 1, in ordinary colour,
    // and then no longer counts as empty.
    memo->setPlainText("Dear Sir");
    editors.ApplyBodyTextStyle(1, kPlaceholder);
    EXPECT_EQ(rich->editor()->toPlainText(), "Dear Sir");
    EXPECT_FALSE(CharacterColours(*rich->editor()->document()).contains(kPlaceholderGrey));
    EXPECT_FALSE(editors.RichEmpty(kPlaceholder));
}

TEST_F(RichTextEditorTest, InsertingIntoAnEmptyEditorReplacesThePlaceholder)
{
    {
        // The signature is written in its own scope, so the QFile closes and flushes before the
        // menu reads Office.rtf.
        QTextDocument signature;
        QTextCursor(&signature).insertText("Jane Doe");
        QFile file(QDir(GetSignaturesFolder()).filePath("Office.rtf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TRtfWriter::Write(signature));
    }
    // Each case inserts into an editor that shows the hint, and the result must hold only the
    // inserted text. A signature comes after two new paragraphs ("\n\nJane Doe"), and a merge
    // field is its name between guillemets.
    struct Case
    {
        const char *name;
        std::function<void(TRichTextEditor &)> insert;
        QString text;
    } cases[] = {
        {"signature", [](TRichTextEditor &e) { EXPECT_TRUE(TSignatureMenu(&e, e.editor()).InsertSignature("Office")); },
         "\n\nJane Doe"},
        {"merge field", [](TRichTextEditor &e) { e.InsertMergeField("SenderName"); },
         QString::fromUtf8("«SenderName»")},
    };
    for (const Case &c : cases) {
        EditorWindow w;
        w.editor->SetPlaceholder(kPlaceholder);
        ASSERT_TRUE(w.editor->ShowsPlaceholder()) << c.name;
        c.insert(*w.editor);
        EXPECT_EQ(w.text(), c.text) << c.name;
        EXPECT_FALSE(CharacterColours(*w.editor->editor()->document()).contains(kPlaceholderGrey)) << c.name;
    }
}

TEST_F(RichTextEditorTest, MergeFieldMenuInsertsTheChosenField)
{
    EditorWindow w;
    // pmMergeFields is the editor's field menu. Thirteen entries are expected, six of them checked
    // by name, and actions are later found by their text, not their place.
    QMenu *menu = w.editor->pmMergeFields;
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (const QAction *action : menu->actions())
        offered << action->text();
    EXPECT_EQ(offered.size(), 13);
    for (const char *name : {"SenderName", "SenderFax", "ReceiverFax", "Subject", "Pages", "CreationTime"})
        EXPECT_TRUE(offered.contains(name)) << name;

    QTextEdit *edit = w.editor->editor();
    w.focus(edit);
    QTest::keyClicks(edit, "To: ");
    menu->actions().at(int(offered.indexOf("ReceiverFax")))->trigger();
    EXPECT_EQ(w.text(), QString::fromUtf8("To: «ReceiverFax»"));
    // "To: " fills positions 0 to 3, the opening guillemet is 4 and "R" is 5, so 6 lies inside the
    // field and MergeFieldAt must return its name.
    EXPECT_EQ(TRichTextEditor::MergeFieldAt(*edit->document(), 6), "ReceiverFax");
    // The field is stored as a real RTF MERGEFIELD with its quoted name, not as plain text.
    EXPECT_TRUE(TRtfWriter::Write(*edit->document()).contains("MERGEFIELD \"ReceiverFax\""));

    edit->setReadOnly(true);
    menu->actions().at(int(offered.indexOf("Pages")))->trigger();
    EXPECT_EQ(w.text(), QString::fromUtf8("To: «ReceiverFax»")) << "a read-only editor takes no field";
}

TEST_F(RichTextEditorTest, DocumentsCarryTheDatabasesVariable)
{
    TSignatureFrm form(nullptr);
    form.show();
    const QTextDocument *document = form.RETxtFax->editor()->document();
    // The variable is present on the form's own editor before any save, and it must survive the
    // round trip through RTF.
    EXPECT_EQ(RichTextProperty::DocumentVariablesOf(*document).value("Databases").toString(), "DATA,LOOP10,LOOP100");
    form.eSignName->setText("Office");
    form.RETxtFax->editor()->setPlainText("Kind regards");
    // Saving under Office writes Office.rtf to the signatures folder, which is then read into a
    // separate document.
    form.UbtnSaveClick();
    ASSERT_EQ(form.result(), QDialog::Accepted);

    QTextDocument saved;
    ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(QDir(GetSignaturesFolder()).filePath("Office.rtf")), &saved));
    EXPECT_EQ(RichTextProperty::DocumentVariablesOf(saved).value("Databases").toString(), "DATA,LOOP10,LOOP100");
}

TEST_F(RichTextEditorTest, SignatureEditorShowsItsWholeToolBar)
{
    TSignatureFrm form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The fit is only meaningful at the form's own size, so a different size stops the test rather
    // than passing by luck.
    ASSERT_EQ(form.size(), QSize(571, 342));
    int items = 0;
    for (QToolBar *bar : form.RETxtFax->toolBars()) {
        // a tool bar too narrow for its items hides the rest behind its extension button
        const auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(more, nullptr);
        EXPECT_FALSE(more->isVisible()) << qPrintable(bar->objectName());
        EXPECT_LE(bar->geometry().right(), form.RETxtFax->width()) << qPrintable(bar->objectName());
        // Separators are skipped, and each other action needs a visible widget lying within the
        // bar. The count can reach 18 only if every item fits.
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            const QWidget *item = bar->widgetForAction(action);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isVisible()) << qPrintable(action->objectName() + " " + action->text());
            EXPECT_LE(item->geometry().right(), bar->width()) << qPrintable(action->objectName());
            ++items;
        }
    }
    EXPECT_EQ(items, 18) << "font, size, 4 styles, 4 alignments, undo, redo, 2 lists, 2 levels, field, picture";
}

// Double clicks in the body editors count as double clicks on the form: they close the
// send-date panel.
TEST_F(RichTextEditorTest, DoubleClickInTheBodyClosesTheSendDatePanel)
{
    // Style 0 uses the plain body UmTxtFax and style 1 the rich RETxtFax. The setting changes
    // before each form is built.
    for (const int style : {0, 1}) {
        SetFaxBodyTextStyle(style);
        qvtest::FakeComposeHost host;
        host.workFolder = sandbox.path("work");
        QDir().mkpath(host.workFolder);
        QPointer<TFaxForm> form = new TFaxForm(host);
        form->NewFax(nullptr, false, true);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // The second send option is chosen before the date button is clicked, and the panel must
        // then be open.
        form->findChild<QComboBox *>("cmbSendOptions")->setCurrentIndex(1);
        QWidget *panel = form->findChild<QWidget *>("UpnlSendDateTime");
        ASSERT_NE(panel, nullptr);
        form->findChild<QAbstractButton *>("spbChooseSendDate")->click();
        ASSERT_TRUE(panel->isVisible()) << style;
        QAbstractScrollArea *body =
            style == 0 ? static_cast<QAbstractScrollArea *>(form->findChild<QPlainTextEdit *>("UmTxtFax"))
                       : form->findChild<QTextEdit *>("RETxtFax");
        ASSERT_TRUE(body->isVisible()) << style;
        // The click lands on the viewport at (20, 10), inside the text area, where the editor
        // itself receives mouse events.
        QTest::mouseDClick(body->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_FALSE(panel->isVisible()) << style;
        delete form.data();
    }
}
} // namespace
