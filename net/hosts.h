// The command line, the Connect and host list dialogs, the remembered hosts and
// the launching of further instances.
#pragma once
#include "platform/user.h"

struct HostChoice {
    char selection[100] = {};  // host chosen in the host list dialog; kept between uses
    HFONT dialogFont = nullptr;
};
extern HostChoice hostChoice;

int ParseCommandLine(int argc, const char* const* argv);
BOOL CONNECTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL HOSTSELECTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void FillHostList(HWND control, bool isComboBox);
void SaveHostList(HWND comboBox);
int PickListedHost(char* buffer);
void BuildHostsMenu(HMENU menu);
void LaunchInstance(const char* host);
// Command 9100 + n: reads hostn again and starts an instance with it, also when empty.
void LaunchRememberedHost(int n);
