/*
 * Answers the environment's questions from the simulator's switches: the process list gains the
 * GroupWise process only while the simulator runs, sessions need it installed, and Commander needs
 * it running.
 */
#include "platform/groupwise/GroupWiseSimulatorEnvironment.h"

std::optional<QStringList> TGroupWiseSimulatorEnvironment::RunningProcessNames()
{
    QStringList names{QStringLiteral("systemd"), QStringLiteral("QuorvaneClient")};
    if (m_simulator->Running())
        names << QStringLiteral("grpwise.exe");
    return names;
}

std::shared_ptr<IGWSession> TGroupWiseSimulatorEnvironment::CreateSession()
{
    return m_simulator->Installed() ? m_simulator->NewSession() : nullptr;
}

std::shared_ptr<IGWCommander> TGroupWiseSimulatorEnvironment::CreateCommander()
{
    return m_simulator->Running() ? m_simulator->NewCommander() : nullptr;
}
