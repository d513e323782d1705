#pragma once

#include "transports/oauth/OAuthRedirectListener.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class TOAuth;

// The browser sign-in of one account, on the GUI thread: opens the provider's page, takes the
// redirect on the loopback listener and exchanges the code. Google needs one pass; Microsoft a
// second one 3 s later for the Graph scope, only to read the address (the refresh token of the
// first pass is the result).
class TOAuthSignIn : public QObject
{
    Q_OBJECT

public:
    static constexpr int SecondPassDelayMs = 3000;
    // Language text shown when no client identifier is configured.
    static constexpr int NoClientIdentifierText = 90402;
    using BrowserOpener = std::function<bool(const QUrl &)>;

    // kind 1 Google, 2 Microsoft; the provider uses these proxy values.
    TOAuthSignIn(int kind, bool useProxy, const QString &proxyHost, const QString &proxyPort, const QString &proxyLogin,
                 const QString &proxyPassword, BrowserOpener openBrowser, QObject *parent = nullptr);
    ~TOAuthSignIn() override;

    // Whether a client identifier is set up for that kind, without which no sign-in can start.
    static bool HasClientIdentifier(int kind);

    // Starts listening and opens the browser; false with the reason in ErrorText() when the
    // port is taken or the browser cannot be opened. Port 0 takes a free one (tests).
    bool Start(quint16 port = TOAuthRedirectListener::DefaultPort);
    void Stop();

    int Kind() const { return m_kind; }
    QString RefreshToken() const { return m_refreshToken; }
    QString UserEmail() const { return m_userEmail; }
    QString ErrorText() const { return m_errorText; }
    const TOAuthRedirectListener &Listener() const { return m_listener; }
    TOAuth &OAuth() { return *m_oauth; }

signals:
    // Both results are filled.
    void Succeeded();
    // A pass failed; the window stays open until the user cancels.
    void Failed(const QString &message);

private:
    void OnCode(const QString &code);
    bool OpenBrowser();
    void StartSecondPass();
    void Fail(const QString &message);

    int m_kind;
    std::unique_ptr<TOAuth> m_oauth;
    BrowserOpener m_openBrowser;
    TOAuthRedirectListener m_listener;
    QTimer m_secondPassTimer;
    bool m_emailStep = false;
    bool m_busy = false;
    QString m_refreshToken;
    QString m_userEmail;
    QString m_errorText;
};
