// Internal: what a backend may do to the socket layer as a whole.
#pragma once

namespace core {
// Back to the state of a fresh process: no registration, no socket made by
// socket() left open, WinSock not started. A blocking call in progress is cancelled.
void ResetSockets();
}  // namespace core
