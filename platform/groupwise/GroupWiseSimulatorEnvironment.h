#pragma once

#include "platform/groupwise/GroupWiseEnvironment.h"
#include "platform/groupwise/GroupWiseSimulator.h"

// A GroupWise installation made of a simulator: registered and running as the simulator says,
// sessions and GroupWise Commander on its store.
class TGroupWiseSimulatorEnvironment : public TGroupWiseEnvironment
{
public:
    explicit TGroupWiseSimulatorEnvironment(std::shared_ptr<TGroupWiseSimulator> simulator)
        : m_simulator(std::move(simulator))
    {
    }

    bool IsSessionClassRegistered() override { return m_simulator->Installed(); }
    std::optional<QStringList> RunningProcessNames() override;
    std::shared_ptr<IGWSession> CreateSession() override;
    std::shared_ptr<IGWCommander> CreateCommander() override;
    QString InterfaceLanguageCode() override { return m_languageCode; }

    void SetInterfaceLanguageCode(const QString &code) { m_languageCode = code; }
    const std::shared_ptr<TGroupWiseSimulator> &Simulator() const { return m_simulator; }

private:
    std::shared_ptr<TGroupWiseSimulator> m_simulator;
    QString m_languageCode;
};
