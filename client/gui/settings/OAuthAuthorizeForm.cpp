/*
 * Runs a browser sign-in in a small, fixed-size modal dialog. The constructor sets up the sign-in
 * object and the process proxy. The first show starts the listener one event-loop turn later, and
 * success accepts the dialog. Sign-in failures show an error box; a listener that cannot start
 * also rejects the dialog. Both closing and finishing the dialog stop the sign-in.
 */
#include "client/gui/settings/OAuthAuthorizeForm.h"

#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/proxy/WindowsInternetSettings.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QTimer>

TOAuthAuthorizeForm::TOAuthAuthorizeForm(QWidget *owner, int kind, bool useProxy, const QString &proxyHost,
                                         const QString &proxyPort, const QString &proxyLogin,
                                         const QString &proxyPassword, TOAuthSignIn::BrowserOpener openBrowser)
    : QDialog(owner), m_signIn(kind, useProxy, proxyHost, proxyPort, proxyLogin, proxyPassword, std::move(openBrowser)),
      m_portInfo(new QLabel(QStringLiteral("OAuth URL will be opened in the default web browser."), this))
{
    setObjectName(QStringLiteral("OAuthAuthorizeForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    setFont(font);
    // The window is fixed at 336 by 34 pixels, with room for the single label placed at 8,8.
    setFixedSize(336, 34);
    m_portInfo->setObjectName(QStringLiteral("UlblPortInfo"));
    m_portInfo->setGeometry(8, 8, 326, 17);
    // The proxy is set for the whole process, not only for this dialog, before any sign-in request
    // is made.
    TWindowsInternetSettings::SetProxyForCurrentProcess(proxyHost, proxyPort, useProxy);

    connect(&m_signIn, &TOAuthSignIn::Succeeded, this, [this] { accept(); });
    // A box from inside the sign-in's handler would nest a second loop there: show it afterwards.
    connect(&m_signIn, &TOAuthSignIn::Failed, this,
            [this](const QString &message) { QTimer::singleShot(0, this, [this, message] { ShowError(message); }); });
}

TOAuthSignIn::BrowserOpener TOAuthAuthorizeForm::DesktopBrowser()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void TOAuthAuthorizeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; m_started limits the centring, the texts and the start to the
    // first one.
    if (m_started)
        return;
    m_started = true;
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    setWindowTitle(GetLanguageText(485));
    m_portInfo->setText(GetLanguageText(486));
    // The zero timer runs Start only after the show has been handled, so the port must be set with
    // SetListenPort before the dialog is shown.
    QTimer::singleShot(0, this, [this] {
        if (!m_signIn.Start(m_port)) {
            // Nothing can arrive without the listener.
            ShowError(m_signIn.ErrorText());
            reject();
        }
    });
}

void TOAuthAuthorizeForm::ShowError(const QString &message)
{
    DialogPresenter().ShowSystemMessageBox(this, GetLanguageText(487), message, TMessageIcon::Error,
                                           TMessageButtons::Ok);
}

void TOAuthAuthorizeForm::closeEvent(QCloseEvent *event)
{
    m_signIn.Stop();
    QDialog::closeEvent(event);
}

void TOAuthAuthorizeForm::done(int result)
{
    m_signIn.Stop();
    QDialog::done(result);
}
