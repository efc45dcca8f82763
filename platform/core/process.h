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

}  // namespace core
