#pragma once

#include "transports/core/BoundedHttp.h"
#include "transports/oauth/TokenRefresh.h"

#include <QByteArray>
#include <QDomDocument>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

enum TServerVersion { svUndefined, sv2010Minus, sv2013Plus };

// One EWS endpoint: posts SOAP 1.1 envelopes over HTTPS, checks replies, and keeps the OAuth 2
// access token fresh. GetData may run on several threads at once (the GUI thread and the
// address-book loader); the token fields are guarded and callers share one running refresh. No
// lock is held while a request or refresh runs: the GUI thread serves events meanwhile and may
// come here again.
class TEWSConnection
{
public:
    // Monotonic milliseconds; replaced by tests to move time.
    using TClock = std::function<qint64()>;
    using TRefreshResult = TTokenRefresh::TResult;
    using TTokenRefresher = std::function<TRefreshResult(const QString &refreshToken)>;

    static constexpr qint64 MaxPostSize = 1024000000;
    static constexpr int TransferTimeoutMs = 120000;
    static constexpr qint64 MaxReplyBytes = 64 * 1024 * 1024;
    static constexpr int DeadlineMs = 15 * 60 * 1000;
    // Language text of the refusal to answer Basic authentication over plain HTTP.
    static constexpr int BasicOverPlainHttpText = 90400;
    static constexpr int InitialTokenLifetime = 3600;

    TEWSConnection(bool _isOAuth2, const QString &_login, const QString &_password, const QString &_url,
                   const QString &_refreshToken, const QString &_ProxyHost, const QString &_ProxyPort,
                   const QString &_ProxyLogin, const QString &_ProxyPassword);
    TEWSConnection(const TEWSConnection &) = delete;
    TEWSConnection &operator=(const TEWSConnection &) = delete;

    // A PEM file of the CAs to trust instead of the system's (on-premises servers with a
    // company CA); empty for the system's.
    void SetCaFile(const QString &caFile);
    void SetClock(TClock clock);
    void SetTokenRefresher(TTokenRefresher refresher);
    // Without a proxy of its own, go through the desktop's proxy (requests and token refresh).
    // Set before the connection is used.
    void SetUseSystemProxy(bool useSystemProxy);
    // Answers each envelope in place of the server, for the fuzz targets of the reply readers;
    // what it throws is the request's failure. Set before the connection is used.
    using TReplySource = std::function<QString(const QByteArray &envelope)>;
    void SetReplySource(TReplySource source);
    // Size cap, inactivity time-out and overall deadline of each request.
    void SetLimits(const BoundedHttp::TLimits &limits);
    BoundedHttp::TLimits Limits() const;

    // Ends the running requests and refuses new ones, on every thread; for a connection whose
    // owner goes away. A quit of the program (EventServingWait::CancelAll) does the same, and a
    // stopped address-book loader for its own requests.
    void Cancel();
    bool IsCancelled() const;

    // Once: the envelope must not be carried out twice (it sends a mail). Qt then never sends it
    // again by itself, and a connection cut off before the answer is a failure that may have
    // arrived.
    enum class TDelivery { AsQtDoes, Once };
    // Posts one envelope and returns the reply text; a SOAP fault (500) comes back as text.
    // Other failures, a cancelled request too, throw EEWSHttpError.
    QString GetData(const QByteArray &sXmlMsg, TDelivery delivery = TDelivery::AsQtDoes);
    static bool IsError(const QString &xmlResponse, QString &errorMessage);
    // The same for a reply already parsed, so a page is parsed once.
    static bool IsError(const QDomDocument &reply, const QString &xmlResponse, QString &errorMessage);
    // The reply says how its request went: it names a response code, an error one or not.
    static bool HasResponseCode(const QDomDocument &reply);
    static bool IsLastPageOfResponse(const QString &xmlResponse, int &offset);
    static bool IsLastPageOfResponse(const QDomDocument &reply, int &offset);
    // The paging loop's step: True with the next offset while pages remain. A reply without
    // m:RootFolder, or an offset that does not move forward, ends the loop.
    static bool HasNextPage(const QString &xmlResponse, int &offset);
    static bool HasNextPage(const QDomDocument &reply, int &offset);
    // Pages of one paged read; a folder that pages on beyond this fails the read.
    static constexpr int MaxPages = 10000;
    // The error text of a read that reached MaxPages.
    static QString TooManyPagesText(const QString &folder);
    bool CheckConnection(QString &errorMessage);
    TServerVersion ServerVersion();

    QString AccessToken() const;
    QString Url() const { return fURL; }

private:
    bool RefreshDue() const;
    bool RefreshAccessToken(QString &errorMessage);
    // The Microsoft token endpoint, through the desktop's proxy when asked to.
    static TTokenRefresher EndpointRefresher(bool useSystemProxy);

    const bool fIsOAuth2;
    const QString fLogin;
    const QString fPassword;
    const QString fURL;
    QString fAccessToken;
    QString fRefreshToken;
    const QString fProxyHost;
    const QString fProxyPort;
    const QString fProxyLogin;
    const QString fProxyPassword;
    int fAccessTokenRefreshTimeout = InitialTokenLifetime;
    qint64 fPreviousRefreshTime = 0; // clock milliseconds of the last refresh
    bool fRefreshed = false;
    std::atomic<TServerVersion> fServerVersion{svUndefined};

    QString m_caFile;
    bool m_useSystemProxy = false;
    BoundedHttp::TLimits m_limits{MaxReplyBytes, TransferTimeoutMs, DeadlineMs};
    TClock m_clock;
    TTokenRefresher m_refresher; // empty: the endpoint
    TReplySource m_replySource;  // empty: the server
    mutable QMutex m_tokenMutex; // the token fields
    std::mutex m_refreshMutex;   // the refresher and the running refresh
    std::shared_ptr<TTokenRefresh> m_refresh;
    mutable QMutex m_configMutex; // CA file, limits
    std::atomic<bool> m_cancelled{false};
};
