// Resets every program-wide record and the headless layer, so each test starts
// as a fresh process would; and a per-test settings folder.
#pragma once
#include <string>
#include <vector>

// Fresh records, the layer's state cleared, XDG_CONFIG_HOME pointed at a new
// empty folder (returned), the screen buffer released.
std::string ResetProgramState();

// The path of telnet.ini inside the folder given by ResetProgramState.
std::string SettingsPath(const std::string& configHome);
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// Runs the real entry point with these arguments after the program's own path.
int RunOrvandale(const std::vector<std::string>& arguments);
