#pragma once

#include <functional>

// Whether the user administers this workstation: effective uid 0, or a member of the group
// sudo, wheel or admin.
bool IsUserAdmin();

// Replaces the answer of IsUserAdmin (tests); an empty function restores the real one.
void SetIsUserAdminProvider(std::function<bool()> provider);
