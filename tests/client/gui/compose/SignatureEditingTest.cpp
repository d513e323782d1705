/*
 * Tests signature editing: inserting a saved signature, the protected «Signature» merge field,
 * field highlighting and clicks, and saving, replacing and deleting signature files through
 * TSignatureFrm and TSignatureMenu. WriteSignature puts bold RTF files into the signatures folder.
 * Dialog boxes go to a fake presenter whose answer field decides each confirmation and whose shown
 * list records every box. Each field test builds its own editor, because an accepted key changes
 * the text the next case would start from.
 */
#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/compose/SignatureForm.h"
#include "client/gui/compose/SignatureMenu.h"
#include "commons_clients/system/FolderHelpers.h"
#include "documents/rtf/RichTextProperty.h"
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RtfWriter.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <functional>

#include <gtest/gtest.h>

namespace {
class SignatureEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadEnglishTexts());
        QDir().mkpath(GetSignaturesFolder());
    }

    // Writes the text in bold as name.rtf. An ASSERT in this void helper returns only from the
    // helper, so the calling test goes on and fails at its later checks.
    static void WriteSignature(const QString &name, const QString &text)
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(text, bold);
        QFile file(QDir(GetSignaturesFolder()).filePath(name + ".rtf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TRtfWriter::Write(document));
    }

    qvtest::Sandbox sandbox;
    qvtest::FakeDialogPresenter presenter;
    TScopedDialogPresenter scope{&presenter};
};

TEST_F(SignatureEditing, InsertedSignatureFollowsTwoNewParagraphs)
{
    WriteSignature("Office", "Jane Doe");
    TRichTextEditor editor(nullptr, true);
    // The cursor is put at the start, yet the signature must land after the last paragraph, two
    // new paragraphs below it, and keep its bold.
    editor.editor()->setPlainText("Dear Sir,\nregards");
    editor.editor()->moveCursor(QTextCursor::Start);
    TSignatureMenu menu(&editor, editor.editor());
    ASSERT_TRUE(menu.InsertSignature("Office"));
    EXPECT_EQ(editor.editor()->toPlainText(), "Dear Sir,\nregards\n\nJane Doe");
    const QTextBlock last = editor.editor()->document()->lastBlock();
    EXPECT_EQ(last.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(menu.InsertSignature("Missing"));
    EXPECT_EQ(editor.editor()->toPlainText(), "Dear Sir,\nregards\n\nJane Doe");
}

TEST_F(SignatureEditing, SignatureFieldWithstandsDeleteAndBackspace)
{
    TRichTextEditor editor(nullptr, true);
    editor.show();
    QTextEdit *text = editor.editor();
    text->insertPlainText("Hi ");
    editor.InsertMergeField("Signature");
    text->insertPlainText(" end");
    const QString whole = text->toPlainText();
    // In "Hi «Signature» end" the opening guillemet is at 3, the name runs from 4 to 12, the
    // closing guillemet is at 13 and the space after it at 14. Backspace at 14 or Delete at 3
    // would remove a guillemet and is refused. Backspace at 3 and Delete at 14 remove a space and
    // go through.
    ASSERT_EQ(whole, QString::fromUtf8("Hi «Signature» end"));
    struct Case
    {
        const char *name;
        int position;
        Qt::Key key;
        bool refused;
    } cases[] = {
        {"backspace inside", 6, Qt::Key_Backspace, true},
        {"delete inside", 6, Qt::Key_Delete, true},
        {"backspace after the field", 14, Qt::Key_Backspace, true},
        {"delete before the field", 3, Qt::Key_Delete, true},
        {"backspace before the field", 3, Qt::Key_Backspace, false},
        {"delete after the field", 14, Qt::Key_Delete, false},
    };
    for (const Case &c : cases) {
        TRichTextEditor fresh(nullptr, true);
        fresh.show();
        text = fresh.editor();
        text->insertPlainText("Hi ");
        fresh.InsertMergeField("Signature");
        text->insertPlainText(" end");
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(c.position);
        text->setTextCursor(cursor);
        QTest::keyClick(text, c.key);
        EXPECT_EQ(text->toPlainText() == whole, c.refused) << c.name << ": " << qPrintable(text->toPlainText());
    }
    // other merge fields are ordinary text
    text = editor.editor();
    text->setPlainText(QString());
    editor.InsertMergeField("SenderName");
    // Only «Signature» is guarded. Backspace after any other field removes its closing guillemet
    // like any character.
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("«SenderName"));
}

// Text typed next to a field, or into an editor emptied after one, is not part of any field.
TEST_F(SignatureEditing, TypingNeverExtendsAField)
{
    struct Case
    {
        const char *name;
        std::function<void(TRichTextEditor &)> place;
    } cases[] = {
        {"after the field", [](TRichTextEditor &e) { e.editor()->moveCursor(QTextCursor::End); }},
        {"before the field", [](TRichTextEditor &e) { e.editor()->moveCursor(QTextCursor::Start); }},
        {"after emptying the editor", [](TRichTextEditor &e) { e.editor()->setPlainText(QString()); }},
        {"after select all and typing over", [](TRichTextEditor &e) { e.editor()->selectAll(); }},
    };
    for (const Case &c : cases) {
        TRichTextEditor editor(nullptr, true);
        editor.show();
        editor.InsertMergeField("signature");
        c.place(editor);
        QTest::keyClicks(editor.editor(), "xy");
        QStringList fields;
        // characterCount includes the final paragraph separator, hence the minus one. Each typed x
        // and y must report no field, so two empty names are expected.
        for (int p = 0; p < editor.editor()->document()->characterCount() - 1; ++p)
            if (editor.editor()->document()->characterAt(p) == QLatin1Char('x') ||
                editor.editor()->document()->characterAt(p) == QLatin1Char('y'))
                fields << TRichTextEditor::MergeFieldAt(*editor.editor()->document(), p);
        EXPECT_EQ(fields, QStringList({"", ""})) << c.name;
    }
}

TEST_F(SignatureEditing, HighlightsDoNotTouchTheDocument)
{
    TRichTextEditor editor(nullptr, true);
    editor.show();
    editor.InsertMergeField("SenderName");
    editor.editor()->document()->setModified(false);
    const int undoSteps = editor.editor()->document()->availableUndoSteps();
    editor.editor()->moveCursor(QTextCursor::Start);
    // Start then Right puts the cursor at 1, just after the opening guillemet, inside the field.
    // The highlight must be one extra selection over the whole field, guillemets included, and
    // leave the modified flag and undo stack as they were.
    editor.editor()->moveCursor(QTextCursor::Right);
    ASSERT_EQ(editor.editor()->extraSelections().size(), 1);
    EXPECT_EQ(editor.editor()->extraSelections().first().cursor.selectedText(), QString::fromUtf8("«SenderName»"));
    EXPECT_FALSE(editor.editor()->document()->isModified());
    EXPECT_EQ(editor.editor()->document()->availableUndoSteps(), undoSteps);
}

TEST_F(SignatureEditing, ClickingTheSignatureFieldAsksForANewSignature)
{
    TRichTextEditor editor(nullptr, true);
    editor.resize(400, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.InsertMergeField("signature");
    QSignalSpy clicked(&editor, &TRichTextEditor::signatureFieldClicked);
    QTextCursor inside(editor.editor()->document());
    // Position 4 lies inside "«signature»". The click goes to the viewport at the centre of that
    // cursor rectangle, and the signal must fire once.
    inside.setPosition(4);
    const QPoint at = editor.editor()->cursorRect(inside).center();
    QTest::mouseClick(editor.editor()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(SignatureEditing, SavingStoresUnderAValidOrProposedName)
{
    struct Case
    {
        const char *typed;
        const char *file;
    } cases[] = {{"", "Signature_1.rtf"}, {"Sales/Support", "Sales_Support.rtf"}, {"", "Signature_2.rtf"}};
    for (const Case &c : cases) {
        TSignatureFrm form(nullptr);
        form.show();
        form.eSignName->setText(c.typed);
        form.RETxtFax->editor()->setPlainText("Kind regards");
        form.UbtnSaveClick();
        EXPECT_EQ(form.result(), QDialog::Accepted) << c.file;
        QTextDocument saved;
        ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(QDir(GetSignaturesFolder()).filePath(c.file)), &saved)) << c.file;
        EXPECT_EQ(saved.toPlainText(), "Kind regards");
    }
}

TEST_F(SignatureEditing, ANewSignatureReplacesAnotherOnlyWhenConfirmed)
{
    WriteSignature("Office", "old");
    // Each round clears the recorded boxes and expects exactly one confirmation. Only Yes
    // overwrites Office.rtf and accepts the form.
    for (const int answer : {7, 6}) { // No, then Yes
        presenter.answer = answer;
        presenter.shown.clear();
        TSignatureFrm form(nullptr);
        form.show();
        form.eSignName->setText("Office");
        form.RETxtFax->editor()->setPlainText("new");
        form.UbtnSaveClick();
        EXPECT_EQ(presenter.shown.size(), 1);
        QTextDocument saved;
        ASSERT_TRUE(TRtfReader::Read(qvtest::readFile(QDir(GetSignaturesFolder()).filePath("Office.rtf")), &saved));
        EXPECT_EQ(saved.toPlainText(), answer == 6 ? "new" : "old");
        EXPECT_EQ(form.result() == QDialog::Accepted, answer == 6);
    }
}

TEST_F(SignatureEditing, DeletingAsksFirstAndTheMenuListsTheSignatures)
{
    WriteSignature("Office", "x");
    TRichTextEditor editor(nullptr, true);
    TSignatureMenu menu(&editor, editor.editor());
    menu.BuildSignatureMenu();
    // The menu holds two actions: the second is named after the one saved signature and has a
    // submenu of three.
    ASSERT_EQ(menu.pmSignatures->actions().size(), 2);
    EXPECT_EQ(menu.pmSignatures->actions().at(1)->text(), "Office");
    EXPECT_EQ(menu.pmSignatures->actions().at(1)->menu()->actions().size(), 3);

    // No keeps the file and Yes deletes it, each attempt asking one box.
    presenter.answer = 7;
    EXPECT_FALSE(menu.DeleteSignatureFile("Office"));
    EXPECT_EQ(GetSignatureList(), QStringList{"Office"});
    presenter.answer = 6;
    EXPECT_TRUE(menu.DeleteSignatureFile("Office"));
    EXPECT_TRUE(GetSignatureList().isEmpty());
    EXPECT_EQ(presenter.shown.size(), 2);

    // with no signature the button opens the editor at once
    presenter.shown.clear();
    // With no signature left, the add button opens SignatureFrm as a modal dialog at once,
    // recorded as the presenter's only entry.
    presenter.answer = 2;
    menu.btnAddSignatureClick();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown.first().kind, "modal");
    EXPECT_EQ(presenter.shown.first().dialogName, "SignatureFrm");
}
} // namespace
