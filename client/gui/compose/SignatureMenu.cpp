/*
 * Builds and runs the signatures pop-up menu for one text editor, where each signature is an RTF
 * file in the signatures folder. The menu is rebuilt from GetSignatureList on every click: a first
 * action for a new signature, then one submenu per name with insert, edit and delete. Creating and
 * editing both go through a modal TSignatureFrm, and a signature saved there is appended to the
 * editor.
 */
#include "client/gui/compose/SignatureMenu.h"

#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/compose/SignatureForm.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "documents/rtf/RtfReader.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

namespace {
// This is the same path the signature dialog reads and writes: the name plus ".rtf" in the
// signatures folder.
QString SignatureFile(const QString &name)
{
    return QDir(GetSignaturesFolder()).filePath(name + QStringLiteral(".rtf"));
}
} // namespace

TSignatureMenu::TSignatureMenu(QWidget *owner, QTextEdit *editor) : QObject(owner), m_owner(owner), m_editor(editor)
{
    // The menu is parented to the owner widget, so it is deleted together with the owner.
    pmSignatures = new QMenu(owner);
    pmSignatures->setObjectName(QStringLiteral("pmSignatures"));
}

void TSignatureMenu::BuildSignatureMenu()
{
    // The old entries are dropped first because signatures may have been added or deleted since
    // the last pop-up.
    pmSignatures->clear();
    pmSignatures->addAction(GetLanguageText(20082), this, &TSignatureMenu::CreateSignature);
    for (const QString &name : GetSignatureList()) {
        // The menu's own text, not an accelerator-mangled caption, names the signature.
        QMenu *item = pmSignatures->addMenu(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
        // Each lambda captures its name by value, so every submenu acts on its own signature after
        // the loop has moved on.
        item->addAction(GetLanguageText(272), this, [this, name] { InsertSignature(name); });
        item->addAction(GetLanguageText(273), this, [this, name] { EditSignature(name); });
        item->addAction(GetLanguageText(274), this, [this, name] { DeleteSignatureFile(name); });
    }
}

void TSignatureMenu::btnAddSignatureClick()
{
    // A read-only editor gets neither the menu nor the dialog.
    if (m_editor->isReadOnly())
        return;
    BuildSignatureMenu();
    // Fewer than two actions means only the new-signature entry is there, so no signature exists
    // and the dialog opens directly instead of a one-item menu.
    if (pmSignatures->actions().size() < 2)
        CreateSignature();
    else
        pmSignatures->popup(QCursor::pos());
}

bool TSignatureMenu::InsertSignature(const QString &name)
{
    QFile file(SignatureFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray rtf = file.readAll();
    // The grey hint is removed first so it does not stay in front of the signature. For a plain
    // QTextEdit, Of gives nullptr and this step is skipped.
    if (TRichTextEditor *editor = TRichTextEditor::Of(m_editor))
        editor->ClearPlaceholder();
    QTextCursor cursor(m_editor->document());
    cursor.movePosition(QTextCursor::End);
    // Two new blocks at the end leave an empty paragraph between the existing text and the
    // signature.
    cursor.insertBlock();
    cursor.insertBlock();
    const bool inserted = TRtfReader::Insert(rtf, cursor);
    // The caret moves to where the insertion ended.
    m_editor->setTextCursor(cursor);
    return inserted;
}

void TSignatureMenu::runEditor(const QString &name)
{
    TSignatureFrm form(m_owner);
    // An empty name keeps the form in new-signature mode.
    if (!name.isEmpty())
        form.SetSignatureName(name);
    if (ShowModal(&form) == QDialog::Accepted)
        InsertSignature(form.SignatureName());
}

void TSignatureMenu::CreateSignature() { runEditor(QString()); }

void TSignatureMenu::EditSignature(const QString &name) { runEditor(name); }

bool TSignatureMenu::DeleteSignatureFile(const QString &name)
{
    // deleting cannot be undone: ask first
    if (ShowStandardMessageBox(m_owner, GetLanguageText(274), QStringLiteral("%1?").arg(name), 0, true) != mrYes)
        return false;
    // Returns true only when the file was removed. The next click rebuilds the menu without it.
    return QFile::remove(SignatureFile(name));
}
