#include "client/gui/compose/FaxForm.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/SmtpPeerFixture.h"
#include "transports/smtp/SMTPTransport.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace qvtest;

class FaxFormSendFailureTest : public SmtpPeerFixture
{
};

// A fax the SMTP server refuses says why: the box shows the server's own reply below the failure.
TEST_F(FaxFormSendFailureTest, ARefusedSendShowsTheServersReplyInTheBox)
{
    ASSERT_TRUE(LoadEnglishTexts());
    startPeer({"--refuse-rcpt", "refused@fax.example.test"});
    SetAccountType(3);
    storePlainSmtpAccount("refused@fax.example.test");
    SetSMTPPort(QString::number(port()));
    SetSMTPPassword("the-secret-password");

    FakeDialogPresenter presenter;
    TScopedDialogPresenter presenterScope(&presenter);
    FakeComposeHost host;
    host.workFolder = m_sandbox->path("work");
    TSMTPTransport transport;
    auto *form = new TFaxForm(host);
    QPointer<TFaxForm> alive(form);
    form->SetPause([](int) {});
    form->NewFax(&transport, false, false);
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
