#pragma once

#include <QList>
#include <QSslCertificate>

#include <functional>
#include <utility>

namespace qvtest {

// Puts a piece of process-wide state (timeouts, proxy and tunnel settings, endpoints, an
// environment) in place for its lifetime and the previous state back afterwards, also when a
// failed assertion ends the test early. Like TScopedDialogPresenter for the dialog presenter.
class ScopedState
{
public:
    template <typename Setter, typename Value>
    ScopedState(Setter set, const Value &value, Value previous)
        : m_restore([set, previous = std::move(previous)] { set(previous); })
    {
        set(value);
    }
    ~ScopedState() { m_restore(); }
    ScopedState(const ScopedState &) = delete;
    ScopedState &operator=(const ScopedState &) = delete;

private:
    std::function<void()> m_restore;
};

// One kind of connection (a class with a static SetTrustedCaCertificates) trusts only these
// certificate authorities while the guard lives and the system's again afterwards.
template <typename Connection> class ScopedTrustedCas
{
public:
    explicit ScopedTrustedCas(const QList<QSslCertificate> &authorities)
    {
        Connection::SetTrustedCaCertificates(authorities);
    }
    ~ScopedTrustedCas() { Connection::SetTrustedCaCertificates({}); }
    ScopedTrustedCas(const ScopedTrustedCas &) = delete;
    ScopedTrustedCas &operator=(const ScopedTrustedCas &) = delete;
};

} // namespace qvtest
