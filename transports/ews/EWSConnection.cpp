/*
 * Carries SOAP envelopes to one EWS endpoint and judges the replies. GetData validates the
 * request, builds the trusted CA set and the proxy, and posts through BoundedHttp under the
 * configured limits. Over plain HTTP it answers an NTLM challenge itself, while over https Qt
 * answers. For a send-once delivery it first signs in with a harmless inbox look. The static
 * readers take the response code and the paging attributes from a reply. CheckConnection refreshes
 * a due OAuth 2 token and records the server version, and RefreshAccessToken lets concurrent
 * callers share one running refresh. Separate mutexes guard the token fields, the refresher and
 * the configuration.
 */
#include "transports/ews/EWSConnection.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/addressbooks/ThreadLoadAddressBooksEntries.h"
#include "transports/core/BoundedHttp.h"
#include "transports/core/RequestAbortWatch.h"
#include "transports/core/TrustedCertificates.h"
#include "transports/ews/EWSHttpError.h"
#include "transports/ews/EWSXml.h"
#include "transports/ntlm/NTLM.h"
#include "transports/oauth/OAuthRegistration.h"
#include "transports/oauth/TokenRefresh.h"
#include "transports/proxy/WindowsInternetSettings.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cmath>
#include <memory>

namespace {

// Milliseconds since the first call. The function-local static starts its timer once, on first
// use, and C++ makes that initialisation thread-safe. This is the default clock.
qint64 SteadyMilliseconds()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// Only a failure to reach the server, or its refusal, says that a request was not carried out.
bool MayHaveArrived(const BoundedHttp::TAnswer &answer)
{
    // A redirect counts as not carried out, so a send-once envelope that hit one may be tried
    // again.
    if (answer.Failure == BoundedHttp::TFailure::Redirect)
        return false;
    // Any failure kind other than a network error, for example a limit reached after the post went
    // out, counts as possibly arrived.
    if (answer.Failure != BoundedHttp::TFailure::Network)
        return true;
    // These errors arise before the body could reach the server: refused or unknown host, failed
    // TLS handshake, proxy refusal or an unusable protocol.
    switch (answer.Error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return false;
    default:
        return true;
    }
}

// Compares the trimmed code without regard to case, so " noerror\n" passes. The multiple-results
// code passes only when the caller allows it.
bool IsNoErrorCode(const QString &code, bool multipleResultsToo)
{
    const QString trimmed = code.trimmed();
    return trimmed.compare(QLatin1String("NoError"), Qt::CaseInsensitive) == 0 ||
           (multipleResultsToo &&
            trimmed.compare(QLatin1String("ErrorNameResolutionMultipleResults"), Qt::CaseInsensitive) == 0);
}

// The schemes of the WWW-Authenticate challenges, lower case, each with the rest of its
// challenge. Several challenges arrive as lines or as one comma-separated value.
QList<QPair<QByteArray, QByteArray>> OfferedSchemes(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QList<QPair<QByteArray, QByteArray>> schemes;
    for (const auto &header : headers) {
        if (header.first.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        for (QByteArray line : header.second.split('\n')) {
            // line is a copy, so replace() leaves the header untouched. For "Basic realm=\"x\",
            // NTLM" this yields ("basic", "realm=\"x\"") and ("ntlm", ""). A lone
            // "charset=\"UTF-8\"" part contains '=' and is dropped.
            for (const QByteArray &part : line.replace(',', '\n').split('\n')) {
                const QByteArray challenge = part.trimmed();
                const qsizetype blank = challenge.indexOf(' ');
                // Lowercased here, so Offers and NtlmChallenge compare against lowercase literals.
                const QByteArray scheme = (blank < 0 ? challenge : challenge.left(blank)).toLower();
                // "realm=..." and other parameters after a comma are no scheme.
                if (!scheme.isEmpty() && !scheme.contains('='))
                    schemes.append({scheme, blank < 0 ? QByteArray() : challenge.mid(blank + 1).trimmed()});
            }
        }
    }
    return schemes;
}

bool Offers(const QList<QPair<QByteArray, QByteArray>> &schemes, const QByteArray &scheme)
{
    for (const auto &offered : schemes)
        if (offered.first == scheme)
            return true;
    return false;
}

// The token of an NTLM challenge; empty when the server sent none.
QByteArray NtlmChallenge(const QList<QPair<QByteArray, QByteArray>> &schemes)
{
    // Takes the first NTLM entry that has a token. The bare "NTLM" of the first 401 has none and
    // is passed over.
    for (const auto &offered : schemes)
        if (offered.first == "ntlm" && !offered.second.isEmpty())
            return offered.second;
    return {};
}

// A request that changes nothing: it checks the connection and signs it in.
QByteArray InboxLookRequest() { return EWSXml::GetIdOnly("Folder", R"(<t:DistinguishedFolderId Id="inbox"/>)"); }

} // namespace

TEWSConnection::TEWSConnection(bool _isOAuth2, const QString &_login, const QString &_password, const QString &_url,
                               const QString &_refreshToken, const QString &_ProxyHost, const QString &_ProxyPort,
                               const QString &_ProxyLogin, const QString &_ProxyPassword)
    : fIsOAuth2(_isOAuth2), fLogin(_login), fPassword(_password), fURL(_url), fRefreshToken(_refreshToken),
      fProxyHost(_ProxyHost), fProxyPort(_ProxyPort), fProxyLogin(_ProxyLogin), fProxyPassword(_ProxyPassword),
      m_clock(SteadyMilliseconds)
{
}

// Under m_configMutex because GetData copies the CA file from whichever thread posts.
void TEWSConnection::SetCaFile(const QString &caFile)
{
    QMutexLocker lock(&m_configMutex);
    m_caFile = caFile;
}

// An unguarded plain bool, read by GetData and by RefreshAccessToken.
void TEWSConnection::SetUseSystemProxy(bool useSystemProxy) { m_useSystemProxy = useSystemProxy; }

void TEWSConnection::SetLimits(const BoundedHttp::TLimits &limits)
{
    QMutexLocker lock(&m_configMutex);
    m_limits = limits;
}

BoundedHttp::TLimits TEWSConnection::Limits() const
{
    QMutexLocker lock(&m_configMutex);
    return m_limits;
}

void TEWSConnection::SetClock(TClock clock)
{
    QMutexLocker lock(&m_tokenMutex);
    // An empty function restores the default steady clock, so the clock is never left empty for
    // RefreshDue to call.
    m_clock = clock ? std::move(clock) : TClock(SteadyMilliseconds);
}

void TEWSConnection::SetTokenRefresher(TTokenRefresher refresher)
{
    const std::lock_guard<std::mutex> lock(m_refreshMutex);
    // Changed under m_refreshMutex, which RefreshAccessToken also holds when it copies the
    // refresher into a new refresh. A refresh already running keeps its own copy.
    m_refresher = std::move(refresher);
}

void TEWSConnection::SetReplySource(TReplySource source) { m_replySource = std::move(source); }

// Nothing here clears the flag, so every later GetData on this connection throws.
void TEWSConnection::Cancel() { m_cancelled = true; }

// Also true when the address-book loader has been asked to stop on the calling thread.
bool TEWSConnection::IsCancelled() const { return m_cancelled || TThreadLoadAddressBooksEntries::StopRequestedHere(); }

QString TEWSConnection::AccessToken() const
{
    QMutexLocker lock(&m_tokenMutex);
    return fAccessToken;
}

QString TEWSConnection::GetData(const QByteArray &sXmlMsg, TDelivery delivery)
{
    const auto cancelledText = [this] { return QStringLiteral("The request to %1 was cancelled").arg(fURL); };
    if (IsCancelled())
        throw EEWSHttpError(cancelledText());
    // The checks run in a fixed order (cancellation, size, URL), all before any network work.
    if (sXmlMsg.size() > MaxPostSize)
        throw EEWSHttpError(QStringLiteral("The request of %1 bytes exceeds the largest post of %2 bytes (%3)")
                                .arg(QString::number(sXmlMsg.size()), QString::number(MaxPostSize), fURL));
    const QUrl url(fURL);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw EEWSHttpError(QStringLiteral("Invalid EWS URL \"%1\"").arg(fURL));
    // The reply source comes after the checks, so fuzzing still meets the size and URL failures.
    if (m_replySource)
        return m_replySource(sXmlMsg);

    // The CA file is copied under the lock and read from disk without holding it.
    QString caFile;
    {
        QMutexLocker lock(&m_configMutex);
        caFile = m_caFile;
    }
    QList<QSslCertificate> authorities;
    if (!caFile.isEmpty()) {
        // A file that yields no PEM certificate throws instead of quietly trusting the system's
        // CAs.
        authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (authorities.isEmpty())
            throw EEWSHttpError(QStringLiteral("The CA file \"%1\" holds no certificate (%2)").arg(caFile, fURL));
    }
    const QSslConfiguration tls = TTrustedCertificates::HttpsConfiguration(authorities);

    // A new manager for each call, so no open connection or cached credentials carry over between
    // calls.
    QNetworkAccessManager manager;
    bool proxyPortOk = false;
    // A port is used only when it parses and lies in 1..65535. "8080" qualifies; "0", "70000" and
    // "abc" fall through to the system proxy or to none.
    const int proxyPort = fProxyPort.toInt(&proxyPortOk);
    if (!fProxyHost.isEmpty() && !fProxyPort.isEmpty() && proxyPortOk && proxyPort > 0 && proxyPort < 65536)
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, fProxyHost, static_cast<quint16>(proxyPort),
                                       fProxyLogin, fProxyPassword));
    else if (m_useSystemProxy)
        manager.setProxy(TWindowsInternetSettings::SystemProxyFor(url));
    else
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", '"' + EWSXml::MessagesNamespace + '"');
    if (fIsOAuth2)
        request.setRawHeader("Authorization", "Bearer " + AccessToken().toUtf8());

    // Over https Qt answers the server's challenge; credentials are offered once per reply, so a
    // refused login ends as 401 instead of a loop. Over plain HTTP Qt never holds the password:
    // it would answer a later Basic challenge with it by itself. There only NTLM is answered, by
    // this code, as it proves the password without sending it.
    const bool plainHttp = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    // Manual: Qt answers no challenge itself and never overwrites the Authorization set here.
    if (plainHttp)
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // answered lives for the whole call, both exchanges of a send-once delivery included, so a
    // second challenge in the same call goes unanswered.
    bool answered = false;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [&](QNetworkReply *, QAuthenticator *authenticator) {
                         // OAuth 2 relies on the bearer header, and plain HTTP is answered only by
                         // the NTLM code below.
                         if (fIsOAuth2 || answered || plainHttp)
                             return;
                         answered = true;
                         authenticator->setUser(fLogin);
                         authenticator->setPassword(fPassword);
                     });
    // Proxy credentials are offered once; a second proxy challenge goes unanswered, and the
    // request ends as a failure.
    bool proxyAnswered = false;
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                     [&](const QNetworkProxy &, QAuthenticator *authenticator) {
                         if (proxyAnswered)
                             return;
                         proxyAnswered = true;
                         authenticator->setUser(fProxyLogin);
                         authenticator->setPassword(fProxyPassword);
                     });

    // Aborts the manager's replies once IsCancelled turns true; Aborted() is checked after each
    // exchange.
    const TRequestAbortWatch abortWatch(manager, [this] { return IsCancelled(); });
    // One envelope, with the sign-in legs it needs; the reply's text, or the failure thrown.
    const auto exchange = [&](const QByteArray &envelope, BoundedHttp::TResend resend) {
        const auto post = [&](const QNetworkRequest &leg) {
            // Limits() is read for every leg, so limits changed meanwhile apply from the next post
            // on.
            return BoundedHttp::Perform(manager, leg, "POST", &envelope, Limits(), {}, resend);
        };
        BoundedHttp::TAnswer answer = post(request);
        // Only a completed reply with status 401 counts; a network failure is not a refusal.
        const auto refused = [&] { return answer.Failure == BoundedHttp::TFailure::None && answer.Status == 401; };
        bool refusedInClear = false;
        if (plainHttp && !fIsOAuth2 && refused()) {
            if (Offers(OfferedSchemes(answer.Headers), "ntlm")) {
                // NTLM authenticates the connection: the three posts go one after the other, so the
                // manager sends them over its one open connection.
                TNTLM ntlm;
                ntlm.SetUserNameTarget(fLogin);
                ntlm.NTLMPassword = fPassword;
                ntlm.NTLMWorkstation = QHostInfo::localHostName();
                QNetworkRequest negotiate(request);
                // Negotiate leg. The server's 401 to it carries the challenge from which
                // GetMessage3 builds the proof.
                negotiate.setRawHeader("Authorization", "NTLM " + ntlm.GetMessage1(3, {}, {}));
                answer = post(negotiate);
                // If the second reply is no 401 or carries no NTLM token, no third post is made,
                // and the checks below judge the second reply.
                const QByteArray challenge = refused() ? NtlmChallenge(OfferedSchemes(answer.Headers)) : QByteArray();
                const QByteArray authenticate = challenge.isEmpty() ? QByteArray() : ntlm.GetMessage3(challenge);
                if (!authenticate.isEmpty()) {
                    QNetworkRequest proof(request);
                    proof.setRawHeader("Authorization", "NTLM " + authenticate);
                    answer = post(proof);
                }
            }
            // A scheme that carries the password itself is refused by its name, whatever its
            // parameters and whatever the server offered before.
            refusedInClear = refused() && Offers(OfferedSchemes(answer.Headers), "basic");
        }
        // Checked first, so a cancelled request reports cancellation rather than whatever failure
        // the abort caused; the third argument is true, as at 366 for a possibly arrived request.
        if (abortWatch.Aborted())
            throw EEWSHttpError(cancelledText(), 0, true);
        if (refusedInClear)
            throw EEWSHttpError(QStringLiteral("%1 (%2)").arg(GetLanguageText(BasicOverPlainHttpText), fURL),
                                answer.Status);
        if (answer.Failure != BoundedHttp::TFailure::None)
            throw EEWSHttpError(answer.FailureText(url), answer.Status, MayHaveArrived(answer));
        // A SOAP fault comes back as text so IsError can read its response code and message.
        if (answer.Status == 500)
            return QString::fromUtf8(answer.Body);
        // Any other status above 299, for example 403, throws with the reason, status and URL.
        if (answer.Status > 299)
            throw EEWSHttpError(QStringLiteral("%1 (%2) %3").arg(answer.Reason, QString::number(answer.Status), fURL),
                                answer.Status);
        // A success status with a reply error, for example a body cut off, counts as possibly
        // arrived.
        if (answer.Error != QNetworkReply::NoError)
            throw EEWSHttpError(QStringLiteral("%1 (%2)").arg(answer.ErrorText, fURL), answer.Status, true);
        return QString::fromUtf8(answer.Body);
    };
    if (delivery == TDelivery::AsQtDoes)
        return exchange(sXmlMsg, BoundedHttp::TResend::AsQtDoes);
    // The connection signs in with a request that changes nothing, so the one that must go once
    // meets no challenge that Qt would answer by sending it again. Nothing of it went if this fails.
    try {
        // The look's reply is discarded; only its failure matters.
        exchange(InboxLookRequest(), BoundedHttp::TResend::AsQtDoes);
    } catch (const EEWSHttpError &failure) {
        // Rebuilt from the text and status alone, without the flag the original failure carried.
        throw EEWSHttpError(QString::fromStdString(failure.what()), failure.StatusCode());
    }
    // Never: BoundedHttp does not post this envelope a second time on its own.
    return exchange(sXmlMsg, BoundedHttp::TResend::Never);
}

bool TEWSConnection::IsError(const QString &xmlResponse, QString &errorMessage)
{
    errorMessage.clear();
    // An empty or blank reply is an error with an empty message.
    if (xmlResponse.trimmed().isEmpty())
        return true;
    return IsError(EWSXml::Parse(xmlResponse), xmlResponse, errorMessage);
}

bool TEWSConnection::HasResponseCode(const QDomDocument &reply)
{
    // Any of the prefixed or unprefixed forms counts, whatever its code.
    for (const char *name : {"m:ResponseCode", "e:ResponseCode", "ResponseCode"})
        if (!EWSXml::FirstElement(reply, QLatin1String(name)).isNull())
            return true;
    return false;
}

bool TEWSConnection::IsError(const QDomDocument &document, const QString &xmlResponse, QString &errorMessage)
{
    errorMessage.clear();
    if (xmlResponse.trimmed().isEmpty())
        return true;
    // A reply with no ResponseCode at all stays an error.
    bool error = true;
    // Prefixed codes come first and also accept the multiple-results code. An unprefixed code
    // passes only as NoError, so "ErrorNameResolutionMultipleResults" there is an error.
    QDomElement code = EWSXml::FirstElement(document, QStringLiteral("m:ResponseCode"));
    if (code.isNull())
        code = EWSXml::FirstElement(document, QStringLiteral("e:ResponseCode"));
    if (!code.isNull()) {
        error = !IsNoErrorCode(code.text(), true);
    } else {
        code = EWSXml::FirstElement(document, QStringLiteral("ResponseCode"));
        if (!code.isNull())
            error = !IsNoErrorCode(code.text(), false);
    }
    if (error) {
        // The message falls back from MessageText to Violation, and finally to the whole reply
        // text.
        errorMessage = EWSXml::FirstElement(document, QStringLiteral("m:MessageText")).text();
        if (errorMessage.isEmpty())
            errorMessage = EWSXml::FirstElement(document, QStringLiteral("t:Violation")).text();
        if (errorMessage.isEmpty())
            errorMessage = xmlResponse;
    }
    return error;
}

bool TEWSConnection::IsLastPageOfResponse(const QString &xmlResponse, int &offset)
{
    return IsLastPageOfResponse(EWSXml::Parse(xmlResponse), offset);
}

bool TEWSConnection::IsLastPageOfResponse(const QDomDocument &reply, int &offset)
{
    const QDomElement root = EWSXml::FirstElement(reply, QStringLiteral("m:RootFolder"));
    bool ok = false;
    // If the attribute is missing or not a number, the offset becomes 100.
    offset = EWSXml::Attribute(root, QStringLiteral("IndexedPagingOffset")).toInt(&ok);
    if (!ok)
        offset = 100;
    return EWSXml::Attribute(root, QStringLiteral("IncludesLastItemInRange"))
               .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool TEWSConnection::HasNextPage(const QString &xmlResponse, int &offset)
{
    return HasNextPage(EWSXml::Parse(xmlResponse), offset);
}

bool TEWSConnection::HasNextPage(const QDomDocument &reply, int &offset)
{
    const int previous = offset;
    if (EWSXml::FirstElement(reply, QStringLiteral("m:RootFolder")).isNull())
        return false;
    // From offset 0, a reply saying 100 and not the last item gives true with offset 100. A later
    // reply that again says 100 gives false, so a server that does not advance cannot loop the
    // caller.
    return !IsLastPageOfResponse(reply, offset) && offset > previous;
}

QString TEWSConnection::TooManyPagesText(const QString &folder)
{
    return QStringLiteral("The folder %1 pages on past %2 pages").arg(folder).arg(MaxPages);
}

bool TEWSConnection::RefreshDue() const
{
    QMutexLocker lock(&m_tokenMutex);
    // A token never refreshed is always due, so the first OAuth check fetches one.
    if (!fRefreshed)
        return true;
    // Rounded to whole seconds and due 10 s early. Refreshed at 1000 ms and checked at 3,591,000
    // ms gives 3590 s, which is at least 3600 − 10, so the token is due.
    const qint64 seconds = std::llround(static_cast<double>(m_clock() - fPreviousRefreshTime) / 1000.0);
    return seconds >= fAccessTokenRefreshTimeout - 10;
}

bool TEWSConnection::CheckConnection(QString &errorMessage)
{
    errorMessage.clear();
    // The refresh runs before the request, so the bearer header GetData sets is current.
    if (fIsOAuth2 && RefreshDue() && !RefreshAccessToken(errorMessage))
        return false;
    // A transport failure thrown by GetData is not caught here and reaches the caller.
    const QString reply = GetData(InboxLookRequest());
    // Parsed once for both looks: a reply costs more to parse than anything else done with it.
    const QDomDocument document = EWSXml::Parse(reply);
    if (IsError(document, reply, errorMessage))
        return false;
    const QDomElement info = EWSXml::FirstElement(document, QStringLiteral("h:ServerVersionInfo"));
    bool ok = false;
    // A MajorVersion of 14 or below (down to 1) gives sv2010Minus, and 15 gives sv2013Plus. A
    // missing or non-numeric value becomes −1 and leaves the version unchanged.
    int major = EWSXml::Attribute(info, QStringLiteral("MajorVersion")).toInt(&ok);
    if (!ok)
        major = -1;
    if (major >= 1 && major <= 14)
        fServerVersion = sv2010Minus;
    else if (major > 14)
        fServerVersion = sv2013Plus;
    return true;
}

TServerVersion TEWSConnection::ServerVersion()
{
    // Learned lazily. A failed check leaves svUndefined, so the next call tries again; a thrown
    // failure passes through.
    if (fServerVersion == svUndefined) {
        QString dropped;
        CheckConnection(dropped);
    }
    return fServerVersion;
}

bool TEWSConnection::RefreshAccessToken(QString &errorMessage)
{
    QString refreshToken;
    {
        QMutexLocker lock(&m_tokenMutex);
        // Copied under the lock, because a finished refresh may replace the field on another
        // thread.
        refreshToken = fRefreshToken;
    }
    std::shared_ptr<TTokenRefresh> refresh;
    {
        // A second caller joins the running refresh; the refresher is copied into it, so the
        // refresh needs nothing of this connection while it runs.
        const std::lock_guard<std::mutex> lock(m_refreshMutex);
        // A new refresh starts only when none exists or the last one has finished; otherwise the
        // caller waits on the running one.
        if (!m_refresh || m_refresh->Finished()) {
            // Without a refresher set, the Microsoft endpoint is used, through the system proxy if
            // that was asked for.
            TTokenRefresher refresher = m_refresher ? m_refresher : EndpointRefresher(m_useSystemProxy);
            m_refresh = TTokenRefresh::Start(
                [refresher = std::move(refresher), refreshToken] { return refresher(refreshToken); });
        }
        refresh = m_refresh;
    }
    TTokenRefresh::TResult result;
    // Wait reporting false means no result arrived, so the refresh counts as failed.
    if (!refresh->Wait(result)) {
        errorMessage = QStringLiteral("TEXSession.RefreshAccessToken()") + QStringLiteral("the refresh did not end");
        return false;
    }
    if (!result.Connected) {
        errorMessage = QStringLiteral("TEXSession.RefreshAccessToken()") + result.Error.FErrorMessage;
        return false;
    }
    QMutexLocker lock(&m_tokenMutex);
    // ExpiresIn, in seconds, is what RefreshDue measures against.
    fAccessTokenRefreshTimeout = result.ExpiresIn;
    fAccessToken = result.AccessToken;
    // A rotated refresh token replaces the old one, which the provider no longer accepts.
    if (!result.RefreshToken.isEmpty())
        fRefreshToken = result.RefreshToken;
    // Stamped with the connection's clock after success, so a failed refresh leaves RefreshDue
    // reporting due.
    fPreviousRefreshTime = m_clock();
    fRefreshed = true;
    return true;
}

TEWSConnection::TTokenRefresher TEWSConnection::EndpointRefresher(bool useSystemProxy)
{
    // Values, not the connection: the refresh may outlive it.
    return [useSystemProxy](const QString &refreshToken) {
        // Switched on without a proxy host, the refresh goes through the desktop's proxy.
        return TTokenRefresh::ThroughEndpoint(static_cast<int>(TOAuthKind::Microsoft), refreshToken, QString(),
                                              QString(), QString(), QString(), useSystemProxy);
    };
}
