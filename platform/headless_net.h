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

// The socket layer as in a fresh process (no registration, the sockets made by
// socket() closed, WinSock not started); launches forgotten and recorded again.
void ResetNet();

}  // namespace headless
