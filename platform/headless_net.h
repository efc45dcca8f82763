// Test API of the headless backend: sockets and processes. WinExec records the
// argument vector it would have started instead of starting a program.
#pragma once
#include <string>
#include <vector>

namespace headless {

// On (the default): WinExec records and reports success. Off: it starts the
// program for real, as the desktop does.
void RecordLaunches(bool record = true);
// Every argument vector WinExec was given since the last reset, oldest first.
const std::vector<std::vector<std::string>>& Launches();

// The test resolver: getaddrinfo and gethostbyname answer `name` (compared
// without regard to case) with these numeric addresses, IPv4 or IPv6, in this
// order (none: the name does not exist), without asking the system's resolver.
// Other names go to the system as always. Forgotten by ResetNet.
void SetHostAddresses(const std::string& name, const std::vector<std::string>& addresses);

// The socket layer as in a fresh process (no registration, the sockets made by
// socket() closed, WinSock not started); launches forgotten and recorded again.
void ResetNet();

}  // namespace headless
