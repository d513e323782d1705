#include "client/gui/tray/FaxFormKeeping.h"
#include "client/compose/KeptFaxStore.h"
#include "client/core/FaxFormCollection.h"
#include "client/gui/capture/ComposeCaptureForms.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "documents/imaging/TIFFConversion.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/PreviewFixture.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

using namespace qvtest;

namespace {

class FaxFormKeepingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox = std::make_unique<Sandbox>();
        ASSERT_TRUE(LoadEnglishTexts());
        SetFaxserver("<TO>@fax.example.test");
        SetFaxBodyTextStyle(0);
        host.workFolder = sandbox->path("work/");
        QDir().mkpath(host.workFolder);
        presenterScope = std::make_unique<TScopedDialogPresenter>(&presenter);
    }

    void TearDown() override
    {
        host.shuttingDown = true; // nothing asks
        for (const QPointer<TFaxForm> &form : forms)
            delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        presenterScope.reset();
        sandbox.reset();
    }

    TFaxForm *newForm()
    {
        auto *form = new TFaxForm(host);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        forms << form;
        form->SetRecipientDialogs(&dialogs);
        form->SetPause([](int) {});
        form->NewFax(&transport, false, false);
        form->show();
        return form;
    }

    template <typename T> static T *control(TFaxForm *form, const char *name) { return form->findChild<T *>(name); }

    // A form with a recipient and a printed page of its own.
    TFaxForm *filledForm()
    {
        TFaxForm *form = newForm();
        QTest::keyClicks(control<QLineEdit>(form, "txtFaxNr"), "0310001");
        QTest::keyClick(control<QLineEdit>(form, "txtFaxNr"), Qt::Key_Return);
        QTest::keyClicks(control<QLineEdit>(form, "TxtSubject"), "Order 4711");
        const QString page = host.workFolder + QStringLiteral("Printed-%1.tif").arg(forms.size());
        EXPECT_TRUE(writeFaxTiff(page, 1));
        form->AddAttachment(page);
        return form;
    }

    // The program is killed: the form is gone without closing, nothing of its process is left.
    void kill(TFaxForm *form)
    {
        forms.removeOne(form);
        delete form;
    }

    // What the next start finds kept of `id`.
    static TKeptFax keptAtTheNextStart(const QString &id)
    {
        TKeptFax kept;
        const TKeptFaxStore store;
        EXPECT_EQ(store.Ids(), QStringList{id});
        EXPECT_TRUE(store.Load(id, kept));
        return kept;
    }

    // Runs `step` on the GUI thread from a send's thread and waits for it.
    void onGuiThread(const std::function<void()> &step)
    {
        QMetaObject::invokeMethod(qApp, step, Qt::BlockingQueuedConnection);
    }

    std::unique_ptr<Sandbox> sandbox;
    FakeDialogPresenter presenter;
    std::unique_ptr<TScopedDialogPresenter> presenterScope;
    FakeComposeHost host;
    FakeRecipientDialogs dialogs;
    FakeTransport transport;
    QList<QPointer<TFaxForm>> forms;
};

// The end of a session closes the forms without asking: what the user put into one comes back
// at the next start, in a private folder of the user's data meanwhile.
TEST_F(FaxFormKeepingTest, AFaxKeptAtTheEndComesBackWholeAndGoesOnceTheUserLetsItGo)
{
    TFaxForm *form = newForm();
    QTest::keyClicks(control<QLineEdit>(form, "txtFaxNr"), "0310001");
    QTest::keyClick(control<QLineEdit>(form, "txtFaxNr"), Qt::Key_Return);
    QTest::keyClicks(control<QLineEdit>(form, "TxtSubject"), "Order 4711");
    QTest::keyClicks(control<QPlainTextEdit>(form, "UmTxtFax"), "Please deliver by Friday.");
    ASSERT_TRUE(writeFaxTiff(host.workFolder + "Printed.tif", 2));
    form->AddAttachment(host.workFolder + "Printed.tif");
    ASSERT_EQ(form->GetAttachmentFileList().size(), 1);
    const QByteArray pages = readFile(host.workFolder + "Printed.tif");
    const TKeptFax before = form->KeptFax();

    // Kept twice (the session manager asks first, the signal comes after): one fax is kept.
    ASSERT_TRUE(FaxFormKeeping::Keep(*form));
    ASSERT_TRUE(FaxFormKeeping::Keep(*form));
    TKeptFaxStore store;
    ASSERT_EQ(store.Ids(), QStringList{form->KeptId()});
    for (const QString &folder : {store.Folder(), QFileInfo(store.Folder()).absolutePath()})
        EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << folder.toStdString();
    for (const QFileInfo &file : QDir(store.Folder() + "/" + form->KeptId()).entryInfoList(QDir::Files))
        EXPECT_EQ(file.permissions() & 0x0077, 0) << file.fileName().toStdString();
    host.shuttingDown = true;
    form->close();
    host.shuttingDown = false;
    EXPECT_FALSE(QFileInfo::exists(host.workFolder + "Printed.tif")); // the form's own pages went with it

    // The next start.
    TKeptFax kept;
    ASSERT_TRUE(store.Load(store.Ids().first(), kept));
    TFaxForm *again = newForm();
    again->RestoreKeptFax(kept, store.Ids().first());
    EXPECT_EQ(again->Recipients().Count(), 1);
    EXPECT_EQ(again->Recipients().Items().value(0).Fax, "0310001");
    EXPECT_EQ(control<QLineEdit>(again, "TxtSubject")->text(), "Order 4711");
    EXPECT_EQ(control<QPlainTextEdit>(again, "UmTxtFax")->toPlainText(), "Please deliver by Friday.");
    ASSERT_EQ(again->GetAttachmentFileList().size(), 1);
    EXPECT_EQ(readFile(again->GetAttachmentFileList().first()), pages);
    EXPECT_EQ(again->KeptFax().recipientsText, before.recipientsText);
    EXPECT_TRUE(again->HoldsUnsentWork());

    // The user lets it go: it is not offered again.
    presenter.answer = mrYes;
    again->close();
    EXPECT_TRUE(store.Ids().isEmpty());
}

// A kept fax opened again uses its kept documents where they are: starts that open it and quits
// that keep it again leave no copies behind in the work folder, and its documents go with it.
TEST_F(FaxFormKeepingTest, AKeptFaxsDocumentsLiveInOnePlaceAndGoWithTheFax)
{
    TFaxForm *form = newForm();
    QTest::keyClicks(control<QLineEdit>(form, "TxtSubject"), "Order 4711");
    ASSERT_TRUE(writeFaxTiff(host.workFolder + "missing.tif", 2));
    form->AddAttachment(host.workFolder + "missing.tif");
    const QByteArray pages = readFile(host.workFolder + "missing.tif");
    ASSERT_TRUE(FaxFormKeeping::Keep(*form));
    const auto quit = [&](TFaxForm *open) {
        host.shuttingDown = true;
        open->close();
        host.shuttingDown = false;
    };
    quit(form);
    TKeptFaxStore store;
    ASSERT_EQ(store.Ids().size(), 1);
    const QString id = store.Ids().first();

    TFaxForm *again = nullptr;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        TKeptFax kept;
        ASSERT_TRUE(store.Load(id, kept));
        again = newForm();
        again->RestoreKeptFax(kept, id);
        ASSERT_EQ(again->GetAttachmentFileList().size(), 1);
        EXPECT_EQ(QFileInfo(again->GetAttachmentFileList().first()).fileName(), "missing.tif");
        EXPECT_EQ(readFile(again->GetAttachmentFileList().first()), pages);
        EXPECT_TRUE(QDir(host.workFolder).entryList(QDir::Files).isEmpty())
            << QDir(host.workFolder).entryList(QDir::Files).join(' ').toStdString();
        if (start == 3)
            break;
        ASSERT_TRUE(FaxFormKeeping::Keep(*again));
        quit(again);
        EXPECT_TRUE(QDir(host.workFolder).entryList(QDir::Files).isEmpty());
    }
    // The user lets it go: nothing of it is left.
    presenter.answer = mrYes;
    again->close();
    EXPECT_TRUE(store.Ids().isEmpty());
    EXPECT_TRUE(QDir(store.Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A kept fax whose send was cut off after the end of its mail had gone to the server may have
// arrived: it is kept as such (also when kept again) and goes again only with its Message-ID.
TEST_F(FaxFormKeepingTest, AKeptFaxThatMayHaveGoneIsSentAgainWithItsMessageId)
{
    TFaxForm *form = newForm();
    QTest::keyClicks(control<QLineEdit>(form, "txtFaxNr"), "0310001");
    QTest::keyClick(control<QLineEdit>(form, "txtFaxNr"), Qt::Key_Return);
    QTest::keyClicks(control<QLineEdit>(form, "TxtSubject"), "Order 4711");
    ASSERT_TRUE(FaxFormKeeping::Keep(*form));
    TKeptFaxStore store;
    const QString id = form->KeptId();
    ASSERT_TRUE(store.MarkInDoubt(id, "{KEPT-1234}"));
    ASSERT_TRUE(FaxFormKeeping::Keep(*form)); // kept again at a later quit
    host.shuttingDown = true;
    form->close();
    host.shuttingDown = false;

    TKeptFax kept;
    ASSERT_TRUE(store.Load(id, kept));
    EXPECT_TRUE(kept.inDoubtSince.isValid());
    EXPECT_EQ(kept.inDoubtMessageId, "{KEPT-1234}");
    EXPECT_FALSE(store.WasSent(id));
    TFaxForm *again = newForm();
    again->RestoreKeptFax(kept, id);
    EXPECT_EQ(again->SendFax(), TFaxSendOutcome::Sent);
    ASSERT_EQ(transport.sent.size(), 1);
    EXPECT_EQ(transport.sent.first().InternetMessageId, "{KEPT-1234}");
    EXPECT_TRUE(store.Ids().isEmpty());
}

TEST_F(FaxFormKeepingTest, AFaxThatCannotBeKeptWholeLeavesNothingHalfWritten)
{
    TFaxForm *form = newForm();
    QTest::keyClicks(control<QLineEdit>(form, "TxtSubject"), "Order 4711");
    ASSERT_TRUE(writeFaxTiff(host.workFolder + "Printed.tif", 1));
    form->AddAttachment(host.workFolder + "Printed.tif");
    ASSERT_TRUE(QFile::remove(host.workFolder + "Printed.tif"));
    QString why;
    EXPECT_FALSE(FaxFormKeeping::Keep(*form, &why));
    EXPECT_TRUE(why.contains("Printed.tif")) << why.toStdString();
    TKeptFaxStore store;
    EXPECT_TRUE(store.Ids().isEmpty());
    EXPECT_TRUE(QDir(store.Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // An empty form is nothing to keep.
    TFaxForm *empty = newForm();
    EXPECT_TRUE(FaxFormKeeping::Keep(*empty));
    EXPECT_TRUE(store.Ids().isEmpty());
}

// A fax that may have arrived and is shown to the user for that is on disk from that moment,
// with when its end went and its Message-ID: a kill loses nothing, the next start says so, and
// a send again carries the Message-ID it had.
TEST_F(FaxFormKeepingTest, AFaxOfferedInDoubtIsKeptSoFromThatMoment)
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-600);
    TFaxForm *form = filledForm();
    TComposeCaptureForms().OfferInDoubt(form, since, "{OFFER-1}");
    const QString id = form->KeptId();
    ASSERT_FALSE(id.isEmpty());
    // A quit keeps it again as it stands.
    ASSERT_TRUE(FaxFormKeeping::Keep(*form));
    kill(form);

    const TKeptFax kept = keptAtTheNextStart(id);
    EXPECT_EQ(kept.inDoubtSince, since);
    EXPECT_EQ(kept.inDoubtMessageId, "{OFFER-1}");
    EXPECT_EQ(kept.pages.size(), 1);
    TFaxForm *again = newForm();
    again->RestoreKeptFax(kept, id);
    // Kept again at a later quit: still in doubt.
    ASSERT_TRUE(FaxFormKeeping::Keep(*again));
    EXPECT_EQ(keptAtTheNextStart(id).inDoubtMessageId, "{OFFER-1}");
    EXPECT_EQ(again->SendFax(), TFaxSendOutcome::Sent);
    ASSERT_EQ(transport.sent.size(), 1);
    EXPECT_EQ(transport.sent.first().InternetMessageId, "{OFFER-1}");
    EXPECT_TRUE(TKeptFaxStore().Ids().isEmpty());
}

// A send cut off after the end of its mail went: whether the quit kept the form before or after
// that moment, the kept fax says it may have arrived, with the Message-ID of that mail.
TEST_F(FaxFormKeepingTest, ASendCutOffAfterItsEndIsKeptInDoubtWhateverCameFirst)
{
    for (const bool keptFirst : {true, false}) {
        SCOPED_TRACE(keptFirst ? "kept before the end went" : "kept after the end went");
        TFaxForm *form = filledForm();
        TKeptFax keptDuringSend;
        transport.sendMail = [&](QString &, const TMailObject &mail, TErrorObject &error) {
            const auto quitKeeps = [&] {
                onGuiThread([&] {
                    EXPECT_TRUE(FaxFormKeeping::Keep(*form));
                    keptDuringSend = TKeptFax();
                    TKeptFaxStore().Load(form->KeptId(), keptDuringSend);
                });
            };
            if (keptFirst)
                quitKeeps();
            EXPECT_TRUE(mail.EndGoing);
            if (mail.EndGoing)
                mail.EndGoing("{CUT-1}");
            if (!keptFirst)
                quitKeeps();
            error.SetErrorId(-1);
            error.SetErrorMessage("connection closed");
            return false;
        };
        EXPECT_NE(form->SendFax(), TFaxSendOutcome::Sent);
        const QString id = form->KeptId();
        // As the quit left it (a quit ends the send before the form learns anything more).
        if (!keptFirst) {
            EXPECT_TRUE(keptDuringSend.inDoubtSince.isValid());
            EXPECT_EQ(keptDuringSend.inDoubtMessageId, "{CUT-1}");
        }
        kill(form);
        const TKeptFax kept = keptAtTheNextStart(id);
        EXPECT_TRUE(kept.inDoubtSince.isValid());
        EXPECT_EQ(kept.inDoubtMessageId, "{CUT-1}");
        TKeptFaxStore().Forget(id);
    }
}

// While a job sends a form's fax, the job's record stands for it: a quit then keeps nothing of it.
// Else a kill before the job hands it on leaves it twice, as a kept fax and in the job's record,
// and the next start offers it and sends it too.
TEST_F(FaxFormKeepingTest, AQuitKeepsNothingOfAFaxAJobIsSending)
{
    TFaxFormCollection collection;
    TFaxForm *form = filledForm();
    collection.AddFaxForm(form);
    TMailSendHooks jobRecord;
    jobRecord.endGoing = [](const QString &) { return true; };
    jobRecord.accepted = [] {};
    form->SetMailSendHooks(jobRecord);
    int keptByTheQuit = -1;
    transport.sendMail = [&](QString &, const TMailObject &, TErrorObject &error) {
        onGuiThread([&] { keptByTheQuit = FaxFormKeeping::KeepUnsentForms(collection); });
        error.SetErrorId(-1);
        error.SetErrorMessage("connection closed");
        return false;
    };
    EXPECT_NE(form->SendFax(), TFaxSendOutcome::Sent);
    EXPECT_EQ(keptByTheQuit, 0);
    kill(form);
    EXPECT_TRUE(TKeptFaxStore().Ids().isEmpty());
}

// A fax whose send failed is the user's to act on: on disk with when and why from then on, gone
// once the user sends it or lets it go.
TEST_F(FaxFormKeepingTest, AFaxThatFailedIsKeptUntilTheUserSendsItOrLetsItGo)
{
    for (const bool sendAgain : {true, false}) {
        SCOPED_TRACE(sendAgain ? "sent again" : "let go");
        transport.failSend = true;
        TFaxForm *form = filledForm();
        form->SendActionExecute();
        ASSERT_FALSE(form->FaxWasSent());
        const QString id = form->KeptId();
        kill(form);

        const TKeptFax kept = keptAtTheNextStart(id);
        EXPECT_TRUE(kept.failedAt.isValid());
        EXPECT_TRUE(kept.failure.contains("mailbox full")) << kept.failure.toStdString();
        EXPECT_FALSE(kept.inDoubtSince.isValid());
        TFaxForm *again = newForm();
        again->RestoreKeptFax(kept, id);
        EXPECT_EQ(again->KeptFax().failure, kept.failure);
        transport.failSend = false;
        if (sendAgain) {
            EXPECT_EQ(again->SendFax(), TFaxSendOutcome::Sent);
        } else {
            presenter.answer = mrYes;
            again->close();
        }
        EXPECT_TRUE(TKeptFaxStore().Ids().isEmpty());
    }
}

// While its own send runs the window stays, documents and all, and the transport layer is in use.
TEST_F(FaxFormKeepingTest, AWindowStaysWhileItsOwnSendRuns)
{
    TFaxForm *form = filledForm();
    const QString page = form->GetAttachmentFileList().value(0);
    presenter.answer = mrYes; // a question would discard the fax
    transport.sendMail = [&](QString &messageId, const TMailObject &, TErrorObject &) {
        EXPECT_EQ(host.transportUsers, 1);
        onGuiThread([&] { EXPECT_FALSE(form->close()); });
        EXPECT_TRUE(QFileInfo(page).isFile());
        messageId = "sent-id";
        return true;
    };
    form->SendActionExecute();
    EXPECT_TRUE(form->FaxWasSent());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(host.transportUsers, 0);
    EXPECT_TRUE(TKeptFaxStore().Ids().isEmpty());
}

} // namespace
