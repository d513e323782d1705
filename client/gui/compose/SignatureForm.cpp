/*
 * Edits one signature as an RTF file in the signatures folder. The constructor puts the rich-text
 * editor, built without its own signature button, above a row holding the name field, a hidden
 * check box, Save and Cancel, then sets the texts. SetSignatureName has to be called after
 * construction and before the dialog is shown: on show, a set name loads that file and locks the
 * name field, while an empty name gets a free name proposed. Save settles the name of a new
 * signature, asks before replacing an existing file, writes through QSaveFile and accepts only
 * once the write is committed.
 */
#include "client/gui/compose/SignatureForm.h"

#include "client/gui/compose/RichTextEditor.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RtfWriter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TSignatureFrm::TSignatureFrm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SignatureFrm"));
    setWindowFlag(Qt::Tool);
    resize(571, 342);
    auto *layout = new QVBoxLayout(this);
    // false leaves out the add-signature button, so inside this dialog the editor's
    // btnAddSignature stays null.
    RETxtFax = new TRichTextEditor(this, false);
    // Stretch factor 1 gives the editor all spare height, while the row below keeps its natural
    // height.
    layout->addWidget(RETxtFax, 1);
    auto *row = new QHBoxLayout;
    lblSignName = new QLabel(this);
    eSignName = new QLineEdit(this);
    eSignName->setObjectName(QStringLiteral("eSignName"));
    // The label's mnemonic moves the focus to the name field.
    lblSignName->setBuddy(eSignName);
    chbDefault = new QCheckBox(this);
    chbDefault->setObjectName(QStringLiteral("chbDefault"));
    chbDefault->hide();
    UbtnSave = new QPushButton(this);
    UbtnSave->setObjectName(QStringLiteral("UbtnSave"));
    // As the default button, Save is triggered by Enter in the name field.
    UbtnSave->setDefault(true);
    UbtnCancel = new QPushButton(this);
    UbtnCancel->setObjectName(QStringLiteral("UbtnCancel"));
    row->addWidget(lblSignName);
    row->addWidget(eSignName, 1);
    row->addWidget(chbDefault);
    row->addWidget(UbtnSave);
    row->addWidget(UbtnCancel);
    layout->addLayout(row);
    connect(UbtnSave, &QPushButton::clicked, this, &TSignatureFrm::UbtnSaveClick);
    connect(UbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate clears _signName, so a name given through SetSignatureName only counts when it is
    // set after construction.
    FormCreate();
}

void TSignatureFrm::FormCreate()
{
    _signName.clear();
    setWindowTitle(GetLanguageText(20079));
    RETxtFax->btnAddImage->setToolTip(GetLanguageText(20077));
    lblSignName->setText(GetLanguageText(20080));
    chbDefault->setText(GetLanguageText(20081));
    UbtnSave->setText(GetLanguageText(2));
    UbtnCancel->setText(GetLanguageText(3));
}

void TSignatureFrm::showEvent(QShowEvent *event)
{
    // The base show runs first. FormShow then reads _signName each time the dialog is shown.
    QDialog::showEvent(event);
    FormShow();
}

void TSignatureFrm::FormShow()
{
    if (!_signName.isEmpty()) {
        // m_editing makes Save keep _signName as it is and skip the question about an existing
        // file.
        m_editing = true;
        // Save writes to _signName and never to the typed text, so the field is locked to keep the
        // name and the file in step.
        eSignName->setReadOnly(true);
        eSignName->setText(_signName);
        QFile file(QDir(GetSignaturesFolder()).filePath(_signName + QStringLiteral(".rtf")));
        // a missing file leaves the editor empty; saving creates it
        if (file.open(QIODevice::ReadOnly))
            TRtfReader::Read(file.readAll(), RETxtFax->editor()->document());
        // The caret goes to the start of the loaded text.
        RETxtFax->editor()->moveCursor(QTextCursor::Start);
        return;
    }
    // a new signature: the free name is proposed and taken unless the user types another
    m_proposal = NewSignatureName();
    // This is only placeholder text, so eSignName->text() stays empty. That is why Save falls back
    // to m_proposal when nothing is typed.
    eSignName->setPlaceholderText(m_proposal);
}

void TSignatureFrm::UbtnSaveClick()
{
    if (!m_editing) {
        const QString typed = eSignName->text().trimmed();
        // The name comes from the trimmed typed text. If that is blank, m_proposal is used, and if
        // that is empty too, a fresh NewSignatureName(). Typing only spaces counts as blank.
        _signName =
            MakeValidFileName(typed.isEmpty() ? (m_proposal.isEmpty() ? NewSignatureName() : m_proposal) : typed,
                              QStringLiteral("_"), 150);
    }
    const QString folder = GetSignaturesFolder();
    // mkpath creates the folder and any missing parents, and does nothing when they already exist.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(_signName + QStringLiteral(".rtf"));
    // a new signature does not silently replace another of the same name
    if (!m_editing && QFile::exists(path) &&
        ShowStandardMessageBox(this, GetLanguageText(20079),
                               QStringLiteral("%1: %2?").arg(_signName, GetLanguageText(273)), 0, true) != mrYes) {
        // If the user declines, the dialog stays open with no name recorded, so SignatureName()
        // reports an empty name.
        _signName.clear();
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing signature as it was.
    QSaveFile file(path);
    // If the file cannot be opened, the dialog stays open without any message.
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(TRtfWriter::Write(*RETxtFax->editor()->document()));
    if (!file.commit())
        return;
    // Accepted reaches the caller only once the file is on disk, which is when the menu inserts
    // the signature.
    accept();
}
