/*
 * Keeps one GroupWise session and the account its login returns, both guarded by m_lock because
 * Account can be called from other threads. Connect first drops any earlier pair, then creates a
 * session through the current environment and logs in. GetSession hands the account out as a
 * QVariant, and Disconnect and the destructor release both. Failures are written to the caller's
 * TErrorObject, and std::exceptions are turned into messages by GroupWiseErrors::Report.
 */
#include "transports/groupwise/GroupWiseConnector.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "transports/groupwise/GroupWiseErrors.h"
#include "transports/groupwise/GroupWiseTexts.h"

TGroupWiseConnector::~TGroupWiseConnector()
{
    if (IsConnectionOpen())
        Disconnect();
}

bool TGroupWiseConnector::GetSession(QVariant &session, TErrorObject &error)
{
    const IGWAccountPtr account = Account();
    // session is overwritten before the check, so the caller never keeps an older value, even on
    // failure.
    session = GroupWiseObjects::ToVariant(account);
    if (account)
        return true;
    error.SetErrorId(-101);
    error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kNoAccount));
    return false;
}

bool TGroupWiseConnector::Connect(TErrorObject &error)
{
    // Cleared before the login, so the connector does not read as connected while a new session is
    // being made or when the login fails.
    _connected = false;
    _connected = ConnectAcrossLogin(error);
    return _connected;
}

void TGroupWiseConnector::Disconnect()
{
    _connected = false;
    QMutexLocker locker(&m_lock);
    _account.reset();
    _Session.reset();
}

IGWAccountPtr TGroupWiseConnector::Account() const
{
    QMutexLocker locker(&m_lock);
    return _account;
}

bool TGroupWiseConnector::ConnectAcrossLogin(TErrorObject &error)
{
    {
        // The old pair is dropped before the login starts, so a failed connect leaves no account
        // from an earlier session.
        QMutexLocker locker(&m_lock);
        _account.reset();
        _Session.reset();
    }
    try {
        const std::shared_ptr<IGWSession> session = TGroupWiseEnvironment::Current()->CreateSession();
        if (!session) {
            error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kNotAvailable));
            return false;
        }
        const IGWAccountPtr account = session->Login();
        QMutexLocker locker(&m_lock);
        // The session is kept even when Login gives no account, until the next connect or
        // disconnect.
        _Session = session;
        _account = account;
        if (!account) {
            error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kLoginFailed));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseConnector.ConnectAcrossLogin"));
        // After an exception nothing is kept, even if the session was already stored.
        QMutexLocker locker(&m_lock);
        _account.reset();
        _Session.reset();
        return false;
    }
}
