#pragma once

#include <QVariant>

// Whether the GroupWise client can be used, and the few calls made to it outside a transport.
// None of them reports an error.

// The GroupWise automation class is registered; nothing is started.
bool IsGroupWiseInstalled();

// A process named "grpwise.exe" (ignoring case) runs; false when the process list cannot be read.
bool IsGroupWiseRunning();

// A logged-in GroupWise account, or an invalid (unassigned) variant when there is none or any
// step fails.
QVariant GetGroupWiseAccount();

// Asks GroupWise to refresh its views after messages were stored or changed; errors are ignored.
void RefreshGroupWise();
