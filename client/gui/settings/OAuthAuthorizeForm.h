#pragma once

#include "transports/oauth/OAuthSignIn.h"

#include <QDialog>
#include <QString>

class QLabel;

// The small modal window of a browser sign-in (kind 1 Google, 2 Microsoft): opens the provider's
// page, waits for the loopback redirect and closes with Accepted once RefreshToken and UserEmail
// are known. Closing it any other way cancels; nothing is stored here.
class TOAuthAuthorizeForm : public QDialog
{
public:
    TOAuthAuthorizeForm(QWidget *owner, int kind, bool useProxy, const QString &proxyHost, const QString &proxyPort,
                        const QString &proxyLogin, const QString &proxyPassword,
                        TOAuthSignIn::BrowserOpener openBrowser = DesktopBrowser());

    QString RefreshToken() const { return m_signIn.RefreshToken(); }
    QString UserEmail() const { return m_signIn.UserEmail(); }
    // The listener's port; the default is the one registered with the providers (an
    // administrator's machine setting may name another).
    void SetListenPort(quint16 port) { m_port = port; }
    QLabel *PortInfoLabel() const { return m_portInfo; }
    const TOAuthSignIn &SignIn() const { return m_signIn; }

    // Opens the URL in the user's default web browser.
    static TOAuthSignIn::BrowserOpener DesktopBrowser();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void ShowError(const QString &message);

    TOAuthSignIn m_signIn;
    QLabel *m_portInfo;
    bool m_started = false;
    quint16 m_port = TOAuthRedirectListener::RegisteredPort();
};
