/*
 * Drives the fax viewer window against a simulated GroupWise post office: each test adds received
 * or sent fax messages, opens them through ShowViewerForm and checks what the window shows, how
 * previous and next walk the folder, which temporary files it leaves, and what its attachments and
 * Reply do. The fixture swaps the global viewer host's hooks for fakes that log in to the
 * simulator, hand out the test's form collection and record files instead of opening them, and
 * puts the saved host back at the end. Dialogs go to a fake presenter, so tests read what was
 * shown and choose answers. ViewerReplyTest adds a reply hook that builds real compose forms over
 * a fake compose host.
 */
#include "client/gui/viewer/WViewerform.h"
#include "client/core/FaxFormCollection.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/viewer/BrowseFaxes.h"
#include "client/gui/viewer/ViewerHost.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/gui/widgets/FaxPageView.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseSimulatorEnvironment.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/PreviewFixture.h"
#include "tests/client/common/ViewerFixture.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"
#include "transports/groupwise/GroupWiseTransport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadEnglishTexts());
        // The host is global; a copy is kept so TearDown can put it back after the hooks below
        // replace its members.
        m_savedHost = ViewerHost();
        office = PostOffice();
        TViewerHost &host = ViewerHost();
        // Every account request logs in to the simulator anew.
        host.GetGroupWiseAccount = [this] { return GroupWiseObjects::ToVariant(Login(office)); };
        host.GetBrowseFaxes = [] { return true; };
        host.Forms = [this] { return &forms; };
        // Opening a file only records its path and reports success, so no program is launched.
        host.OpenWithDesktop = [this](const QString &file) {
            opened << file;
            return true;
        };
        host.OpenWithChooser = [this](QWidget *, const QString &file) {
            opened << file;
            return true;
        };
        host.RefreshGroupWise = [] {};
        // The commander hook runs nothing and answers with an empty string.
        host.ExecuteCommander = [](const QString &) { return QString(); };
    }
    void TearDown() override
    {
        // Closed viewers go by deferred deletion; flushing it here destroys them before the saved
        // host is restored.
        forms.ClearViewerForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ViewerHost() = m_savedHost;
    }

    QString addFax(const QString &from, const QString &subject, int day, bool withTiff = true)
    {
        // The day sets the fax's date, so a later day sorts after an earlier one in the folder;
        // withTiff false gives a message without a fax file.
        return office->AddMessage(kUser, TGroupWiseSimulator::kMailbox,
                                  ReceivedFax(from, subject, QDateTime(QDate(2026, 12, day), QTime(9, 0)), withTiff));
    }
    IGWMessagePtr message(const QString &id) { return Login(office)->GetMessage(id); }

    // Returns the newly added viewer, the last in the collection, or nullptr when ShowViewerForm
    // added none.
    TWViewerform *open(const QString &id, bool blockMode = false, bool noBrowse = false)
    {
        const int before = forms.ViewerFormsCount();
        ShowViewerForm(message(id), QString(), false, blockMode, noBrowse);
        if (forms.ViewerFormsCount() != before + 1)
            return nullptr;
        return qobject_cast<TWViewerform *>(forms.ViewerFormItem(forms.ViewerFormsCount() - 1));
    }

    // Waits until no neighbour is loading any more.
    static void settle(TWViewerform *viewer)
    {
        // A short wait lets posted events run before polling starts.
        QTest::qWait(50);
        // Either button's tooltip holds text 183 while its neighbour loads; the poll gives up
        // after 20000 ms and the check fails.
        EXPECT_TRUE(QTest::qWaitFor(
            [viewer] {
                return !viewer->ui.btnNextMsg->toolTip().contains(GetLanguageText(183)) &&
                       !viewer->ui.btnPrevMsg->toolTip().contains(GetLanguageText(183));
            },
            20000));
    }

    // Sandbox for the temporary and saved files of the test.
    qvtest::Sandbox box;
    qvtest::FakeDialogPresenter presenter;
    // Declared after the presenter, so it is destroyed first and removes the presenter while that
    // still exists.
    TScopedDialogPresenter scoped{&presenter};
    // Simulated post office, taken anew in each SetUp.
    std::shared_ptr<TGroupWiseSimulator> office;
    TFaxFormCollection forms;
    // Paths the two open hooks were asked to open.
    QStringList opened;

private:
    TViewerHost m_savedHost;
};

} // namespace

TEST_F(ViewerTest, ReceivedFaxShowsCaptionHeaderAndItsPage)
{
    const QString id = addFax("0301234567", "Order 17", 1);
    TWViewerform *viewer = open(id);
    ASSERT_TRUE(viewer);
    // The title is text 20032, a colon, two spaces and the sender's number.
    EXPECT_EQ(viewer->windowTitle(), GetLanguageText(20032) + ":  0301234567");
    EXPECT_TRUE(viewer->ui.btnBrowseFaxesButton->toolTip().contains("0301234567"));
    ASSERT_GE(viewer->HeaderCaptionLabels().size(), 2);
    EXPECT_EQ(viewer->HeaderCaptionLabels()[0]->text(), "Von:");
    EXPECT_EQ(viewer->HeaderValueLabels()[0]->text(), "0301234567");
    // The message item and the fax; the fax is shown at once, as pages, and its PDF twin is made.
    ASSERT_EQ(viewer->ui.lvAttachments->topLevelItemCount(), 2);
    // Item 0 is the message itself, item 1 the fax file.
    EXPECT_EQ(viewer->ui.lvAttachments->topLevelItem(1)->text(0), "fax.tif");
    EXPECT_EQ(viewer->ui.pnlMiddle->currentWidget(), viewer->ui.WebBrowser1);
    EXPECT_EQ(viewer->ui.WebBrowser1->PageCount(), 1);
    EXPECT_TRUE(viewer->CurrentFile().endsWith(".pdf"));
    EXPECT_TRUE(QFileInfo(viewer->CurrentFile()).size() > 0);
    // Opening marks the message as read in the simulator.
    EXPECT_TRUE(office->Messages(kUser, TGroupWiseSimulator::kMailbox).first().Read);
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(ViewerTest, MessageWithoutAttachmentsShowsItsBody)
{
    const QString id = addFax("0301234567", "Cover only", 1, false);
    TWViewerform *viewer = open(id);
    ASSERT_TRUE(viewer);
    // Without a fax file the middle panel shows the body text, the attachment list is hidden and
    // there is no current file.
    EXPECT_EQ(viewer->ui.pnlMiddle->currentWidget(), viewer->ui.MemoMessage);
    EXPECT_TRUE(viewer->ui.MemoMessage->toPlainText().contains("Fax received"));
    EXPECT_TRUE(viewer->ui.lvAttachments->isHidden());
    EXPECT_TRUE(viewer->CurrentFile().isEmpty());
}

TEST_F(ViewerTest, PreviousAndNextFollowTheFolderAndStopAtItsEnds)
{
    const QString first = addFax("0301111111", "first", 1);
    const QString middle = addFax("0302222222", "middle", 2);
    const QString last = addFax("0303333333", "last", 3);

    TWViewerform *viewer = open(first);
    ASSERT_TRUE(viewer);
    // All ids of the folder in date order; the opened fax is the oldest, so it comes first.
    EXPECT_EQ(viewer->MessageIdList(), (QStringList{first, middle, last}));
    settle(viewer);
    EXPECT_FALSE(viewer->ui.btnPrevMsg->isEnabled());
    // At a folder end the button is off and its tooltip is text 80360 instead of a neighbour's
    // number.
    EXPECT_EQ(viewer->ui.btnPrevMsg->toolTip(), GetLanguageText(80360));
    EXPECT_TRUE(viewer->ui.btnNextMsg->isEnabled());
    EXPECT_TRUE(viewer->ui.btnNextMsg->toolTip().contains("0302222222"));

    viewer->NextMessage();
    EXPECT_TRUE(viewer->windowTitle().endsWith("0302222222"));
    settle(viewer);
    EXPECT_TRUE(viewer->ui.btnPrevMsg->isEnabled());
    EXPECT_TRUE(viewer->ui.btnNextMsg->isEnabled());

    viewer->NextMessage();
    EXPECT_TRUE(viewer->windowTitle().endsWith("0303333333"));
    EXPECT_EQ(viewer->ui.WebBrowser1->PageCount(), 1);
    settle(viewer);
    EXPECT_FALSE(viewer->ui.btnNextMsg->isEnabled());
    EXPECT_EQ(viewer->ui.btnNextMsg->toolTip(), GetLanguageText(80360));
    EXPECT_TRUE(viewer->ui.btnPrevMsg->isEnabled());
}

TEST_F(ViewerTest, ANeighbourThatCannotBeReadDisablesItsButton)
{
    const QString first = addFax("0301111111", "first", 1);
    addFax("0302222222", "second", 2);
    // Fetched before the failure is set up: from then on every GetMessage throws, so open() could
    // not fetch it.
    const IGWMessagePtr shown = message(first);
    office->ThrowOn(QStringLiteral("Account.GetMessage"), QStringLiteral("post office offline"));
    ShowViewerForm(shown, QString(), false, false, false);
    ASSERT_EQ(forms.ViewerFormsCount(), 1);
    auto *viewer = qobject_cast<TWViewerform *>(forms.ViewerFormItem(0));
    ASSERT_TRUE(viewer);
    settle(viewer);
    EXPECT_FALSE(viewer->ui.btnNextMsg->isEnabled());
    EXPECT_EQ(viewer->ui.btnNextMsg->toolTip(), GetLanguageText(80360));
    // The neighbour's failure text reaches the status bar, and its button is off as at a folder
    // end.
    EXPECT_TRUE(viewer->ui.StatusBar->currentMessage().contains("post office offline"));
}

TEST_F(ViewerTest, ClosingDeletesEveryTemporaryFileWithItsTwins)
{
    const QString first = addFax("0301111111", "first", 1);
    addFax("0302222222", "second", 2);
    TWViewerform *viewer = open(first);
    ASSERT_TRUE(viewer);
    settle(viewer);
    const QStringList files = viewer->TemporaryFiles();
    // Both faxes, the shown one with its PDF.
    ASSERT_GE(files.size(), 3);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString &f) { return f.endsWith(".pdf"); }));
    QStringList twins;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // A file with the same folder and complete base name and a .tmp suffix; closing must
        // remove these as well.
        twins << info.path() + "/" + info.completeBaseName() + ".tmp";
        ASSERT_TRUE(qvtest::writeFile(twins.last(), "twin"));
    }
    viewer->close();
    // Runs the deferred deletion of the closed viewer, which removes its files.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms.ViewerFormsCount(), 0);
    for (const QString &file : files + twins)
        EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
}

// Escape closes the viewer as its close button does: it leaves the open forms, so the settings
// do not take it for an open fax window, and its files go.
TEST_F(ViewerTest, EscapeClosesTheViewerLikeItsCloseButton)
{
    const QString id = addFax("0301111111", "first", 1);
    TWViewerform *viewer = open(id);
    ASSERT_TRUE(viewer);
    settle(viewer);
    const QStringList files = viewer->TemporaryFiles();
    ASSERT_FALSE(files.isEmpty());
    QTest::keyClick(viewer, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms.ViewerFormsCount(), 0);
    // An index past the end gives nullptr rather than a stale viewer.
    EXPECT_EQ(forms.ViewerFormItem(0), nullptr);
    for (const QString &file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
}

TEST_F(ViewerTest, DestroyingWhileNeighboursLoadLeavesNoFileAndNoThread)
{
    const QString first = addFax("0301111111", "first", 1);
    // Four more faxes, days 2 to 5, give the viewer neighbours to read.
    for (int day = 2; day < 6; ++day)
        addFax("0302222222", "more", day);
    const QDir temp(GetSystemTempPath());
    // Snapshot of the temporary folder's files before the viewer opens.
    const QStringList before = temp.entryList(QDir::Files);
    TWViewerform *viewer = open(first);
    ASSERT_TRUE(viewer);
    // Gone at once, the neighbours' reads still running.
    delete viewer;
    // Deleting the viewer at once, with reads still running, must leave the temporary folder as it
    // was.
    EXPECT_EQ(temp.entryList(QDir::Files), before);
}

TEST_F(ViewerTest, NoBrowseCollectsNoIds)
{
    const QString first = addFax("0301111111", "first", 1);
    addFax("0302222222", "second", 2);
    TWViewerform *viewer = open(first, false, true);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->MessageIdList().isEmpty());
    // Filters() empty: the viewer ran no search on the post office.
    EXPECT_TRUE(office->Filters().isEmpty());
    EXPECT_FALSE(viewer->ui.btnPrevMsg->isEnabled());
    EXPECT_FALSE(viewer->ui.btnNextMsg->isEnabled());
}

TEST_F(ViewerTest, BlockModeDisablesNavigationButStillCollectsIds)
{
    const QString first = addFax("0301111111", "first", 1);
    addFax("0302222222", "second", 2);
    // Block mode on, browsing allowed.
    TWViewerform *viewer = open(first, true);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->MessageIdList().size(), 2);
    settle(viewer);
    EXPECT_FALSE(viewer->ui.btnPrevMsg->isEnabled());
    EXPECT_FALSE(viewer->ui.btnNextMsg->isEnabled());
    EXPECT_FALSE(viewer->ui.btnBrowseFaxesButton->isEnabled());
}

TEST_F(ViewerTest, OtherFilesOpenOnlyOnRequestAndNeverWhenTheyRunCode)
{
    TGWSimMessage fax = ReceivedFax("0301234567", "Files", QDateTime::currentDateTime(), false);
    // A shell script and a text file as attachments; in the list they are items 1 and 2, after the
    // message item.
    fax.Attachments << TGWSimAttachment{QStringLiteral("install.sh"), "#!/bin/sh\nrm -rf ~\n"}
                    << TGWSimAttachment{QStringLiteral("terms.txt"), "terms"};
    const QString id = office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, fax);
    TWViewerform *viewer = open(id);
    ASSERT_TRUE(viewer);
    // The first attachment is selected at the first show, but nothing is started.
    EXPECT_EQ(viewer->ui.lvAttachments->currentItem(), viewer->ui.lvAttachments->topLevelItem(1));
    EXPECT_TRUE(opened.isEmpty());

    viewer->ViewSelected();
    // Asking to view the script shows a box naming it and opens nothing.
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_TRUE(presenter.shown.first().text.contains("install.sh"));

    viewer->ui.lvAttachments->setCurrentItem(viewer->ui.lvAttachments->topLevelItem(2));
    EXPECT_TRUE(opened.isEmpty());
    viewer->ViewSelected();
    ASSERT_EQ(opened.size(), 1);
    // The text file opens from a saved copy with its bytes.
    EXPECT_EQ(qvtest::readFile(opened.first()), "terms");
}

TEST_F(ViewerTest, SaveAsOffersTheFileNameWithoutFolders)
{
    TGWSimMessage fax = ReceivedFax("0301234567", "Files", QDateTime::currentDateTime(), false);
    // An attachment name that carries relative folder parts.
    fax.Attachments << TGWSimAttachment{QStringLiteral("../../.config/autostart/terms.txt"), "terms"};
    const QString id = office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, fax);
    TWViewerform *viewer = open(id);
    ASSERT_TRUE(viewer);
    QString offered;
    const QString target = box.path("saved.txt");
    // The save dialog hook records the offered name and answers with a sandbox path.
    ViewerHost().ChooseSaveFile = [&](QWidget *, const QString &name, const QString &) {
        offered = name;
        return target;
    };
    viewer->ui.lvAttachments->setCurrentItem(viewer->ui.lvAttachments->topLevelItem(1));
    viewer->SaveAs();
    // Only the bare file name is offered, and the bytes land at the chosen target.
    EXPECT_EQ(offered, "terms.txt");
    EXPECT_EQ(qvtest::readFile(target), "terms");
}

TEST_F(ViewerTest, BrowseListsTheNumbersFaxesAndOpensOnlyExistingOnes)
{
    const QString first = addFax("0301234567", "first", 1);
    addFax("0309999999", "other", 2);
    const QString second = addFax("0301234567", "second", 3);
    const IGWMessagesPtr found = Login(office)->AllMessages()->Find(TGWFilter::BoxWithFileAttachment(false));

    TBrowseFaxes browse(nullptr);
    browse.gFaxNumber = "0301234567";
    // Two of the three faxes come from 0301234567, so the browse keeps two rows.
    browse.AllFaxesForNumber(found, kInFax);
    EXPECT_EQ(browse.InfoLabel()->text(), GetLanguageText(180) + " <0301234567>");
    ASSERT_EQ(browse.Rows().size(), 2);
    EXPECT_EQ(browse.UFaxesList()->model()->rowCount(), 2);

    // A fax deleted in the meantime opens nothing.
    Login(office)->GetMessage(second)->Delete();
    // Row 1 is the deleted fax: opening it fails and no viewer is added.
    EXPECT_FALSE(browse.OpenRow(1));
    EXPECT_EQ(forms.ViewerFormsCount(), 0);
    EXPECT_TRUE(browse.OpenRow(0));
    ASSERT_EQ(forms.ViewerFormsCount(), 1);
    auto *viewer = qobject_cast<TWViewerform *>(forms.ViewerFormItem(0));
    ASSERT_TRUE(viewer);
    // A viewer opened from the browse runs in block mode and keeps the id it first showed.
    EXPECT_TRUE(viewer->BlockMode());
    EXPECT_EQ(viewer->CachedMessageIDWhenFirstRun(), first);

    TBrowseFaxes empty(nullptr);
    empty.gFaxNumber = "0111111111";
    empty.AllFaxesForNumber(found, kInFax);
    // A number with no faxes gives no rows, but the label still names it.
    EXPECT_TRUE(empty.Rows().isEmpty());
    EXPECT_TRUE(empty.InfoLabel()->text().contains("<0111111111>"));
}

namespace {

// The reply's compose form over a compose host of the test.
class ViewerReplyTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        compose.workFolder = box.path("work/");
        QDir().mkpath(compose.workFolder);
        ViewerHost().ReplyByFax = [this](const QString &number, const QString &subject, const QString &file,
                                         const QString &name) {
            // Each Reply builds a compose form over the fake host; the vector owns it, so
            // delete-on-close is off and close() leaves it for the test to read.
            auto *form = new TFaxForm(compose);
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->SetShowDialogs(false);
            replies.emplace_back(form);
            // A new fax on the fake transport, then filled with the number, subject, file and name
            // the viewer passes.
            form->NewFax(&transport, false, false);
            FillReplyForm(*form, number, subject, file, name);
        };
    }
    void TearDown() override
    {
        // The reply forms go before the base teardown clears the viewers and restores the host.
        replies.clear();
        ViewerTest::TearDown();
    }

    // Clicks Reply and answers the question.
    void reply(TWViewerform *viewer, int answer)
    {
        // The answer the fake presenter gives to the next question, e.g. mrYes.
        presenter.answer = answer;
        QTest::mouseClick(viewer->ui.btnReply, Qt::LeftButton);
    }
    QStringList captions(TFaxForm &form) const
    {
        QStringList names;
        for (const TAttachmentEntry &e : form.Attachments().List().Entries())
            names << e.caption;
        return names;
    }

    qvtest::FakeComposeHost compose;
    qvtest::FakeTransport transport{SMTPConnection};
    // Owns every reply form, the latest at the back.
    std::vector<std::unique_ptr<TFaxForm>> replies;
};

} // namespace

TEST_F(ViewerReplyTest, ReplyAddsTheFaxItselfByTheConversionRules)
{
    const QString id = addFax("0301234567", "Order", 3);
    TWViewerform *viewer = open(id);
    ASSERT_TRUE(viewer);
    // the viewer shows the TIFF through its PDF twin
    ASSERT_TRUE(viewer->CurrentFile().endsWith(".pdf"));
    // The original TIFF bytes, to compare the copies with.
    const QByteArray tiff = office->Messages(kUser, TGroupWiseSimulator::kMailbox).first().Attachments.first().Bytes;

    // Cancel: no form; No: a form without the fax
    reply(viewer, mrCancel);
    EXPECT_TRUE(replies.empty());
    reply(viewer, mrNo);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(captions(*replies.back()).isEmpty());
    EXPECT_EQ(replies.back()->GetTypedNumbers(), "0301234567");
    // The form still gets the sender's number and text 155 as subject.
    EXPECT_EQ(replies.back()->findChild<QLineEdit *>("TxtSubject")->text(), GetLanguageText(155));

    // the server takes TIFF files: the fax itself is listed, as a copy the form removes
    compose.extensions = {"tif", "pdf"};
    reply(viewer, mrYes);
    ASSERT_EQ(captions(*replies.back()), QStringList{"fax.tif"});
    const TAttachmentEntry listed = replies.back()->Attachments().List().At(0);
    // The copy lies in the compose work folder and holds the TIFF bytes; closing the form deletes
    // it.
    EXPECT_EQ(listed.folder, compose.workFolder);
    EXPECT_EQ(qvtest::readFile(listed.FullPath()), tiff);
    replies.back()->close();
    EXPECT_FALSE(QFileInfo::exists(listed.FullPath()));

    // a server that takes no TIFF gets no fax, and never the viewer's PDF
    compose.extensions = {"pdf"};
    reply(viewer, mrYes);
    EXPECT_TRUE(captions(*replies.back()).isEmpty());

    // the client converts: the fax is printed from a copy that goes once printed
    compose.tiffSupport = true;
    QStringList printed;
    QByteArray printedData;
    // The print hook records the file and reads its bytes while it still exists.
    compose.printDocument = [&](const QString &file, bool) {
        printed << file;
        printedData = qvtest::readFile(file);
        return true;
    };
    reply(viewer, mrYes);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(QFileInfo(printed.first()).fileName(), "fax.tif");
    EXPECT_EQ(printedData, tiff);
    // The printed copy is gone once printing is done.
    EXPECT_FALSE(QFileInfo::exists(printed.first()));
    // the viewer keeps its own files
    EXPECT_TRUE(QFileInfo::exists(viewer->CurrentFile()));
}

TEST_F(ViewerTest, TheMagnifierComesAndGoesWithItsButtonAndKeepsItsShape)
{
    TWViewerform *viewer = open(addFax("0301234567", "Zoom", 3));
    ASSERT_TRUE(viewer);
    // No magnifier until the zoom button is first clicked.
    EXPECT_EQ(viewer->Magnifier(), nullptr);
    QTest::mouseClick(viewer->ui.btnZoom, Qt::LeftButton);
    ASSERT_TRUE(viewer->Magnifier());
    TMagnifier *magnifier = viewer->Magnifier();
    EXPECT_TRUE(magnifier->isVisible());
    EXPECT_EQ(magnifier->size(), QSize(TMagnifier::kWidth, TMagnifier::kHeight));
    // at the viewer's top right corner
    const QPoint corner = viewer->mapToGlobal(QPoint(viewer->width(), 0));
    // Its right edge lies left of the viewer's top right corner and its left edge no further than
    // kWidth + 40 from it.
    EXPECT_LT(magnifier->geometry().right(), corner.x());
    EXPECT_GT(magnifier->geometry().left(), corner.x() - TMagnifier::kWidth - 40);
    magnifier->resize(480, 100);
    // Resizing keeps its shape: the height follows the width, so 480 wide comes out 300 high.
    EXPECT_EQ(magnifier->size(), QSize(480, 300));
    // The button toggles it: hidden, then shown again.
    QTest::mouseClick(viewer->ui.btnZoom, Qt::LeftButton);
    EXPECT_FALSE(magnifier->isVisible());
    QTest::mouseClick(viewer->ui.btnZoom, Qt::LeftButton);
    EXPECT_TRUE(magnifier->isVisible());
    // closing the viewer takes it away
    QPointer<TMagnifier> kept = magnifier;
    viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once the viewer goes, the magnifier is either destroyed or hidden.
    EXPECT_TRUE(kept.isNull() || !kept->isVisible());
}

TEST_F(ViewerReplyTest, AStoredGroupWiseFaxWithoutItsCoverSheetIsPreviewedInTheViewer)
{
    // The simulator becomes the current GroupWise environment for the transport below.
    TGroupWiseEnvironment::SetCurrent(std::make_shared<TGroupWiseSimulatorEnvironment>(office));
    struct Restore
    {
        // Clears the environment at scope end, also when an ASSERT leaves the test early.
        ~Restore() { TGroupWiseEnvironment::SetCurrent(nullptr); }
    } restore;
    TGroupWiseTransport groupWise;
    TErrorObject error;
    ASSERT_TRUE(groupWise.Connector()->Connect(error)) << error.FErrorMessage.toStdString();

    // a sent fax with cover sheet 0, whose template has gone since
    TFaxMessageConverter order;
    order.faxnumber = "0309876";
    order.recipients = ",0309876,,";
    order.template_id = 0;
    TGWSimMessage sent;
    sent.ClassName = kOutFax;
    sent.BoxType = gwbOutgoing;
    sent.Subject = "Offer";
    // The body is made from the converter's fields, template 0 among them.
    sent.BodyText = order.GetFaxMessageText();
    sent.Created = QDateTime::currentDateTime();
    sent.Attachments << TGWSimAttachment{QStringLiteral("fax.tif"), FaxTiff("Offer")};
    const QString id = office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, sent);
    QVariant mail;
    bool blockBrowse = false;
    // Fetches the sent message, which is then stored as a mail object in the sandbox's outgoing
    // folder.
    ASSERT_TRUE(groupWise.GetMailById(id, QString(), mail, error, blockBrowse)) << error.FErrorMessage.toStdString();
    TMailObject stored;
    ASSERT_TRUE(QDir().mkpath(box.path("outgoing")));
    ASSERT_TRUE(groupWise.ConvertMailToMailObject(mail, box.path("outgoing/"), stored, error))
        << error.FErrorMessage.toStdString();
    compose.templatesFolder = box.path("templates/");
    // Template 0 is listed as letter.rtf, then that file is removed.
    ASSERT_TRUE(qvtest::writePreviewTemplates(compose.templatesFolder, {{0, "letter.rtf", 1}}));
    ASSERT_TRUE(QFile::remove(compose.templatesFolder + "letter.rtf"));
    // Showing a sent fax opens a viewer for the message, which the test then finds as an out fax.
    compose.showSentFax = [](const QVariant &message, const QString &account) {
        ShowViewerForm(GroupWiseObjects::MessageOf(message), account, true, false, false);
    };

    // opened again for editing: its documents stay with the message
    TFaxForm form(compose);
    form.SetFaxWasSent(false);
    // Opened for editing from the stored mail object.
    form.ViewFax(&groupWise, QString(), stored, true, false);
    ASSERT_FALSE(captions(form).isEmpty());
    form.PreviewActionExecute();
    ASSERT_EQ(forms.ViewerFormsCount(), 1);
    auto *viewer = qobject_cast<TWViewerform *>(forms.ViewerFormItem(0));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->OutFax());
    EXPECT_EQ(viewer->CurrentViewFaxNumber(), "0309876");
    // No FaxPreview file is left in the work folder, and the form is usable again.
    EXPECT_TRUE(QDir(compose.workFolder).entryList({"FaxPreview*"}, QDir::Files).isEmpty());
    EXPECT_TRUE(form.isEnabled());
}
