#pragma once

// The desktop's session message bus as this program may use it.
namespace SessionBus {

// The session bus address is known, or the login's bus socket ($XDG_RUNTIME_DIR/bus) exists.
bool Reachable();

// Without a reachable session bus, the bus library would start a bus daemon of its own
// ("autolaunch") on first use, which outlives the program. Called before anything uses the bus:
// the address then says there is none, and every use fails at once.
void PreventAutolaunch();

} // namespace SessionBus
