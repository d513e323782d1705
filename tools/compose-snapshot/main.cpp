// Renders the compose window to PNG files so a person can look at it without a controller or a
// mail system: compose-snapshot <output folder> [language]. Settings go to a temporary folder.

#include "client/compose/ComposeHost.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/compose/SignatureForm.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Stands in for the controller: a few templates, no lock, no balloons.
class SnapshotHost : public IComposeHost
{
public:
    explicit SnapshotHost(QString work) : m_work(std::move(work))
    {
        m_templates.Add(GetLanguageText(32), -5);
        m_templates.Add(GetLanguageText(20005), -4);
        m_templates.Add("Letter *", 0);
        m_templates.Add("Offer", 1);
        m_enclosures.Add(GetLanguageText(20046), -4);
        m_enclosures.Add("Terms and conditions", 2);
    }
    bool LoadTemplates(bool) override { return true; }
    const TTemplateList &TemplatesList() const override { return m_templates; }
    const TTemplateList &EnclosuresList() const override { return m_enclosures; }
    int DefaultTemplatesID() const override { return 0; }
    int DefaultEnclosuresID() const override { return -4; }
    void AcquireNewActionLock() override {}
    void ReleaseNewActionLock() override {}
    void ShowBalloon(const QString &, const QString &, bool) override {}
    int OtherFaxFormCount(const QWidget *) const override { return 0; }
    void FaxFormClosed(QWidget *) override {}
    void ShowConfigForm() override {}
    bool ClientShuttingDown() const override { return false; }
    QString WorkFolder() const override { return m_work; }
    // the fax server converts these documents
    QStringList LoadExtensions() override { return {"pdf"}; }
    QStringList ExtensionsList() const override { return {"pdf"}; }

private:
    QString m_work;
    TTemplateList m_templates, m_enclosures;
};

} // namespace

int main(int argc, char *argv[])
{
    // keep the user's own settings out of reach before anything reads them
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    const QString root = sandbox.path();
    if (!SnapshotArgs::IsolateUserSettings(root))
        return 1;

    QApplication app(argc, argv);
    TSnapshotArgs args;
    if (const int failed = SnapshotArgs::Parse(app.arguments(), 0, "compose-snapshot <output folder> [language]", args))
        return failed;
    const QString &out = args.outFolder;

    SnapshotHost host(root + "/work/");
    bool ok = true;

    TFaxForm form(host);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.NewFax(nullptr, false, false);
    form.show();
    form.findChild<QLineEdit *>("txtFaxNr")->setText("Smith <030 123456>");
    form.AcceptTypedRecipient(false);
    form.findChild<QLineEdit *>("txtFaxNr")->setText("+49 (40) 987-654");
    form.AcceptTypedRecipient(false);
    form.findChild<QLineEdit *>("TxtSubject")->setText("Offer 2026-117");
    form.findChild<QPlainTextEdit *>("UmTxtFax")
        ->setPlainText("Dear Mr Smith,\n\nplease find our offer attached.\n\nKind regards");
    form.ShowRecipientsInEdit();
    form.ShowAddressBookLoadingState("Contacts", 40);
    ok &= SnapshotArgs::Save(form, out + "/compose.png");

    // two documents listed below the body
    QDir().mkpath(root + "/documents");
    const QString offer = root + "/documents/Offer 2026-117.pdf";
    QPdfWriter pdf(offer);
    QPainter page(&pdf);
    page.drawText(100, 100, "Offer 2026-117");
    page.end();
    QFile terms(root + "/documents/Terms and conditions.rtf");
    ok &= terms.open(QIODevice::WriteOnly) && terms.write("{\\rtf1\\ansi " + QByteArray(1500, 'x') + "\\par}") > 0;
    terms.close();
    ok &= form.AddFileToAttachmentList(offer, true);
    ok &= form.AddFileToAttachmentList(terms.fileName(), true);
    ok &= SnapshotArgs::Save(form, out + "/compose-attachments.png");

    // a sent fax opened for viewing: read-only, its message listed first
    TFaxMessageConverter order;
    order.faxnumber = "Smith <030 123456>";
    order.senderName = "Jane Doe";
    order.bodytext = "Dear Mr Smith,\n\nplease find our offer attached.";
    order.template_id = 0;
    TMailObject mail;
    mail.id = "sent-1";
    mail.Subject = "Offer 2026-117";
    mail.BodyText = TFaxMessageConverter::AppendViewState(order.GetFaxMessageText(), "sent");
    mail.Attachments = {offer};
    TFaxForm sent(host);
    sent.setAttribute(Qt::WA_DeleteOnClose, false);
    sent.SetFaxWasSent(true);
    sent.ViewFax(nullptr, QString(), mail, false, false);
    sent.show();
    ok &= SnapshotArgs::Save(sent, out + "/compose-sent.png");

    // the empty window with its grey hints and the list box of recipients
    TFaxForm empty(host);
    empty.setAttribute(Qt::WA_DeleteOnClose, false);
    empty.NewFax(nullptr, false, false);
    empty.show();
    empty.ShowAddressBookLoadingState(QString(), 150);
    ok &= SnapshotArgs::Save(empty, out + "/compose-empty.png");

    // sender details open, delayed send with its remaining time, no cover sheet
    form.findChild<QToolButton *>("UbtnShowSenderInfo")->setChecked(true);
    form.findChild<QComboBox *>("cmbSendOptions")->setCurrentIndex(1);
    QComboBox *covers = form.findChild<QComboBox *>("cmbTemplate");
    covers->setCurrentIndex(covers->findData(-4));
    form.ShowRecipientsList(0);
    ok &= SnapshotArgs::Save(form, out + "/compose-options.png");

    // the rich-text body with its tool bar and a signature field, and the signature editor
    SetFaxBodyTextStyle(1);
    TFaxForm rich(host);
    rich.setAttribute(Qt::WA_DeleteOnClose, false);
    rich.NewFax(nullptr, false, false);
    rich.show();
    auto *editor = rich.findChild<TRichTextEditor *>();
    ok &= SnapshotArgs::Save(rich, out + "/compose-rich-empty.png");
    // typing would have cleared the grey hint on entering the editor
    editor->ClearPlaceholder();
    QTextCursor cursor = editor->editor()->textCursor();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("Dear Mr Smith,", bold);
    cursor.insertBlock();
    cursor.insertText("please find our offer attached.", QTextCharFormat());
    cursor.insertBlock();
    editor->editor()->setTextCursor(cursor);
    editor->InsertMergeField("signature");
    ok &= SnapshotArgs::Save(rich, out + "/compose-rich.png");
    TSignatureFrm signature(&rich);
    signature.show();
    ok &= SnapshotArgs::Save(signature, out + "/signature.png");
    return ok ? 0 : 1;
}
