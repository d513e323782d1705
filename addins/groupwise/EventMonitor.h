#pragma once

#include "platform/office/GroupWiseClientHost.h"

#include <QString>

// Starts the client when the GroupWise client is ready and closes it when GroupWise shuts down,
// as the settings StartWithGroupWise and CloseWithGroupWise ask.
class EventMonitor
{
public:
    static inline const QString kClientReady = QStringLiteral("GW#E#0");
    static inline const QString kClientShutdown = QStringLiteral("GW#E#2");
    // Time the client may take to handle the close request.
    static constexpr int kTerminateTimeoutMs = 10000;

    bool Notify(const QString &context, const TGWEvent &evt);
};
