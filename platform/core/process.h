// Internal: how WinExec starts a program. The core splits the command line;
// starting the program is the launch hook's, so a backend can record launches
// instead (the headless backend does) while the desktop starts them for real.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace core {

// WinExec's result for the argument vector: 33 started, 2 file not found,
// 3 path not found, 5 access denied, 11 not a program, 0 out of memory.
using LaunchHook = UINT (*)(const std::vector<std::string>& arguments);
void SetLaunchHook(LaunchHook hook);  // null: start programs for real
// Starts the program named by the first word directly (searching PATH for a
// name without a slash), never through a shell; the child inherits only the
// standard input, output and error.
UINT StartProgram(const std::vector<std::string>& arguments);

// Splits a command line as the C run-time does: blanks and tabs separate words,
// double quotes group, 2n backslashes before a quote give n backslashes and the
// quote groups, 2n+1 give n backslashes and a literal quote, a doubled quote
// inside quotes gives one quote; other backslashes are literal. The first word,
// the program, knows no backslash rules: quotes group, nothing else.
std::vector<std::string> SplitCommandLine(const char* commandLine);

}  // namespace core
