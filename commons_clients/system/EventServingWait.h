#pragma once

#include <functional>

// A blocking exchange with a server, run so that the program's own servers (pipe, window
// messages) keep answering meanwhile: called on the GUI thread, the work runs on a thread of its
// own while the GUI thread serves every event but user input, so the window that waits can neither
// be clicked nor typed into. On any other thread the work simply runs. The work must create and
// end its sockets itself and must not touch widgets. An exception it throws is thrown again here.
namespace EventServingWait {

void Run(const std::function<void()> &work);

} // namespace EventServingWait
