// Internal: what a backend may do to the socket layer as a whole.
#pragma once
#include <string>
#include <vector>

namespace core {
// Back to the state of a fresh process: no registration, no socket made by
// socket() left open, WinSock not started. A blocking call in progress is cancelled.
void ResetSockets();

// A resolver that answers some names itself: true with the numeric addresses of
// the name (IPv4 or IPv6 text, in order; none for a name that does not exist),
// false to leave the name to the system's resolver.
using ResolverHook = bool (*)(const std::string& name, std::vector<std::string>* addresses);
void SetResolverHook(ResolverHook hook);  // null: the system's resolver alone
}  // namespace core
