/*
 * Drives TFaxForm, the fax compose window, through its actions with fakes. FakeComposeHost
 * supplies folders, conversion support and print and render hooks. FakeAttachmentDialogs records
 * file choices and shown PDFs, FakeDialogPresenter records message boxes and gives the answer, and
 * FakeTransport stores messages. The tests cover adding documents, the attachment list's popup and
 * actions, previews built with external tools, which files a closing form deletes, and reopening
 * stored faxes through ViewFax and the controller. Each test gets a fresh sandbox with work and
 * user folders. TearDown deletes the forms still alive, then the presenter scope, then the
 * sandbox.
 */
#include "client/compose/SendSchedule.h"
#include "client/core/FaxClientController.h"
#include "client/gui/compose/AttachmentDialogs.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/widgets/FaxPageView.h"
#include "client/gui/widgets/PdfPreviewWindow.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/PreviewFixture.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateDesktop.h"
#include "tests/common/TestPdf.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace qvtest;

namespace {

// Records what the form asks for instead of showing dialogs. chosen answers an open request and
// saveTarget answers a save request. openWorks decides what OpenFile reports.
class FakeAttachmentDialogs : public IAttachmentDialogs
{
public:
    QString OpenDocument(QWidget *, const QStringList &filters) override
    {
        openFilters = filters;
        return chosen;
    }
    QString SaveFile(QWidget *, const QString &proposed, const QString &, const QStringList &) override
    {
        proposals << proposed;
        return saveTarget;
    }
    bool OpenFile(const QString &file) override
    {
        opened << file;
        return openWorks;
    }
    void ShowPdf(QWidget *, const QString &pdf, bool) override { shown << pdf; }

    QString chosen, saveTarget;
    QStringList openFilters, proposals, opened, shown;
    bool openWorks = true;
};

// Reads the page count from pdfinfo's output, or gives -1 when no "Pages:" line is printed, for
// example for a missing file.
int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(faxtest::runTool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class FaxFormDocumentsTest : public ::testing::Test
{
protected:
    // Texts, the fax server setting and the plain body style are set before each test, because
    // every form reads them when it is built.
    void SetUp() override
    {
        sandbox = std::make_unique<Sandbox>();
        ASSERT_TRUE(LoadEnglishTexts());
        SetFaxserver("<TO>@fax.example.test");
        SetFaxBodyTextStyle(0);
        work = sandbox->path("work/");
        user = sandbox->path("user/");
        QDir().mkpath(work);
        QDir().mkpath(user);
        host.workFolder = work;
        host.templatesFolder = sandbox->path("templates/");
        host.outgoingFolder = work + "OutgoingFax/";
        QDir().mkpath(host.outgoingFolder);
        // While the scope lives, message boxes go to presenter, which records them and returns
        // presenter.answer.
        presenterScope = std::make_unique<TScopedDialogPresenter>(&presenter);
    }

    // QPointer turns null for forms a test already deleted, and deleting null does nothing. Posted
    // deferred deletes run next, and only then are the presenter scope and sandbox dropped, so no
    // form outlives the presenter or folders it was given.
    void TearDown() override
    {
        for (const QPointer<TFaxForm> &form : forms)
            delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        presenterScope.reset();
        sandbox.reset();
    }

    // WA_DeleteOnClose is turned off so that a closed form can still be checked. Every form is
    // kept in forms for TearDown. The no-op pause keeps waits from slowing the tests.
    TFaxForm *newForm(TAbstractTransportLayer *transport = nullptr, bool show = true)
    {
        auto *form = new TFaxForm(host);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        forms << form;
        form->SetRecipientDialogs(&recipientDialogs);
        form->SetAttachmentDialogs(&dialogs);
        form->SetPause([](int) {});
        form->SetShowDialogs(true);
        form->NewFax(transport ? transport : &smtp, false, false);
        if (show)
            form->show();
        return form;
    }

    // A form with one listed fax page and no cover sheet, the client converting; its preview action.
    TFaxForm *previewOfOnePage(QAction *&preview)
    {
        // Data -4 is the value the shipped-cover-sheet test lists as no cover sheet.
        host.tiffSupport = true;
        TFaxForm *form = newForm();
        EXPECT_TRUE(writeFaxTiff(work + "first.tif", 1));
        form->AddAttachment(work + "first.tif");
        QComboBox *coverSheet = form->findChild<QComboBox *>("cmbTemplate");
        coverSheet->setCurrentIndex(coverSheet->findData(-4));
        preview = form->findChild<QAction *>("PreviewAction");
        return form;
    }

    // The fax printer: the document's pages as a fax TIFF in the work folder, back to the form.
    void printWithGhostscript(TFaxForm *form)
    {
        // Only the form given here gets the printed TIFF. Ghostscript renders the file as a G4
        // TIFF at 204x196 dpi with the same base name, and the hook reports whether that TIFF
        // exists.
        host.printDocument = [this, form](const QString &file, bool) {
            const QString tiff = work + QFileInfo(file).completeBaseName() + ".tif";
            faxtest::runTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r204x196",
                                    "-sOutputFile=" + tiff, file});
            form->AddAttachment(tiff);
            return QFileInfo::exists(tiff);
        };
    }

    static QStringList captions(TFaxForm *form)
    {
        QStringList names;
        for (const TAttachmentEntry &e : form->Attachments().List().Entries())
            names << e.caption;
        return names;
    }

    static QTreeWidget *tree(TFaxForm *form) { return form->findChild<QTreeWidget *>("lvAttachments"); }
    static QComboBox *combo(TFaxForm *form, const char *name) { return form->findChild<QComboBox *>(name); }
    static QLineEdit *subject(TFaxForm *form) { return form->findChild<QLineEdit *>("TxtSubject"); }

    // Whether the form took the drag.
    bool drop(TFaxForm *form, const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        // as the desktop does it: the drop goes to the widget that accepted the drag
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &event);
        // The drop is sent whether or not the enter event was accepted, so a refused drag must
        // still add nothing. Only the enter event's acceptance is returned.
        return enter.isAccepted();
    }

    std::unique_ptr<Sandbox> sandbox;
    QString work, user;
    FakeDialogPresenter presenter;
    std::unique_ptr<TScopedDialogPresenter> presenterScope;
    FakeComposeHost host;
    FakeRecipientDialogs recipientDialogs;
    FakeAttachmentDialogs dialogs;
    FakeTransport smtp;
    QList<QPointer<TFaxForm>> forms;
};

TEST_F(FaxFormDocumentsTest, AttachAPdf)
{
    const QString pdf = user + "Offer.pdf";
    ASSERT_TRUE(writeTextPdf(pdf, {"page one", "page two", "page three"}));
    ASSERT_EQ(pdfPages(pdf), 3);
    dialogs.chosen = pdf;
    const struct
    {
        bool clientConverts;
        QString listed;
        int tiffPages; // -1: not a TIFF
    } cases[] = {{true, "Offer.tif", 3}, {false, "Offer.pdf", -1}};
    for (const auto &c : cases) {
        host.tiffSupport = c.clientConverts;
        // An empty list of extensions, or pdf and doc, decides which types the open dialog offers.
        host.extensions = c.clientConverts ? QStringList{} : QStringList{"pdf", "doc"};
        TFaxForm *form = newForm();
        printWithGhostscript(form);
        form->findChild<QAction *>("AttachAction")->trigger();
        ASSERT_EQ(captions(form), QStringList{c.listed}) << c.clientConverts;
        const TAttachmentEntry entry = form->Attachments().List().At(0);
        EXPECT_EQ(entry.mark, "1");
        if (c.tiffPages > 0)
            EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(entry.FullPath()), c.tiffPages);
        else
            EXPECT_EQ(entry.FullPath(), pdf);
        EXPECT_EQ(form->GetAttachmentFileList(), QStringList{entry.FullPath()});
        EXPECT_TRUE(form->findChild<QAction *>("PreviewAction")->isEnabled());
        EXPECT_EQ(tree(form)->topLevelItemCount(), 1);
    }
    // openFilters keeps the last call's filters, which come from the server case: pdf and doc give
    // "(*.pdf *.doc)".
    EXPECT_EQ(dialogs.openFilters.first(), "All supported files (*.pdf *.doc)");
}

// Documents keep their names and the order the user added them in (their page order); the type
// names follow the program's language and the size column is as wide as its texts.
TEST_F(FaxFormDocumentsTest, DocumentsKeepNameOrderAndTheirLanguage)
{
    host.tiffSupport = true;
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeFaxTiff(work + "Zebra offer.tif", 2));
    ASSERT_TRUE(writeFaxTiff(work + "annex.tif", 1));
    form->AddAttachment(work + "Zebra offer.tif");
    form->AddAttachment(work + "annex.tif");
    EXPECT_EQ(captions(form), (QStringList{"Zebra offer.tif", "annex.tif"}));
    EXPECT_EQ(form->GetAttachmentFileList(), (QStringList{work + "Zebra offer.tif", work + "annex.tif"}));
    QTreeWidget *list = tree(form);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Zebra offer.tif");
    const QString english = list->topLevelItem(0)->text(2);
    EXPECT_FALSE(english.isEmpty());
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(list->header()->sectionSize(1), metrics.horizontalAdvance(list->topLevelItem(i)->text(1)));

    // After DesignLanguage the type column is written again in German.
    ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
    form->DesignLanguage();
    const QString german = list->topLevelItem(0)->text(2);
    EXPECT_FALSE(german.isEmpty());
    // A different German type name is expected only where the freedesktop MIME database file
    // exists.
    if (QFileInfo::exists("/usr/share/mime/packages/freedesktop.org.xml")) {
        EXPECT_NE(german, english) << german.toStdString();
    }
    EXPECT_EQ(list->headerItem()->text(1), GetLanguageText(30));
    ASSERT_TRUE(LoadEnglishTexts());
}

TEST_F(FaxFormDocumentsTest, ServerConversionListsOnlyAnnouncedTypes)
{
    host.extensions = {"pdf", "doc"};
    TFaxForm *form = newForm();
    QStringList files;
    // Four files of which only pdf and doc are announced. The list below shows a.pdf and b.rtf
    // kept, while c.tif and d.xls are left out.
    for (const char *name : {"a.pdf", "b.rtf", "c.tif", "d.xls"}) {
        ASSERT_TRUE(writeFile(user + name, "content"));
        files << user + name;
    }
    const int loads = host.extensionLoads;
    EXPECT_TRUE(drop(form, files));
    ASSERT_EQ(captions(form), (QStringList{"a.pdf", "b.rtf"}));
    EXPECT_EQ(host.extensionLoads, loads) << "the fax server is asked when the form is prepared, not per file";

    // a name already listed keeps its entry, from wherever it comes
    QDir().mkpath(user + "other");
    ASSERT_TRUE(writeFile(user + "other/A.PDF", "another file"));
    drop(form, {user + "other/A.PDF"});
    // A.PDF from another folder matches a.pdf regardless of case, so the first entry keeps its
    // original path.
    EXPECT_EQ(form->Attachments().List().At(0).FullPath(), user + "a.pdf");

    // deleting while the server converts leaves the file on disk
    tree(form)->topLevelItem(0)->setSelected(true);
    form->Attachments().DeleteSelected();
    EXPECT_EQ(captions(form), QStringList{"b.rtf"});
    // An entry the server converts points at the user's own file, so deleting the entry leaves the
    // file on disk.
    EXPECT_TRUE(QFileInfo::exists(user + "a.pdf"));
}

TEST_F(FaxFormDocumentsTest, MissingAndEmptyDocumentsAreRefused)
{
    host.tiffSupport = true;
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeFile(user + "empty.pdf", ""));
    const struct
    {
        QString file;
        int text;
    } cases[] = {{user + "missing.pdf", 297}, {user + "empty.pdf", 298}};
    for (const auto &c : cases) {
        presenter.shown.clear();
        // Both files are refused with -1, and each produces exactly one message box, captioned
        // with text 263.
        EXPECT_EQ(form->PrintAttachment(c.file, true), -1);
        ASSERT_EQ(presenter.shown.size(), 1);
        EXPECT_EQ(presenter.shown.at(0).text, GetLanguageText(c.text).replace("%s", c.file));
        EXPECT_EQ(presenter.shown.at(0).caption, GetLanguageText(263));
    }
    EXPECT_TRUE(host.printed.isEmpty());
    EXPECT_TRUE(captions(form).isEmpty());
}

TEST_F(FaxFormDocumentsTest, ClosingRemovesOnlyFilesTheFormMade)
{
    // the user's PDF is listed while the server converts; then the client takes over converting
    host.extensions = {"pdf"};
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeFile(user + "offer.pdf", "the user's document"));
    // The user's PDF is listed as it is, because at this point host.extensions has the server
    // converting PDFs.
    form->AddFileToAttachmentList(user + "offer.pdf", true);
    host.tiffSupport = true;
    ASSERT_TRUE(writeFaxTiff(work + "captured.tif", 1));
    ASSERT_TRUE(writeFaxTiff(work + "second.tif", 1));
    form->AddAttachment(work + "captured.tif");
    form->AddAttachment(work + "second.tif");

    // "save as" over an existing file: the copy replaces it, the entry stays with its own file
    ASSERT_TRUE(writeFile(user + "copy.tif", "older"));
    dialogs.saveTarget = user + "copy.tif";
    // The Yes answers the question about replacing the existing copy.tif.
    presenter.answer = mrYes;
    tree(form)->topLevelItem(captions(form).indexOf("captured.tif"))->setSelected(true);
    form->Attachments().SaveAttachmentAs();
    EXPECT_EQ(readFile(user + "copy.tif"), readFile(work + "captured.tif"));
    // The entry still points at its own file in the work folder, not at the copy.
    EXPECT_EQ(form->Attachments().List().At(captions(form).indexOf("captured.tif")).FullPath(), work + "captured.tif");

    // deleting a converted entry removes its file
    tree(form)->clearSelection();
    tree(form)->topLevelItem(captions(form).indexOf("second.tif"))->setSelected(true);
    form->Attachments().DeleteSelected();
    // second.tif was made in the work folder by conversion, so deleting its entry removes the
    // file.
    EXPECT_FALSE(QFileInfo::exists(work + "second.tif"));

    presenter.answer = mrYes; // the unsent fax is discarded
    form->close();
    EXPECT_FALSE(form->isVisible());
    // Closing removes the converted captured.tif. The user's copy and PDF stay.
    EXPECT_FALSE(QFileInfo::exists(work + "captured.tif"));
    EXPECT_TRUE(QFileInfo::exists(user + "copy.tif"));
    EXPECT_TRUE(QFileInfo::exists(user + "offer.pdf"));
}

TEST_F(FaxFormDocumentsTest, PdfsOfEntriesNeverReplaceTheUsersFilesUnasked)
{
    host.extensions = {"pdf"};
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeTextPdf(user + "offer.pdf", {"one", "two"}));
    const QByteArray offer = readFile(user + "offer.pdf");
    ASSERT_TRUE(writeFaxTiff(user + "scan.tif", 3));
    ASSERT_TRUE(writeFile(user + "scan.pdf", "the user's own scan.pdf"));
    form->AddFileToAttachmentList(user + "offer.pdf", true);
    form->AddAttachment(user + "scan.tif");
    const auto select = [&](const QString &caption) {
        tree(form)->clearSelection();
        tree(form)->topLevelItem(captions(form).indexOf(caption))->setSelected(true);
    };

    select("offer.pdf"); // a PDF is shown as it is
    form->Attachments().ShowAsPdf();
    EXPECT_EQ(dialogs.shown, QStringList{user + "offer.pdf"});
    EXPECT_EQ(readFile(user + "offer.pdf"), offer);

    select("scan.tif");
    form->Attachments().ShowAsPdf();
    ASSERT_EQ(dialogs.shown.size(), 2);
    // A TIFF is shown as a PDF the form makes in the work folder, named after the TIFF. The user's
    // scan.pdf beside the TIFF is left alone.
    EXPECT_EQ(dialogs.shown.at(1), work + "scan.pdf");
    EXPECT_EQ(pdfPages(dialogs.shown.at(1)), 3);
    EXPECT_EQ(readFile(user + "scan.pdf"), "the user's own scan.pdf");

    // saving as PDF over an existing file: only after Yes
    dialogs.saveTarget = user + "scan.pdf";
    // The No answer to the replace question leaves the file as it was; the Yes answer writes the
    // three pages.
    presenter.answer = mrNo;
    form->Attachments().SaveAsPdf();
    EXPECT_EQ(readFile(user + "scan.pdf"), "the user's own scan.pdf");
    presenter.answer = mrYes;
    form->Attachments().SaveAsPdf();
    EXPECT_EQ(pdfPages(user + "scan.pdf"), 3);
    // The proposed save name is the PDF name next to the user's TIFF.
    EXPECT_EQ(dialogs.proposals.last(), user + "scan.pdf");

    // the PDF made for showing goes with the form (the unsent fax discarded), the user's files stay
    presenter.answer = mrYes;
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(work + "scan.pdf"));
    EXPECT_TRUE(QFileInfo::exists(user + "scan.pdf"));
    EXPECT_EQ(readFile(user + "offer.pdf"), offer);
}

TEST_F(FaxFormDocumentsTest, PreviewOfTwoDocumentsWithACoverSheet)
{
    // Template 0 is letter.rtf and template 3 is offer.rtf.
    ASSERT_TRUE(writePreviewTemplates(host.templatesFolder, {{0, "letter.rtf", 1}, {3, "offer.rtf", 2}}));
    FakeTemplatePrinter printer(work);
    host.renderDocument = std::ref(printer);
    host.tiffSupport = true;
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeFaxTiff(work + "first.tif", 2));
    ASSERT_TRUE(writeFaxTiff(work + "second.tif", 1));
    form->AddAttachment(work + "first.tif");
    form->AddAttachment(work + "second.tif");
    combo(form, "cmbTemplate")->setCurrentIndex(combo(form, "cmbTemplate")->findData(0));

    QAction *preview = form->findChild<QAction *>("PreviewAction");
    ASSERT_TRUE(preview->isEnabled());
    preview->trigger();
    ASSERT_EQ(dialogs.shown, QStringList{work + "FaxPreview_1.pdf"});
    // 4 pages: the 1 given for letter.rtf, 2 from first.tif and 1 from second.tif. The same total
    // reaches the cover sheet printer.
    EXPECT_EQ(pdfPages(work + "FaxPreview_1.pdf"), 4);
    ASSERT_EQ(printer.prints.size(), 1);
    EXPECT_EQ(printer.prints.at(0).total, "4");
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_TRUE(form->isEnabled());

    // the next preview takes the place of this one; files the form did not make stay
    dialogs.shown.clear();
    // A FaxPreview_2.tiff the form did not make must survive the next preview, which again uses
    // FaxPreview_1.pdf.
    ASSERT_TRUE(writeFile(work + "FaxPreview_2.tiff", "someone else's"));
    preview->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{work + "FaxPreview_1.pdf"});
    EXPECT_EQ(readFile(work + "FaxPreview_2.tiff"), "someone else's");
}

// A preview that cannot be made says so and why; one with a readable cover sheet is shown.
TEST_F(FaxFormDocumentsTest, APreviewThatCannotBeMadeSaysSo)
{
    ASSERT_TRUE(writePreviewTemplates(host.templatesFolder, {{0, "letter.rtf", 1}, {3, "offer.rtf", 1}}));
    // offer.rtf becomes a zero-byte file, so cover sheet 3 cannot be read.
    ASSERT_TRUE(writeFile(host.templatesFolder + "offer.rtf", "")); // as a reply without data left it
    FakeTemplatePrinter printer(work);
    host.renderDocument = std::ref(printer);
    ASSERT_TRUE(writeFaxTiff(user + "scan.tif", 1));
    ASSERT_TRUE(writeTextPdf(user + "offer.pdf", {"one"}));
    host.extensions = {"pdf"};
    const struct
    {
        const char *name;
        int coverSheet;
        QString document;
        QStringList boxes;
        int pages; // of the preview shown; 0: none shown
    } cases[] = {
        {"empty cover sheet", 3, "scan.tif", {FormatText(GetLanguageText(90680), {"Offer"})}, 0},
        {"readable cover sheet", 0, "scan.tif", {}, 2},
        {"only a document the server converts",
         -4,
         "offer.pdf",
         {FormatText(GetLanguageText(306), {"offer.pdf"}), GetLanguageText(90681)},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFaxForm *form = newForm();
        if (c.document.endsWith(".tif"))
            form->AddAttachment(user + c.document);
        else
            form->AddFileToAttachmentList(user + c.document, true);
        combo(form, "cmbTemplate")->setCurrentIndex(combo(form, "cmbTemplate")->findData(c.coverSheet));
        presenter.shown.clear();
        dialogs.shown.clear();
        QAction *preview = form->findChild<QAction *>("PreviewAction");
        ASSERT_TRUE(preview->isEnabled());
        preview->trigger();
        QStringList boxes;
        for (const auto &shown : presenter.shown)
            boxes << shown.text;
        EXPECT_EQ(boxes, c.boxes);
        ASSERT_EQ(dialogs.shown.size(), c.pages > 0 ? 1 : 0);
        if (c.pages > 0) {
            EXPECT_EQ(pdfPages(dialogs.shown.at(0)), c.pages);
        }
        EXPECT_TRUE(form->isEnabled());
        // The form's QPointer in forms turns null, so TearDown skips it.
        delete form;
    }
}

// Preview and "Show as PDF" with the desktop's own opener: whenever the desktop cannot show the
// PDF, the program's page window does; the files they made go with the form.
TEST_F(FaxFormDocumentsTest, PreviewAndShowAsPdfAlwaysShowThePages)
{
    PrivateDesktop desktop(*sandbox);
    // The opener treats the session as graphical, so the desktop path is actually tried.
    sandbox->setEnv("DISPLAY", ":97"); // a session the opener takes as graphical; nothing draws on it
    const QString data = sandbox->path("data/applications/");
    QDir().mkpath(data);
    // The viewer entry copies the PDF it is given to shownBy + "viewer", and the older client's
    // entry copies to shownBy + "client". Either file proves that program ran.
    const QString shownBy = sandbox->path("shown-by-");
    ASSERT_TRUE(writeFile(desktop.applications() + "/failing.desktop",
                          "[Desktop Entry]\nType=Application\nName=Failing\nExec=/bin/false %f\n"));
    ASSERT_TRUE(writeFile(
        desktop.applications() + "/viewer.desktop",
        ("[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/cp %f " + shownBy + "viewer\n").toUtf8()));
    // the entry an earlier version of the client wrote
    ASSERT_TRUE(writeFile(data + "quorvane-client-open-with.desktop",
                          ("[Desktop Entry]\nType=Application\nName=Q\nExec=/bin/cp %f " + shownBy +
                           "client\n"
                           "MimeType=application/pdf;\n")
                              .toUtf8()));

    QAction *preview = nullptr;
    TFaxForm *form = previewOfOnePage(preview);
    // Without attachment dialogs the form opens PDFs through the desktop, falling back to its own
    // TPdfPreviewWindow.
    form->SetAttachmentDialogs(nullptr);
    ASSERT_TRUE(writeFaxTiff(work + "scan.tif", 2));
    form->AddAttachment(work + "scan.tif");
    const auto windows = [form] { return form->findChildren<TPdfPreviewWindow *>(); };
    const struct
    {
        const char *name, *defaultProgram;
        bool ownWindow;
    } cases[] = {
        {"no PDF program", nullptr, true},
        {"a PDF program that fails", "failing.desktop", true},
        {"the client's own entry", "quorvane-client-open-with.desktop", true},
        {"a PDF program that shows it", "viewer.desktop", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own default PDF program, or none at all, in the sandbox's
        // mimeapps.list.
        QFile::remove(sandbox->path("config/mimeapps.list"));
        if (c.defaultProgram) {
            ASSERT_TRUE(writeFile(sandbox->path("config/mimeapps.list"),
                                  QByteArray("[Default Applications]\napplication/pdf=") + c.defaultProgram + "\n"));
        }
        const auto show = [&](const char *what, const std::function<void()> &action, int pages) {
            SCOPED_TRACE(what);
            QFile::remove(shownBy + "viewer");
            const qsizetype before = windows().size();
            action();
            if (c.ownWindow) {
                // A new preview window must appear within 30 seconds when the desktop cannot show
                // the PDF.
                ASSERT_TRUE(QTest::qWaitFor([&] { return windows().size() > before; }, 30000));
                EXPECT_EQ(windows().last()->Pages()->PageCount(), pages);
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(shownBy + "viewer"); }, 30000));
                // The short wait gives a wrongly opened window time to appear before the count is
                // checked.
                QTest::qWait(300);
                EXPECT_EQ(windows().size(), before);
                EXPECT_EQ(pdfPages(shownBy + "viewer"), pages);
            }
        };
        // 3 pages: first.tif's one page and scan.tif's two, with no cover sheet.
        show(
            "preview", [&] { preview->trigger(); }, 3);
        tree(form)->clearSelection();
        tree(form)->topLevelItem(captions(form).indexOf("scan.tif"))->setSelected(true);
        show(
            "Show as PDF", [&] { form->Attachments().ShowAsPdf(); }, 2);
        // A default that points at the older client's entry must not run that entry; the form's
        // own window shows the PDF instead.
        EXPECT_FALSE(QFileInfo::exists(shownBy + "client")) << "handed back to the client";
        EXPECT_TRUE(presenter.shown.isEmpty()) << presenter.shown.at(0).text.toStdString();
    }
    presenter.answer = mrYes; // the unsent fax is discarded
    form->close();
    EXPECT_FALSE(form->isVisible());
    // Every PDF and preview file the form made in the work folder is gone after the close.
    EXPECT_TRUE(QDir(work).entryList({"*.pdf", "FaxPreview*"}, QDir::Files).isEmpty())
        << QDir(work).entryList(QDir::Files).join(", ").toStdString();
}

TEST_F(FaxFormDocumentsTest, TenPreviewsAndAClosedFormLeaveNoPreviewFiles)
{
    QAction *preview = nullptr;
    TFaxForm *form = previewOfOnePage(preview);
    const auto previewFiles = [this] { return QDir(work).entryList({"FaxPreview*"}, QDir::Files); };
    for (int i = 0; i < 10; ++i) {
        preview->trigger();
        // Each preview replaces the last one: exactly one PDF and one TIFF preview file exist
        // after every run.
        EXPECT_EQ(previewFiles(), (QStringList{"FaxPreview_1.pdf", "FaxPreview_1.tiff"})) << i;
    }
    EXPECT_EQ(dialogs.shown.size(), 10);
    // the fax is dropped by the user's answer
    presenter.answer = mrYes;
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(previewFiles().isEmpty()) << previewFiles().join(", ").toStdString();
}

TEST_F(FaxFormDocumentsTest, OpeningAnEntryRefusesProgramsAndScripts)
{
    // sh is announced as a type too, so run.sh can be listed at all.
    host.extensions = {"sh", "txt", "pdf"};
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeFile(user + "run.sh", "#!/bin/sh\nrm -rf ~\n"));
    // A file named .pdf whose content is a shell script.
    ASSERT_TRUE(writeFile(user + "invoice.pdf", "#!/bin/sh\nrm -rf ~\n"));
    ASSERT_TRUE(writeFile(user + "terms.txt", "terms"));
    for (const char *name : {"run.sh", "invoice.pdf", "terms.txt"})
        ASSERT_TRUE(form->AddFileToAttachmentList(user + name, true)) << name;
    const struct
    {
        const char *caption;
        bool opens;
    } cases[] = {{"run.sh", false}, {"invoice.pdf", false}, {"terms.txt", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        dialogs.opened.clear();
        presenter.shown.clear();
        tree(form)->clearSelection();
        QTreeWidgetItem *item = tree(form)->topLevelItem(captions(form).indexOf(c.caption));
        ASSERT_TRUE(item);
        item->setSelected(true);
        // what a double click runs, and for a PDF also "Show as PDF"
        form->Attachments().OpenSelected();
        if (QString(c.caption).endsWith(".pdf"))
            form->Attachments().ShowAsPdf();
        EXPECT_EQ(dialogs.opened, c.opens ? QStringList{user + c.caption} : QStringList{});
        // A refused PDF gives two messages, one from opening and one from Show as PDF. A refused
        // script gives one, and terms.txt opens without a message.
        ASSERT_EQ(presenter.shown.size(), c.opens ? 0 : QString(c.caption).endsWith(".pdf") ? 2 : 1);
        if (!c.opens) {
            // The first message names the refused file.
            EXPECT_TRUE(presenter.shown.at(0).text.contains(c.caption));
        }
    }
}

// The shipped cover sheets, English and German, merged for the preview and printed by the office
// program as the fax printer does: the receiver's name and number, the sender, the subject and the
// page count stand on the page.
TEST_F(FaxFormDocumentsTest, ShippedCoverSheetsShowTheOrdersFields)
{
    // Needs the office program and pdftotext on the PATH, otherwise the test is skipped.
    if (QStandardPaths::findExecutable("soffice").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "soffice or pdftotext is not installed";
    const QDir shipped(QStringLiteral(QV_SOURCE_DIR) + "/data/templates");
    ASSERT_TRUE(QDir().mkpath(host.templatesFolder));
    for (const QString &name : shipped.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped.filePath(name), host.templatesFolder + name)) << name.toStdString();
    // -5 is the default entry and -4 no cover sheet. Templates 1 and 2 are the English and German
    // shipped sheets, and 1 is the default.
    host.templates.Clear();
    host.templates.Add("<Default>", -5);
    host.templates.Add("<No cover sheet>", -4);
    host.templates.Add("Cover sheet *", 1);
    host.templates.Add("Deckblatt", 2);
    host.defaultTemplate = 1;
    QString printedText;
    // The filled template is printed to a PDF with the office program, its text is kept for the
    // checks, and the PDF is turned into a G4 fax TIFF. An empty string means the TIFF was not
    // made.
    host.renderDocument = [&](const QString &filled) {
        const QString pdf = work + QFileInfo(filled).completeBaseName() + ".pdf";
        // A separate office user profile in the work folder keeps the run apart from any profile
        // already on the machine.
        faxtest::runTool("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(work + "office").toString(),
                                     "--headless", "--convert-to", "pdf", "--outdir", work, filled});
        printedText = faxtest::runTool("pdftotext", {"-layout", pdf, "-"});
        // to look at the printed cover sheets: QV_KEEP_COVER_SHEETS=<folder>
        if (const QString keep = qEnvironmentVariable("QV_KEEP_COVER_SHEETS"); !keep.isEmpty())
            QFile::copy(pdf, QDir(keep).filePath(QFileInfo(pdf).fileName()));
        const QString tiff = work + QFileInfo(filled).completeBaseName() + ".tif";
        faxtest::runTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r204x196",
                                "-sOutputFile=" + tiff, pdf});
        return QFileInfo::exists(tiff) ? tiff : QString();
    };
    // Profile 1 becomes the sender whose name must appear on the sheet.
    SetProfileSenderProfil(1, "Office");
    SetProfileSenderProfileID(1, "3");
    SetProfileSenderName(1, "Anna Sender");
    SetDefaultProfil("0");
    TFaxForm *form = newForm();
    auto *recipients = form->findChild<QLineEdit *>("txtFaxNr");
    recipients->setFocus();
    QTest::keyClicks(recipients, "Max Muster <0301234>");
    // Return turns the typed name and number into a recipient.
    QTest::keyClick(recipients, Qt::Key_Return);
    subject(form)->setText("Offer 42");

    const struct
    {
        int id;
        const char *to, *pages;
    } cases[] = {{1, "To:", "Pages:"}, {2, "An:", "Seiten:"}};
    for (const auto &c : cases) {
        printedText.clear();
        combo(form, "cmbTemplate")->setCurrentIndex(combo(form, "cmbTemplate")->findData(c.id));
        form->findChild<QAction *>("PreviewAction")->trigger();
        // Takes the rest of the line after the "To:" or "An:" label, so the name must stand on
        // that line.
        const QString line = QRegularExpression(QString(c.to) + "\\s+(.*)").match(printedText).captured(1);
        EXPECT_TRUE(line.contains("Max Muster")) << c.id << printedText.toStdString();
        EXPECT_TRUE(printedText.contains("0301234")) << c.id << printedText.toStdString();
        EXPECT_TRUE(printedText.contains("Anna Sender")) << c.id;
        EXPECT_TRUE(printedText.contains("Offer 42")) << c.id;
        // The page count is 1 because the fax holds only the cover sheet.
        EXPECT_TRUE(QRegularExpression(QString(c.pages) + "\\s+1\\b").match(printedText).hasMatch())
            << c.id << printedText.toStdString();
        EXPECT_FALSE(printedText.contains("<<")) << c.id;
    }
}

TEST_F(FaxFormDocumentsTest, PreviewWithServerConversionTellsWhichDocumentsAreLeftOut)
{
    host.extensions = {"pdf"};
    TFaxForm *form = newForm();
    ASSERT_TRUE(writeFaxTiff(user + "scan.tif", 2));
    ASSERT_TRUE(writeTextPdf(user + "offer.pdf", {"one"}));
    form->AddFileToAttachmentList(user + "offer.pdf", true);
    form->AddAttachment(user + "scan.tif");
    combo(form, "cmbTemplate")->setCurrentIndex(combo(form, "cmbTemplate")->findData(-4));
    form->PreviewActionExecute();
    // Only scan.tif's 2 pages are shown. offer.pdf, which only the server converts, is left out
    // and named in one message.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(pdfPages(dialogs.shown.at(0)), 2);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_TRUE(presenter.shown.at(0).text.contains("offer.pdf")) << presenter.shown.at(0).text.toStdString();
}

TEST_F(FaxFormDocumentsTest, ARichBodyTravelsWithoutBeingListed)
{
    SetFaxBodyTextStyle(1);
    FakeTransport exchange(ExchangeConnection);
    TFaxForm *form = newForm(&exchange);
    form->ParseFaxNumbersText("030 123");
    form->findChild<QTextEdit *>("RETxtFax")->setPlainText("Dear Ada");
    // Style 1 made the rich editor the body, which is stored as an attachment.
    ASSERT_TRUE(form->SaveActionExecute());
    ASSERT_EQ(exchange.stored.size(), 1);
    ASSERT_EQ(exchange.stored.at(0).Attachments.size(), 1);
    EXPECT_EQ(QFileInfo(exchange.stored.at(0).Attachments.at(0)).fileName(), "outBody.rtf");
    // The RTF body travels with the stored message but is not listed as a document.
    EXPECT_TRUE(captions(form).isEmpty());
}

// --- Opening a stored fax ------------------------------------------------------------------

class StoredFaxTest : public FaxFormDocumentsTest
{
protected:
    // Builds a stored message whose body is the order text with a view state appended; "save" and
    // "sent" are the states the tests use. Only listed files become attachments.
    TMailObject storedMail(const TFaxMessageConverter &order, const QString &viewState, const QStringList &files = {})
    {
        TMailObject mail;
        mail.id = "msg-1";
        mail.Subject = "Offer";
        mail.BodyText = TFaxMessageConverter::AppendViewState(order.GetFaxMessageText(), viewState);
        mail.Attachments = files;
        return mail;
    }
    TFaxForm *viewForm(const TMailObject &mail, bool forceSave, TAbstractTransportLayer *transport)
    {
        // forceSave true opens the fax for editing. SetFaxWasSent gets the opposite value before
        // ViewFax runs.
        auto *form = new TFaxForm(host);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        forms << form;
        form->SetAttachmentDialogs(&dialogs);
        form->SetFaxWasSent(!forceSave);
        form->ViewFax(transport, "account", mail, forceSave, false);
        form->show();
        return form;
    }
};

TEST_F(StoredFaxTest, StoreThenReopen)
{
    FakeTransport exchange(ExchangeConnection);
    TFaxForm *form = newForm(&exchange);
    // Recipients are separated by ';', and each has four comma fields: name, number, an empty
    // field and company.
    form->ParseRecipientsText("Ada,030 123,,Acme;Bob,040 456,,");
    form->ShowRecipientsInEdit();
    subject(form)->setText("Offer 7");
    form->findChild<QPlainTextEdit *>("UmTxtFax")->setPlainText("Please see the offer.");
    combo(form, "cmbTemplate")->setCurrentIndex(combo(form, "cmbTemplate")->findData(3));
    combo(form, "cmbSendOptions")->setCurrentIndex(TSendSchedule::SendHeld);
    ASSERT_TRUE(writeFaxTiff(host.outgoingFolder + "offer.tif", 2));
    form->AddAttachment(host.outgoingFolder + "offer.tif");
    ASSERT_TRUE(form->SaveActionExecute());
    ASSERT_EQ(exchange.stored.size(), 1);
    TMailObject mail = exchange.stored.at(0);
    mail.id = "stored-id";
    // After saving, the document belongs to the stored message and is no longer the form's local
    // file.
    EXPECT_FALSE(form->Attachments().List().At(0).IsLocal()) << "stored documents belong to the message";

    TFaxForm *reopened = viewForm(mail, true, &exchange);
    EXPECT_EQ(subject(reopened)->text(), "Offer 7");
    EXPECT_EQ(reopened->GetRecipientsText(), form->GetRecipientsText());
    EXPECT_EQ(reopened->findChild<QPlainTextEdit *>("UmTxtFax")->toPlainText(), "Please see the offer.");
    EXPECT_EQ(combo(reopened, "cmbTemplate")->currentData().toInt(), 3);
    EXPECT_EQ(combo(reopened, "cmbSendOptions")->currentIndex(), int(TSendSchedule::SendHeld));
    ASSERT_EQ(captions(reopened), QStringList{"offer.tif"});
    EXPECT_FALSE(reopened->Attachments().List().At(0).IsLocal());
    EXPECT_FALSE(reopened->FaxWasSent());
    EXPECT_FALSE(reopened->ViewLocked());
    EXPECT_FALSE(subject(reopened)->isReadOnly());
    EXPECT_EQ(reopened->CurrentMessageId(), "stored-id");

    // the stored message's documents stay when the form closes
    presenter.answer = mrNo;
    reopened->close();
    EXPECT_TRUE(QFileInfo::exists(host.outgoingFolder + "offer.tif"));
}

TEST_F(StoredFaxTest, DelayedOrdersReopenWithTheirTime)
{
    FakeTransport exchange(ExchangeConnection);
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    const struct
    {
        const char *delay;
        int option;
        QDateTime time;
    } cases[] = {{"01.01.2050 12:00", TSendSchedule::SendHeld, TSendSchedule::HeldTime()},
                 {"13.12.2026 09:00", TSendSchedule::SendDelayed, now.addDays(1)},
                 {"15.12.2026 09:30", TSendSchedule::SendDelayed, QDateTime(QDate(2026, 12, 15), QTime(9, 30))}};
    for (const auto &c : cases) {
        TFaxMessageConverter order;
        order.faxnumber = "030 123";
        order.SendeVerzoegerungAktiv = "1";
        order.delayedDeliveryTime = c.delay;
        auto *form = new TFaxForm(host);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        forms << form;
        form->SetClock([now] { return now; });
        form->ViewFax(&exchange, "account", storedMail(order, "save"), true, false);
        EXPECT_EQ(combo(form, "cmbSendOptions")->currentIndex(), c.option) << c.delay;
        // Building the order again shows which time the reopened form would store.
        const TFaxMessageConverter again = form->BuildFaxMessageConverter(true);
        EXPECT_EQ(again.delayedDeliveryTime, TSendSchedule::FormatOrderTime(c.time)) << c.delay;
    }
}

TEST_F(StoredFaxTest, AFaxOpenedForViewingLooksReadOnly)
{
    FakeTransport exchange(ExchangeConnection);
    ASSERT_TRUE(writeFaxTiff(host.outgoingFolder + "scan.tif", 1));
    TFaxMessageConverter order;
    order.faxnumber = "030 123";
    order.template_id = 3;
    const struct
    {
        const char *viewState;
        QStringList captions;
    } cases[] = {{"save", {"scan.tif"}}, {"sent", {GetLanguageText(61), "scan.tif"}}};
    for (const auto &c : cases) {
        TFaxForm *form = viewForm(storedMail(order, c.viewState, {host.outgoingFolder + "scan.tif"}), false, &exchange);
        EXPECT_TRUE(form->ViewLocked()) << c.viewState;
        EXPECT_TRUE(subject(form)->isReadOnly()) << c.viewState;
        EXPECT_TRUE(form->findChild<QLineEdit *>("txtFaxNr")->isReadOnly());
        EXPECT_FALSE(combo(form, "cmbTemplate")->isEnabled()) << c.viewState;
        EXPECT_FALSE(form->findChild<QAction *>("SendAction")->isEnabled());
        EXPECT_FALSE(form->findChild<QAction *>("AttachAction")->isEnabled());
        EXPECT_FALSE(form->findChild<QToolButton *>("btnRecipientEdit")->isEnabled());
        EXPECT_EQ(captions(form), c.captions) << c.viewState;
        // The last entry is a local copy fetched for viewing.
        EXPECT_TRUE(form->Attachments().List().Entries().last().IsLocal());
        // nothing can be dropped into a locked fax
        ASSERT_TRUE(writeFile(user + "late.rtf", "x"));
        EXPECT_FALSE(drop(form, {user + "late.rtf"}));
        EXPECT_EQ(captions(form), c.captions);
    }
    // the copy fetched for viewing goes with the form
    forms.last()->close();
    EXPECT_FALSE(QFileInfo::exists(host.outgoingFolder + "scan.tif"));
}

TEST_F(StoredFaxTest, PopupAndDragFollowSelectionAndLock)
{
    ASSERT_TRUE(writeFaxTiff(work + "a.tif", 1));
    ASSERT_TRUE(writeFaxTiff(work + "b.tif", 1));
    TFaxForm *editable = newForm();
    editable->AddAttachment(work + "a.tif");
    editable->AddAttachment(work + "b.tif");
    FakeTransport exchange(ExchangeConnection);
    TFaxMessageConverter order;
    order.faxnumber = "030 123";
    TFaxForm *sent = viewForm(storedMail(order, "sent", {work + "a.tif"}), false, &exchange);
    ASSERT_EQ(captions(sent), (QStringList{GetLanguageText(61), "a.tif"}));

    const struct
    {
        TFaxForm *form;
        QList<int> selected;
        // Each character is 1 when the popup action is enabled, in the order add, delete, save,
        // show PDF, save PDF.
        QString enabled; // add, delete, save, show PDF, save PDF
        int dragged;     // -1: no drag
    } cases[] = {
        {editable, {}, "10000", -1}, {editable, {0}, "11111", 1}, {editable, {0, 1}, "11000", 2},
        {sent, {0}, "00000", -1},    {sent, {1}, "00111", -1},
    };
    for (const auto &c : cases) {
        tree(c.form)->clearSelection();
        for (int row : c.selected)
            tree(c.form)->topLevelItem(row)->setSelected(true);
        TAttachmentListView &view = c.form->Attachments();
        view.UpdatePopupState();
        QString enabled;
        for (const char *name : {"MenuItemAdd", "MenuItemDelete", "MenuItemSave", "MenuItemPDFShow", "MenuItemPDFSave"})
            enabled += view.Popup()->findChild<QAction *>(name)->isEnabled() ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled) << (c.form == sent) << " " << c.selected.size();
        std::unique_ptr<QMimeData> data(view.DragData());
        EXPECT_EQ(data ? int(data->urls().size()) : -1, c.dragged) << (c.form == sent) << " " << c.selected.size();
    }
}

TEST_F(StoredFaxTest, TheOrderStateComesFromTheFaxServer)
{
    FakeFaxServer server(sandbox->path("replies"));
    ASSERT_TRUE(server.IsRunning());
    // The server's reply has its line end trimmed before it is shown.
    server.SetReply("GETORDERSTATE/M1", "Sent to 030 123\r\n");
    FakeTransport exchange(ExchangeConnection);
    TFaxMessageConverter order;
    order.faxnumber = "030 123";
    order.CommonMessageID = "M1";
    // These settings point the form's state request at the fake server. Each case then picks the
    // open port or a closed one.
    SetIsIP(true);
    SetServerIP(server.Host());
    const struct
    {
        int port;
        QString state;
    } cases[] = {{server.Port(), "Sent to 030 123"}, {ClosedPort(), GetLanguageText(280)}};
    for (const auto &c : cases) {
        SetServerPort(c.port);
        auto *form = new TFaxForm(host);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        forms << form;
        // The last argument true makes the form show the order state panel.
        form->ViewFax(&exchange, "account", storedMail(order, "sent"), false, true);
        form->show();
        EXPECT_TRUE(form->findChild<QWidget *>("UpnlFaxState")->isVisible());
        EXPECT_EQ(form->findChild<QLabel *>("UlblFaxState")->text().trimmed(), c.state);
    }
}

TEST_F(StoredFaxTest, TheControllerOpensStoredFaxesInAComposeForm)
{
    FakeTransport layer(ExchangeConnection);
    TFaxMessageConverter order;
    order.faxnumber = "030 123";
    TMailObject mail = storedMail(order, "save");
    mail.id = "m1";
    layer.mailbox["m1"] = mail;
    auto factory = std::make_shared<TFakeTransportFactory>();
    factory->state.layer = &layer;
    auto clientDialogs = std::make_shared<TRecordingDialogs>();
    TFaxClientController controller(TestControllerServices(work, factory, clientDialogs));

    controller.ViewFax("m1", "account", false, true, false);
    // Of the three calls only the first opens a compose form: the received fax goes to the viewer
    // and the unknown id opens nothing.
    controller.ViewFax("m1", "account", true, false, false); // a received fax opens in the viewer
    controller.ViewFax("unknown", "account", false, true, false);
    ASSERT_EQ(controller.FormCollection().FaxFormsCount(), 1);
    auto *form = qobject_cast<TFaxForm *>(controller.FormCollection().FaxFormItem(0));
    ASSERT_TRUE(form);
    // Kept in forms so that TearDown deletes the controller's form too.
    forms << form;
    EXPECT_EQ(subject(form)->text(), "Offer");
    EXPECT_EQ(form->CurrentMessageId(), "m1");
    EXPECT_EQ(form->GetTypedNumbers(), "030 123");
    EXPECT_FALSE(form->FaxWasSent());
    EXPECT_FALSE(form->ViewLocked());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(StoredFaxTest, OrdersOfOlderClientsTakeRecipientsFromTheNumbers)
{
    FakeTransport exchange(ExchangeConnection);
    TFaxMessageConverter order;
    order.faxnumber = "Ada <030 123>;040 456";
    order.recipients = "Someone,099,,";
    TMailObject mail = storedMail(order, "save");
    // Making sure the version text exists first means the replacement really turns the order into
    // an older client's.
    ASSERT_TRUE(mail.BodyText.contains("Version 6.0"));
    mail.BodyText.replace("Version 6.0", "Version 5.2");
    TFaxForm *form = viewForm(mail, true, &exchange);
    // For the older version the two recipients come from the number field, and the recipients
    // field is ignored.
    ASSERT_EQ(form->Recipients().Count(), 2);
    EXPECT_EQ(form->Recipients().Items().at(0).Fax, "030 123");
    EXPECT_EQ(form->Recipients().Items().at(0).Name, "Ada");
}

TEST_F(FaxFormDocumentsTest, CapturedFieldsWithOnlyANumberAddARecipient)
{
    TFaxForm *form = newForm();
    form->ParseFaxNumbersText("030 123");
    subject(form)->setText("Mine");
    const int cover = combo(form, "cmbTemplate")->currentIndex();
    const QString sender = form->GetCurrentProfile().Name;
    TFaxFields fields;
    fields.Faxnumbers = "030 123";
    fields.ReceiverName = "Ada";
    form->AddFaxFields(fields, false, false);
    // Captured fields holding the number already typed still add a second recipient, named from
    // ReceiverName.
    ASSERT_EQ(form->Recipients().Count(), 2) << "the same number is added again";
    EXPECT_EQ(form->Recipients().Items().at(1).Name, "Ada");
    // Subject, cover sheet and sender stay as the user set them, because the fields carry none of
    // them.
    EXPECT_EQ(subject(form)->text(), "Mine");
    EXPECT_EQ(combo(form, "cmbTemplate")->currentIndex(), cover);
    EXPECT_EQ(form->GetCurrentProfile().Name, sender);
}

TEST_F(FaxFormDocumentsTest, CapturedFieldsChooseAStandardCoverSheetAndPrintFiles)
{
    host.tiffSupport = true;
    TFaxForm *form = newForm();
    printWithGhostscript(form);
    ASSERT_TRUE(writeTextPdf(user + "annex.pdf", {"annex"}));
    TFaxFields fields;
    fields.TemplateName = "letter";
    fields.SenderName = "Ada Sender";
    fields.Subject = "Captured";
    fields.Pending = true;
    fields.AdditionalFiles = {user + "annex.pdf"};
    form->AddFaxFields(fields, false, false);
    // TemplateName "letter" selects the template listed as "Letter *".
    EXPECT_EQ(combo(form, "cmbTemplate")->currentText(), "Letter *");
    EXPECT_EQ(form->GetCurrentProfile().Name, "Ada Sender");
    EXPECT_EQ(subject(form)->text(), "Captured");
    // Pending puts the fax on hold.
    EXPECT_EQ(combo(form, "cmbSendOptions")->currentIndex(), int(TSendSchedule::SendHeld));
    // The additional PDF is printed through the Ghostscript hook and listed as the resulting TIFF.
    EXPECT_EQ(captions(form), QStringList{"annex.tif"});
}

} // namespace
