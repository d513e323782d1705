// Renders the compose window to PNG files so a person can look at it without a controller or a
// mail system: compose-snapshot <output folder> [language]. Settings go to a temporary folder.

#include "client/compose/ComposeHost.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/RichTextEditor.h"
#include "client/gui/compose/SignatureForm.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/QtTranslations.h"
#include "documents/merge/WPToolsMailMerger.h"
#include "documents/rtf/RtfReader.h"
#include "tools/snapshot-common/SnapshotArgs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <vector>

namespace {

// The sample contents a user would type, in the language of the pictures.
QString sample(const char *english, const char *german)
{
    return QString::fromUtf8(GetCurrentLanguageName() == QLatin1String("Deutsch") ? german : english);
}

// Stands in for the controller: a few templates, no lock, no balloons.
class SnapshotHost : public IComposeHost
{
public:
    explicit SnapshotHost(QString work) : m_work(std::move(work))
    {
        // the pseudo entries as the controller writes them
        m_templates.Add("<" + GetLanguageText(32) + ">", -5);
        m_templates.Add("<" + GetLanguageText(20005) + ">", -4);
        // the installed cover sheets; the default one is that of the program's language
        m_templates.Add("Cover sheet *", 1);
        m_templates.Add("Deckblatt", 2);
        m_enclosures.Add("<" + GetLanguageText(20046) + ">", -4);
        m_enclosures.Add(sample("Terms and conditions", "AGB"), 3);
    }
    bool LoadTemplates(bool) override { return true; }
    const TTemplateList &TemplatesList() const override { return m_templates; }
    const TTemplateList &EnclosuresList() const override { return m_enclosures; }
    int DefaultTemplatesID() const override { return sample("1", "2").toInt(); }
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

// The default cover sheet of the language filled with the fax's fields, drawn as a page: what the
// preview shows on its first page (the preview itself prints through the office suite).
bool saveCoverSheet(int templateId, const QList<std::pair<QString, QString>> &values, const QString &file)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/templates/";
    const QString name = GetTemplateFileName(folder, templateId);
    QFile source(folder + name);
    if (name.isEmpty() || !source.open(QIODevice::ReadOnly))
        return false;
    std::vector<TStringWrapper> wrappers; // the list points into it: no growth after reserving
    wrappers.reserve(std::size_t(values.size()));
    TMergeFieldList fields;
    for (const auto &[field, value] : values) {
        wrappers.emplace_back(value);
        fields.append({field, &wrappers.back()});
    }
    QTextDocument page;
    if (!TRtfReader::Read(TWPToolsMailMerger::Merge(source.readAll(), fields), &page))
        return false;
    page.setTextWidth(595);
    QImage image(QSize(595, 842), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(50, 50);
    page.drawContents(&painter);
    painter.end();
    const bool ok = image.save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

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
    form.findChild<QLineEdit *>("TxtSubject")->setText(sample("Offer 2026-117", "Angebot 2026-117"));
    form.findChild<QPlainTextEdit *>("UmTxtFax")
        ->setPlainText(sample("Dear Mr Smith,\n\nplease find our offer attached.\n\nKind regards",
                              "Sehr geehrter Herr Schmidt,\n\nanbei unser Angebot.\n\nMit freundlichen Grüßen"));
    form.ShowRecipientsInEdit();
    form.ShowAddressBookLoadingState("Contacts", 40);
    ok &= SnapshotArgs::Save(form, out + "/compose.png");
    // the File menu, whose items are enabled with their tool-bar buttons
    for (QMenu *menu : form.findChildren<QMenu *>())
        if (menu->actions().contains(form.findChild<QAction *>("mnuSave"))) {
            menu->popup(form.mapToGlobal(QPoint(8, 40)));
            ok &= SnapshotArgs::Save(*menu, out + "/compose-file-menu.png");
            menu->hide();
        }
    ok &= saveCoverSheet(host.DefaultTemplatesID(),
                         {{"ReceiverName", "Smith"},
                          {"ReceiverFax", "Smith <030 123456>; +49 (40) 987-654"},
                          {"SenderName", "Anna Berg"},
                          {"Subject", sample("Offer 2026-117", "Angebot 2026-117")},
                          {"CreationTime", GetLanguageLocale().toString(QDate(2026, 12, 15), QLocale::ShortFormat)},
                          {"Pages", "2"},
                          {"BodyText", sample("Dear Mr Smith,\n\nplease find our offer attached.",
                                              "Sehr geehrter Herr Schmidt,\n\nanbei unser Angebot.")}},
                         out + "/compose-cover-sheet.png");

    // two documents listed below the body
    QDir().mkpath(root + "/documents");
    const QString offer = root + "/documents/" + sample("Offer", "Angebot") + " 2026-117.pdf";
    QPdfWriter pdf(offer);
    QPainter page(&pdf);
    page.drawText(100, 100, sample("Offer 2026-117", "Angebot 2026-117"));
    page.end();
    QFile terms(root + "/documents/" + sample("Terms and conditions", "AGB") + ".rtf");
    ok &= terms.open(QIODevice::WriteOnly) && terms.write("{\\rtf1\\ansi " + QByteArray(1500, 'x') + "\\par}") > 0;
    terms.close();
    ok &= form.AddFileToAttachmentList(offer, true);
    ok &= form.AddFileToAttachmentList(terms.fileName(), true);
    ok &= SnapshotArgs::Save(form, out + "/compose-attachments.png");

    // a sent fax opened for viewing: read-only, its message listed first
    TFaxMessageConverter order;
    order.faxnumber = "Smith <030 123456>";
    order.senderName = "Jane Doe";
    order.bodytext = sample("Dear Mr Smith,\n\nplease find our offer attached.",
                            "Sehr geehrter Herr Schmidt,\n\nanbei unser Angebot.");
    order.template_id = 1;
    TMailObject mail;
    mail.id = "sent-1";
    mail.Subject = sample("Offer 2026-117", "Angebot 2026-117");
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

    // a fax window open while the settings window switches from English to the pictures' language:
    // its texts follow, and so does the document dialog it opens afterwards
    const QString language = GetCurrentLanguageName();
    LoadLanguage(QStringLiteral("English"));
    TFaxForm switched(host);
    switched.setAttribute(Qt::WA_DeleteOnClose, false);
    switched.NewFax(nullptr, false, false);
    switched.show();
    LoadLanguage(language);
    QtTranslations::Follow(GetLanguageLocale());
    switched.DesignLanguage();
    ok &= SnapshotArgs::Save(switched, out + "/compose-switched.png");
    QDir().mkpath(root + "/documents/" + sample("Older offers", "Ältere Angebote"));
    QTimer::singleShot(0, &switched, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ok = false;
            return;
        }
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(root + "/documents");
        auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QElapsedTimer waited;
        waited.start();
        while (details && details->model()->rowCount(details->rootIndex()) < 3 && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ok &= SnapshotArgs::Save(*dialog, out + "/compose-switched-documents.png");
        dialog->reject();
    });
    switched.findChild<QAction *>("AttachAction")->trigger();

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
    cursor.insertText(sample("Dear Mr Smith,", "Sehr geehrter Herr Schmidt,"), bold);
    cursor.insertBlock();
    cursor.insertText(sample("please find our offer attached.", "anbei unser Angebot."), QTextCharFormat());
    cursor.insertBlock();
    editor->editor()->setTextCursor(cursor);
    editor->InsertMergeField("signature");
    ok &= SnapshotArgs::Save(rich, out + "/compose-rich.png");
    TSignatureFrm signature(&rich);
    signature.show();
    ok &= SnapshotArgs::Save(signature, out + "/signature.png");
    return ok ? 0 : 1;
}
