#pragma once

#include "addins/groupwise/CommandFactory.h"
#include "addins/groupwise/EventMonitor.h"
#include "addins/groupwise/IconFactory.h"
#include "platform/office/GroupWiseClientHost.h"

#include <QString>

#include <memory>

// The extension's server object, created by the GroupWise client by its ProgID "Quorvane.Server".
// Every property call makes a new factory or monitor.
class C3POServer
{
public:
    std::shared_ptr<CommandFactory> CommandFactoryObject() const { return std::make_shared<CommandFactory>(); }
    std::shared_ptr<EventMonitor> EventMonitorObject() const { return std::make_shared<EventMonitor>(); }
    std::shared_ptr<IconFactory> IconFactoryObject() const { return std::make_shared<IconFactory>(); }
    QString Description() const { return QStringLiteral("Put any comment here you want"); }
    bool CanShutdown() const { return true; }
    // Keeps the hosting client's manager for the commands.
    void Init(std::shared_ptr<IC3POManager> manager);
    void DeInit();
};
