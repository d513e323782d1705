/*
 * Keeps one shared EWS communicator, built from the transport settings, and reports whether it can
 * reach the server. connect builds the communicator under the mutex on first use, gives the caller
 * a shared pointer to it, and runs the connection check outside the lock; Session and GetSession
 * both go through it. Cancel and ForgetSignIn clear the connected flag, and Cancel also cancels
 * the current connection. Nothing here clears m_cancelled, so after a cancel connect always
 * reports not connected.
 */
#include "transports/ews/ExchangeEWSConnector.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"
#include "transports/ews/EWSCommunicator.h"
#include "transports/ews/EWSConnection.h"
#include "transports/proxy/ProxyChoice.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// Demangles the exception's type name, or falls back to the raw name when that fails, and gives
// text such as "Type: what (in-text operation).".
QString ExceptionText(const std::exception &exception, const QString &operation)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
    const QString className = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(exception).name());
    std::free(demangled);
    return QStringLiteral("%1: %2 (%3 %4).")
        .arg(className, QString::fromUtf8(exception.what()), GetLanguageText(TransportTexts::kExceptionIn), operation);
}

} // namespace

TExchangeEWSConnector::TExchangeEWSConnector() = default;
TExchangeEWSConnector::~TExchangeEWSConnector() = default;

std::shared_ptr<TEWSCommunicator> TExchangeEWSConnector::Communicator() const
{
    QMutexLocker lock(&m_mutex);
    return fCommunicator;
}

void TExchangeEWSConnector::Cancel()
{
    // Set before the connection is cancelled, so a connect running at the same time ends with
    // m_connected false.
    m_cancelled = true;
    m_connected = false;
    if (const std::shared_ptr<TEWSCommunicator> communicator = Communicator())
        communicator->Connection()->Cancel();
}

void TExchangeEWSConnector::ForgetSignIn()
{
    m_connected = false;
    QMutexLocker lock(&m_mutex);
    fCommunicator.reset();
}

// Checks the login first, then the refresh token for Office 365 or the password otherwise, then
// the URL; the first gap picks a language text and reports it as critical.
bool TExchangeEWSConnector::CheckSettings(TErrorObject &error)
{
    int missing = 0;
    if (TransportSettings::ExchangeLogin().isEmpty())
        missing = 293;
    else if (TransportSettings::ExchangeIsOffice365() ? TransportSettings::ExchangeRefreshToken().isEmpty()
                                                      : TransportSettings::ExchangePassword().isEmpty())
        missing = TransportSettings::ExchangeIsOffice365() ? 490 : 294;
    else if (TransportSettings::ExchangeUrl().isEmpty())
        missing = 295;
    if (missing == 0)
        return true;
    error.SetErrorMessage(GetLanguageText(missing));
    error.SetErrorLevel(elCritical);
    return false;
}

bool TExchangeEWSConnector::Connect(TErrorObject &error)
{
    std::shared_ptr<TEWSCommunicator> used;
    return connect(error, used);
}

bool TExchangeEWSConnector::connect(TErrorObject &error, std::shared_ptr<TEWSCommunicator> &communicator)
{
    if (!CheckSettings(error))
        return m_connected;
    try {
        {
            QMutexLocker lock(&m_mutex);
            // Built once and reused until ForgetSignIn resets it; settings changed in the meantime
            // reach no connection until then.
            if (!fCommunicator) {
                fCommunicator = std::make_shared<TEWSCommunicator>(
                    TransportSettings::ExchangeIsOffice365(), TransportSettings::ExchangeLogin(),
                    TransportSettings::ExchangePassword(), TransportSettings::ExchangeUrl(),
                    TransportSettings::ExchangeRefreshToken(), QString(), QString(), QString(), QString());
                fCommunicator->Connection()->SetCaFile(TransportSettings::ExchangeCaFile());
                // Only the desktop's proxy, when the user chose it; a named proxy stays SMTP's and Gmail's.
                fCommunicator->Connection()->SetUseSystemProxy(
                    TProxyChoice{TransportSettings::ProxyEnabled(), TransportSettings::ProxyHost(), {}, {}, {}}
                        .UsesSystemProxy());
                // A cancel that came before the communicator existed still reaches its connection.
                if (m_cancelled)
                    fCommunicator->Connection()->Cancel();
            }
            communicator = fCommunicator;
        }
        QString message;
        // Held by this call: the request may outlast the connector's owner.
        const bool connected = communicator->CheckConnection(message);
        m_connected = connected && !m_cancelled;
        if (!message.isEmpty()) {
            error.SetErrorMessage(message);
            error.SetErrorLevel(elCritical);
        }
    } catch (const std::exception &exception) {
        m_connected = false;
        error.SetErrorMessage(ExceptionText(exception, QStringLiteral("TExchangeEWSConnector.Connect")));
    }
    return m_connected;
}

std::shared_ptr<TEWSCommunicator> TExchangeEWSConnector::Session(TErrorObject &error)
{
    // The communicator this connect checked: a new sign-in meanwhile may have let go of it.
    std::shared_ptr<TEWSCommunicator> communicator;
    if (!connect(error, communicator))
        return nullptr;
    // communicator stays empty only when the settings check failed yet the earlier state was
    // connected; the current communicator is returned in that case.
    return communicator ? communicator : Communicator();
}

bool TExchangeEWSConnector::GetSession(QVariant &session, TErrorObject &error)
{
    try {
        if (!Connect(error))
            return false;
        // The variant holds a raw address while the connector keeps ownership, so it stays valid
        // only while fCommunicator holds that communicator.
        session = QVariant::fromValue(reinterpret_cast<quintptr>(Communicator().get()));
        return true;
    } catch (const std::exception &exception) {
        error.SetErrorMessage(ExceptionText(exception, QStringLiteral("TExchangeEWSConnector.GetSession")));
        return false;
    }
}
