#pragma once

#include "client/gui/compose/FaxForm.h"
#include "commons_clients/settings/Settings.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/SmtpPeerFixture.h"
#include "transports/smtp/SMTPTransport.h"

#include <QPointer>
#include <QTest>

// A compose window whose faxes go through the SMTP transport to the test's real SMTP server.
class ComposeSmtpFixture : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        ASSERT_TRUE(LoadEnglishTexts());
        storePlainSmtpAccount("<TO>@fax.example.test");
        host.workFolder = m_sandbox->path("work");
    }

    // Starts the server and opens a new fax in an active window.
    void openNewFax()
    {
        startPeer({});
        SetSMTPPort(QString::number(port()));
        form = new TFaxForm(host);
        form->NewFax(&transport, false, false);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    qvtest::FakeDialogPresenter presenter;
    qvtest::FakeComposeHost host;
    TScopedDialogPresenter presenterScope{&presenter};
    TSMTPTransport transport;
    QPointer<TFaxForm> form;
};
