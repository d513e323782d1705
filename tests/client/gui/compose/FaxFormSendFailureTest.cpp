#include "client/compose/KeptFaxStore.h"
#include "client/gui/capture/ComposeCaptureForms.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "documents/ordertext/FaxFields.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/RunJob.h"
#include "tests/common/SmtpPeerFixture.h"
#include "transports/smtp/SMTPTransport.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace qvtest;

class FaxFormSendFailureTest : public SmtpPeerFixture
{
protected:
    // English texts, and an SMTP account on a server that refuses every recipient.
    void useAServerThatRefuses()
    {
        ASSERT_TRUE(LoadEnglishTexts());
        startPeer({"--refuse-rcpt", "refused@fax.example.test"});
        SetAccountType(3);
        storePlainSmtpAccount("refused@fax.example.test");
        SetSMTPPort(QString::number(port()));
    }

    // A new fax form of `host` sending through `transport`, not shown yet.
    TFaxForm *newFax(FakeComposeHost &host, TSMTPTransport &transport)
    {
        host.workFolder = m_sandbox->path("work");
        auto *form = new TFaxForm(host);
        form->SetPause([](int) {});
        form->NewFax(&transport, false, false);
        return form;
    }
};

// A fax the SMTP server refuses says why: the box shows the server's own reply below the failure.
TEST_F(FaxFormSendFailureTest, ARefusedSendShowsTheServersReplyInTheBox)
{
    ASSERT_NO_FATAL_FAILURE(useAServerThatRefuses());
    SetSMTPPassword("the-secret-password");

    FakeDialogPresenter presenter;
    TScopedDialogPresenter presenterScope(&presenter);
    FakeComposeHost host;
    TSMTPTransport transport;
    auto *form = newFax(host, transport);
    QPointer<TFaxForm> alive(form);
    form->show();
    auto *numbers = form->findChild<QLineEdit *>("txtFaxNr");
    numbers->setFocus();
    QTest::keyClicks(numbers, "030 1");
    QTest::keyClick(numbers, Qt::Key_Return);
    form->findChild<QAction *>("SendAction")->trigger();

    ASSERT_EQ(presenter.shown.size(), 1);
    const QString text = presenter.shown[0].text;
    EXPECT_TRUE(text.startsWith(GetLanguageText(221).replace("Gmail", "SMTP"))) << text.toStdString();
    EXPECT_TRUE(text.contains("550 5.1.1 Recipient refused")) << text.toStdString();
    EXPECT_FALSE(text.contains("the-secret-password"));
    EXPECT_TRUE(deliveredMessages().isEmpty());
    ASSERT_FALSE(alive.isNull()) << "a failed fax stays open";
    EXPECT_TRUE(form->isVisible());
    presenter.answer = mrYes; // discard it now
    delete form;
}

namespace {

// Tells a notice (shown, nobody waits for it) from a box the caller waits for.
class NoticeRecordingPresenter : public FakeDialogPresenter
{
public:
    void ShowNotice(QWidget *, const QString &caption, const QString &text, TMessageIcon icon) override
    {
        Shown s;
        s.kind = "notice";
        s.caption = caption;
        s.text = text;
        s.icon = icon;
        notices << s;
    }
    QList<Shown> notices;
};

} // namespace

// A fax whose order asks to go out at once, sent by a job and refused by the server, is tried once.
// A print keeps its form, shown with a notice nobody has to answer; a scan file's form goes without
// a question (the scan folder keeps the file). No box inside the job waits for the user.
TEST_F(FaxFormSendFailureTest, AJobsRefusedFaxIsTriedOnceAndAsksNothing)
{
    ASSERT_NO_FATAL_FAILURE(useAServerThatRefuses());

    const struct
    {
        const char *name;
        bool keepUnsent;
    } cases[] = {{"a print", true}, {"a scan file", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype rcptsBefore = rcptLines().size();
        NoticeRecordingPresenter presenter;
        TScopedDialogPresenter presenterScope(&presenter);
        FakeComposeHost host;
        TSMTPTransport transport;
        auto *form = newFax(host, transport);
        QPointer<TFaxForm> alive(form);
        TFaxFields fields;
        fields.Faxnumbers = "0301";
        fields.SendFaxEmmidiatelly = true;
        ASSERT_TRUE(form->AddFaxFields(fields, false, false));

        const TFaxSendOutcome result = RunJob(TComposeCaptureForms().SendAndClose(form, c.keepUnsent));
        EXPECT_EQ(result, TFaxSendOutcome::Failed);
        // Whatever the shown form would still start.
        QTest::qWait(1500);
        EXPECT_EQ(rcptLines().size() - rcptsBefore, 1) << rcptLines().join(" | ").toStdString();
        EXPECT_TRUE(presenter.shown.isEmpty()) << presenter.shown.first().text.toStdString();
        if (c.keepUnsent) {
            EXPECT_TRUE(alive && form->isVisible());
            EXPECT_EQ(presenter.notices.size(), 1);
            for (const auto &notice : presenter.notices) {
                EXPECT_TRUE(notice.text.contains("550 5.1.1 Recipient refused")) << notice.text.toStdString();
                EXPECT_EQ(notice.icon, TMessageIcon::Error);
            }
            // On disk from the moment it is shown, with when and why: a kill now loses nothing.
            TKeptFax kept;
            ASSERT_TRUE(alive && TKeptFaxStore().Load(form->KeptId(), kept));
            EXPECT_TRUE(kept.failedAt.isValid());
            EXPECT_TRUE(kept.failure.contains("550 5.1.1 Recipient refused")) << kept.failure.toStdString();
            EXPECT_EQ(kept.pages.size(), form->GetAttachmentFileList().size());
        } else {
            EXPECT_TRUE(alive.isNull() || !form->isVisible());
            EXPECT_TRUE(presenter.notices.isEmpty());
        }
        presenter.answer = mrYes; // discard what is left
        if (alive)
            form->close();
        delete alive.data();
        EXPECT_TRUE(TKeptFaxStore().Ids().isEmpty());
    }
    EXPECT_TRUE(deliveredMessages().isEmpty());
}
