/*
 * Tests the Google OAuth authorize dialog against a registration whose endpoints point at a local
 * port, so any code exchange fails quickly. Each test builds the form with a callback that records
 * the browser URL instead of opening a browser. It then spins the event loop with a polling helper
 * and checks the texts, the local redirect listener and the message boxes caught by the fake
 * presenter. SetUp saves the real registration and TearDown puts it back, so the override does not
 * reach other tests.
 */
#include "client/gui/settings/OAuthAuthorizeForm.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class OAuthAuthorizeFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
        m_saved = GetOAuthRegistration(TOAuthKind::Google);
        // Nothing answers here: the token exchange fails at once.
        SetOAuthRegistration(TOAuthKind::Google, {"gid", "gsecret", "https://127.0.0.1:9", "https://127.0.0.1:9"});
    }
    void TearDown() override { SetOAuthRegistration(TOAuthKind::Google, m_saved); }

    // Polls every 20 ms through qWait, which keeps the form's timers and sockets running. It
    // returns a final check, so a condition that turns true just at the timeout still counts.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return done();
    }

    qvtest::Sandbox m_sandbox;
    qvtest::FakeDialogPresenter m_presenter;
    TScopedDialogPresenter m_scope{&m_presenter};
    QList<QUrl> m_opened;
    TOAuthRegistration m_saved;
};

TEST_F(OAuthAuthorizeFormTest, ShowsTextsAndOpensTheBrowserOnce)
{
    TOAuthAuthorizeForm form(nullptr, 1, false, "", "", "", "", [this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    form.SetListenPort(0);
    EXPECT_EQ(form.PortInfoLabel()->text(), "OAuth URL will be opened in the default web browser.");
    form.show();
    ASSERT_TRUE(waitUntil([this] { return !m_opened.isEmpty(); }, 5000));
    EXPECT_EQ(form.windowTitle(), GetLanguageText(485));
    EXPECT_EQ(form.PortInfoLabel()->text(), GetLanguageText(486));
    EXPECT_TRUE(form.SignIn().Listener().IsListening());
    // Hiding and showing the form again must not open the browser a second time; the 50 ms wait
    // gives a second open the time to appear before the count is checked.
    form.hide();
    form.show();
    QTest::qWait(50);
    EXPECT_EQ(m_opened.size(), 1);
    // Rejecting stops the redirect listener and leaves no refresh token behind.
    form.reject();
    EXPECT_FALSE(form.SignIn().Listener().IsListening());
    EXPECT_TRUE(form.RefreshToken().isEmpty());
}

TEST_F(OAuthAuthorizeFormTest, FailedExchangeShowsAnErrorBoxAndStaysOpen)
{
    TOAuthAuthorizeForm form(nullptr, 1, false, "", "", "", "", [this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    form.SetListenPort(0);
    form.show();
    ASSERT_TRUE(waitUntil([this] { return !m_opened.isEmpty(); }, 5000));
    QNetworkAccessManager manager;
    // The redirect_uri and state are read from the query of the opened authorization URL. Echoing
    // them back with a code, as the browser would after sign-in, makes the form try the token
    // exchange, which then fails.
    const QUrlQuery page(m_opened[0]);
    std::unique_ptr<QNetworkReply> reply(manager.get(
        QNetworkRequest(QUrl(QStringLiteral("%1/?state=%2&code=c")
                                 .arg(page.queryItemValue("redirect_uri"), page.queryItemValue("state"))))));
    // The exchange goes through the network stack, so this wait is longer than the others.
    ASSERT_TRUE(waitUntil([this] { return !m_presenter.shown.isEmpty(); }, 20000));
    EXPECT_EQ(m_presenter.shown[0].caption, GetLanguageText(487));
    EXPECT_EQ(m_presenter.shown[0].icon, TMessageIcon::Error);
    // A failed exchange leaves the dialog visible with result 0, so the user can try again.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    form.reject();
}

TEST_F(OAuthAuthorizeFormTest, BusyPortIsAnErrorBoxNotACrash)
{
    // The occupant holds a local port so the form's listener cannot bind to it.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    TOAuthAuthorizeForm form(nullptr, 2, false, "", "", "", "", [this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    form.SetListenPort(occupant.serverPort());
    form.show();
    ASSERT_TRUE(waitUntil([this] { return !m_presenter.shown.isEmpty(); }, 5000));
    EXPECT_EQ(m_presenter.shown[0].icon, TMessageIcon::Error);
    // With the port busy, no browser URL is opened and the form closes itself as rejected.
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_FALSE(form.isVisible());
}

} // namespace
