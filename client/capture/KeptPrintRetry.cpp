#include "client/capture/KeptPrintRetry.h"

TKeptPrintRetry::TKeptPrintRetry(TActions actions) : m_actions(std::move(actions))
{
    m_timer.setInterval(CheckEveryMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Check(); });
}

void TKeptPrintRetry::PrintKept()
{
    if (m_waiting)
        return;
    m_waiting = true;
    m_signIns = 0;
    m_gaveUpTold = false;
    // The sign-in that just failed counts as the first.
    m_sinceSignIn.start();
    m_timer.start();
}

void TKeptPrintRetry::Check()
{
    if (!m_waiting)
        return;
    if (m_actions.connected && m_actions.connected()) {
        if (m_actions.handOn && !m_actions.handOn())
            return;
        m_waiting = false;
        m_timer.stop();
        return;
    }
    if (m_sinceSignIn.elapsed() < m_signInEveryMs)
        return;
    if (m_signIns >= MaxSignIns) {
        // The last sign-in had its time and failed too: the person hears of it once; a connection
        // made later still takes the prints.
        if (!m_gaveUpTold && m_actions.gaveUp) {
            m_gaveUpTold = true;
            m_actions.gaveUp();
        }
        return;
    }
    ++m_signIns;
    m_sinceSignIn.start();
    if (m_actions.signIn)
        m_actions.signIn();
}
