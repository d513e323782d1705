#pragma once

#include "platform/groupwise/GroupWiseObjects.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// What the client asks of the GroupWise installation outside a mail transport: whether the
// automation class is registered, which processes run, a logged-in account, GroupWise Commander
// and the GroupWise client's interface language. Linux has no GroupWise: the default answers
// "not installed", reads the real process list and the language from the user's registry; a
// simulator or a test replaces the whole environment with SetCurrent.
class TGroupWiseEnvironment
{
public:
    virtual ~TGroupWiseEnvironment() = default;

    // The ProgID "NovellGroupWareSession" resolves to a class; nothing is started.
    virtual bool IsSessionClassRegistered();
    // Names of the running processes, nullopt when the list cannot be read.
    virtual std::optional<QStringList> RunningProcessNames();
    // A new session object ("NovellGroupWareSession"); nullptr when none can be created.
    virtual std::shared_ptr<IGWSession> CreateSession();
    // The GroupWise Commander automation server; nullptr when none is registered.
    virtual std::shared_ptr<IGWCommander> CreateCommander();
    // Creates the session object and calls Login; an invalid variant when there is no object or
    // no account, else the account as IGWAccountPtr. May throw like the automation object.
    virtual QVariant CreateSessionAndLogin();
    // Executes one GroupWise Commander command; throws std::runtime_error when no Commander is
    // registered.
    virtual QString ExecuteCommanderCommand(const QString &command);
    // The default value of the user's key "\Software\Novell\GroupWise\Interface Language"
    // ("EN", "DE", ...); empty when it is not set.
    virtual QString InterfaceLanguageCode();

    static std::shared_ptr<TGroupWiseEnvironment> Current();
    // Installs another environment; nullptr restores the default.
    static void SetCurrent(std::shared_ptr<TGroupWiseEnvironment> environment);
};

// Registry emulation: the name under which a key's default value is kept (as regedit writes it).
inline const QString kRegistryDefaultValueName = QStringLiteral("@");
